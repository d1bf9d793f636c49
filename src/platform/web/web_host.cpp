// The page's hooks into the emulated PC and the functions that the page calls: keys, resizes,
// wheel steps and the font. The page's side lives in page/presenter.js; the EM_JS functions
// below are the only places that reach it.
#include "platform/web/web_host.h"

#include <emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "charset/cp437.h"
#include "charset/utf8.h"
#include "platform/pc/console.h"
#include "platform/pc/dos.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/printer.h"
#include "platform/web/web_font.h"
#include "platform/web/web_keys.h"
#include "platform/web/web_print_text.h"

WebHostState web_host;

// ---- The page's side ---------------------------------------------------------------------

// clang-format off
EM_JS(void, page_present, (const uint8_t* cells, int rows, int cursor_x, int cursor_y, int cursor_start,
                           int cursor_end, int cursor_visible, int blink, int mono, const char* shown), {
  Module.docviewPage.present(HEAPU8.subarray(cells, cells + rows * 160), rows, cursor_x, cursor_y,
                             cursor_start, cursor_end, cursor_visible !== 0, blink !== 0, mono !== 0,
                             UTF8ToString(shown));
});
EM_ASYNC_JS(void, page_wait, (int timeout_ms, int idle), {
  await Module.docviewPage.wait(timeout_ms, idle !== 0);
});
EM_JS(int, page_rows, (), { return Module.docviewPage.rows(); });
EM_JS(int, page_start_line, (), { return Module.docviewPage.startLine(); });
EM_JS(void, page_offer_file, (const char* name, const uint8_t* bytes, int size), {
  Module.docviewPage.offerFile(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
});
EM_JS(void, page_offer_print, (const char* name, const uint8_t* bytes, int size, const char* pages_json), {
  Module.docviewPage.offerPrint(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size),
                                JSON.parse(UTF8ToString(pages_json)));
});
EM_JS(void, page_notice, (const char* text), { Module.docviewPage.notice(UTF8ToString(text)); });
EM_JS(void, page_title, (const char* title), { Module.docviewPage.setTitle(UTF8ToString(title)); });
EM_JS(void, page_ended, (int code), { Module.docviewPage.finish(code); });
EM_JS(double, page_now_ms, (), { return performance.now(); });
EM_JS(void, page_beep, (), { Module.docviewPage.beep(); });
// clang-format on

namespace {

uint64_t now_ms() { return uint64_t(page_now_ms()); }

bool read_file(const std::string& path, std::string& bytes) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  bytes.clear();
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, size_t(n));
  close(fd);
  return n == 0;
}

std::string base_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void append_json_string(std::string& out, const std::string& utf8) {
  out += '"';
  for (const char c : utf8) {
    const uint8_t b = uint8_t(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

namespace {

// Files written since the last idle call that still exist (a cancelled send erases its file)
// go to the reader as downloads, under the name typed.
void offer_written_files() {
  std::vector<std::string> files;
  files.swap(web_host.written_files);
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  for (const std::string& path : files) {
    std::string bytes;
    if (!read_file(path, bytes)) continue;
    page_offer_file(base_name(path).c_str(), reinterpret_cast<const uint8_t*>(bytes.data()),
                    int(bytes.size()));
  }
}

// Print jobs reach the printer file at the idle call; each one is offered once and the file
// emptied for the next.
void offer_print_jobs() {
  std::string job;
  if (!read_file(web_printer_path, job) || job.empty()) return;
  truncate(web_printer_path, 0);
  std::string pages = "[";
  for (const std::string& page : printed_pages(job)) {
    if (pages.size() > 1) pages += ',';
    append_json_string(pages, page);
  }
  pages += ']';
  page_offer_print(printer_file_name(job).c_str(), reinterpret_cast<const uint8_t*>(job.data()),
                   int(job.size()), pages.c_str());
}

void offer_output() {
  flush_printer();
  offer_written_files();
  offer_print_jobs();
}

// Long work asks for keys between lines, thousands of times a second: the page gets its turn
// (its key events, a repaint) every web_poll_yield_ms.
void hook_poll() {
  const uint64_t now = now_ms();
  if (now - web_host.last_yield_ms < uint64_t(web_poll_yield_ms)) return;
  present_page();
  page_wait(0, 0);
  web_host.last_yield_ms = now_ms();
}

// The idle call comes before every key read, also when keys wait already: the page is waited
// for only when the queue is empty, so that typed-ahead keys and wheel steps go through at once.
void hook_idle() {
  offer_output();
  if (!machine.keys.empty()) {
    hook_poll();
    return;
  }
  present_page();
  page_wait(web_idle_wait_ms, 1);
  web_host.last_yield_ms = now_ms();
}

void hook_pause(uint32_t ms) {
  present_page();
  const uint64_t deadline = now_ms() + ms;
  for (uint64_t now = now_ms(); now < deadline; now = now_ms()) emscripten_sleep(uint32_t(deadline - now));
  web_host.last_yield_ms = now_ms();
}

void hook_exit(int code) {
  offer_output();
  present_page();
  web_host.ended = true;
  page_ended(code);
  emscripten_force_exit(code);
}

// The page's height in rows within what the viewer allows.
int page_height_rows() { return std::clamp(page_rows(), web_min_rows, max_text_rows); }

void follow_page_height(int rows) {
  rows = std::clamp(rows, web_min_rows, max_text_rows);
  if (rows == machine.text_rows) return;
  set_text_rows(rows);
  machine.resized = true;
}

}  // namespace

void present_page() {
  const int rows = machine.text_rows;
  const uint8_t page = peek_byte(bda_active_page) & 7;
  const uint16_t pos = peek_word(bda_cursor_pos + 2u * page);
  const uint16_t shape = peek_word(bda_cursor_shape);
  const int start = shape >> 8, end = shape & 0xFF;
  const int x = pos & 0xFF, y = pos >> 8;
  // Bit 5 of the start line switches the cursor off; a start below the end shows none either.
  const bool visible = !(start & 0x20) && (start & 0x1F) <= (end & 0x1F) && y < rows && x < text_columns;
  const std::string shown = web_host.describe_screen ? web_host.describe_screen() : std::string("{}");
  page_present(memory_at(text_memory_linear()), rows, x, y, start & 0x1F, end & 0x1F, visible,
               machine.blink_enabled, adapter_is_mono_display(), shown.c_str());
}

void show_page_notice(const std::string& text) { page_notice(text.c_str()); }

int start_line_of_page() { return std::max(0, page_start_line()); }

void set_page_title(const std::string& title) {
  std::string utf8;
  for (const char c : title) append_utf8(utf8, cp437_to_unicode(uint8_t(c)));
  page_title(utf8.c_str());
}

void start_pc_in_page(const std::vector<std::string>& parameters) {
  AdapterKind adapter = AdapterKind::vga;
  if (const char* name = std::getenv("DOCVIEW_ADAPTER"); name && *name) parse_adapter_name(name, adapter);
  reset_machine(adapter, page_height_rows());
  web_host = WebHostState{};
  web_host.started = true;
  machine.on_idle = hook_idle;
  machine.on_poll = hook_poll;
  machine.on_starved = hook_idle;
  machine.on_pause = hook_pause;
  machine.on_exit = hook_exit;
  machine.on_beep = [] { page_beep(); };
  machine.on_break = [] { EndProgram(255); };
  machine.on_file_written = [](const std::string& path) { web_host.written_files.push_back(path); };
  machine.on_program_refused = [](std::string_view program) {
    show_page_notice("Programs cannot be run from a web page (" + std::string(program) + ").");
  };
  setenv("DOCVIEW_PRINTER", web_printer_path, 1);
  init_dos(parameters);
  init_console();
}

// ---- Called by the page --------------------------------------------------------------------

extern "C" {

// A key event; 1 when the PC keyboard took it (the page then keeps it from the browser).
EMSCRIPTEN_KEEPALIVE int docview_key(const char* key, const char* code, int mods) {
  if (web_host.ended || browser_keeps(key, unsigned(mods))) return 0;
  const WebKey k = bios_key_for(key, code, unsigned(mods));
  switch (k.kind) {
    case WebKey::Kind::none: return 0;
    case WebKey::Kind::ctrl_break: machine.break_pending = true; return 1;
    case WebKey::Kind::key: push_key(k.key.ascii, k.key.scan); return 1;
  }
  return 0;
}

// Wheel steps as line keys: positive down, negative up.
EMSCRIPTEN_KEEPALIVE void docview_wheel(int lines) {
  if (web_host.ended) return;
  for (int i = 0; i < std::abs(lines); ++i) push_extended(lines > 0 ? pc_scan::down : pc_scan::up);
}

EMSCRIPTEN_KEEPALIVE void docview_resize(int rows) {
  if (web_host.started && !web_host.ended) follow_page_height(rows);
}

// The glyph rows of code page 437 from the PSF font at data: 256 glyphs of 32 rows, or null.
EMSCRIPTEN_KEEPALIVE const uint8_t* docview_font(const uint8_t* data, int size, int* height) {
  static WebFont font;
  if (!font_from_psf(data, size_t(size), font)) return nullptr;
  *height = font.height;
  return font.rows.data();
}

// The Unicode form of the glyph that a screen cell holding byte b shows.
EMSCRIPTEN_KEEPALIVE int docview_glyph_unicode(int b) { return int(cp437_screen_glyph(uint8_t(b))); }

}  // extern "C"
