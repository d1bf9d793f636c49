// The terminal's lifecycle: taking it over and leaving it as it was found, following its size,
// and presenting text memory and the cursor on it (terminfo from ncursesw, bytes from the screen
// writer). The state of the whole terminal layer lives here.

#include "platform/terminal/terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/pc/console.h"
#include "platform/pc/host_io.h"
#include "platform/terminal/links.h"
#include "platform/terminal/terminal_parts.h"

TerminalState terminal;

namespace terminal_parts {

uint64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1'000'000u;
}

void write_all(const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(STDOUT_FILENO, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= size_t(w);
  }
}
void write_all(const std::string& s) { write_all(s.data(), s.size()); }

void flush_screen() {
  write_all(terminal.screen.out);
  terminal.screen.out.clear();
}

uint32_t text_cell(uint32_t base, int y, int x) {
  const uint8_t* p = memory_at(base + uint32_t((y * text_columns + x) * 2));
  return uint32_t(p[0] | (p[1] << 8));
}

BiosCursor bios_cursor(int rows) {
  BiosCursor c;
  const uint8_t page = peek_byte(bda_active_page) & 7;
  const uint16_t pos = peek_word(bda_cursor_pos + 2u * page);
  const uint16_t shape = peek_word(bda_cursor_shape);
  const int start = shape >> 8, end = shape & 0xFF;
  c.x = pos & 0xFF;
  c.y = pos >> 8;
  // Bit 5 of the start line switches the cursor off; a start below the end shows none either.
  c.visible = !(start & 0x20) && (start & 0x1F) <= (end & 0x1F) && c.y < rows && c.x < text_columns;
  // A cursor that starts in the upper half of its lines is a block (0..7, 0..13); the normal
  // cursor is the bottom line or two (6..7, 12..13), an underline.
  c.block = (start & 0x1F) <= (end & 0x1F) / 2;
  return c;
}

int presented_rows() { return std::min(machine.text_rows, terminal.size.rows); }

ScreenCells current_cells() {
  terminal.style.mono_display = adapter_is_mono_display();
  terminal.style.blink_enabled = machine.blink_enabled;
  terminal.style.terminal_colours = terminal.style.mono_display ? 0 : terminal.caps.colours;
  terminal.style.palette = terminal.palette;
  if (terminal.palette != Palette::terminal && !terminal.style.mono_display)
    terminal.style.terminal_colours = 16;
  return ScreenCells{memory_at(text_memory_linear()), presented_rows(), terminal.style, terminal.utf8};
}

void enter_screen() {
  tcsetattr(STDIN_FILENO, TCSADRAIN, &terminal.raw_termios);
  terminal.screen.out += terminal.caps.smcup + terminal.caps.modes_on;
  terminal.on_alternate_screen = 1;
  terminal.screen_shown = true;
  screen_reset(terminal.screen, terminal.size.rows, terminal.size.columns);
}

void leave_screen(int tcsa) {
  if (terminal.screen_shown || terminal.overlay) {
    screen_reset_pen(terminal.screen, terminal.caps);
    terminal.screen.out += terminal.caps.cnorm + terminal.caps.modes_off;
    screen_restore_cursor_shape(terminal.screen, terminal.caps);
    if (terminal.screen_shown) terminal.screen.out += terminal.caps.rmcup;
    flush_screen();
  }
  terminal.screen_shown = false;
  terminal.overlay = false;
  terminal.on_alternate_screen = 0;
  tcsetattr(STDIN_FILENO, tcsa, &terminal.saved_termios);
}

namespace {

void show_too_small() {
  TerminalScreen& sc = terminal.screen;
  screen_reset(sc, terminal.size.rows, terminal.size.columns);
  screen_clear(sc, terminal.caps);
  char line1[96], line2[96];
  std::snprintf(line1, sizeof line1, "docview needs at least %d x %d", min_terminal_columns,
                min_terminal_rows);
  std::snprintf(line2, sizeof line2, "This terminal is %d x %d", terminal.size.columns, terminal.size.rows);
  const int top = std::max(0, terminal.size.rows / 2 - 1);
  for (int i = 0; i < 2; ++i) {
    const std::string_view text = i == 0 ? line1 : line2;
    screen_text(sc, terminal.caps, std::max(0, (terminal.size.columns - int(text.size())) / 2), top + i,
                text);
  }
  // Bottom right: where a cursor that cannot be hidden covers nothing.
  screen_cursor(sc, terminal.caps, false, std::min(terminal.size.columns, text_columns) - 1,
                terminal.size.rows - 1);
  flush_screen();
}

void present_cells() {
  const ScreenCells cells = current_cells();
  screen_draw(terminal.screen, terminal.caps, cells, true);
  BiosCursor c = bios_cursor(cells.rows);
  if (c.visible) {
    screen_cursor_shape(terminal.screen, terminal.caps, c.block);
  } else {
    // A terminal that cannot hide the cursor shows it on the status row's last cell (a blank
    // in every layout) rather than wherever the last write left it, between the hints.
    c.x = text_columns - 1;
    c.y = cells.rows - 1;
  }
  screen_cursor(terminal.screen, terminal.caps, c.visible, c.x, c.y);
  flush_screen();
}

// Everything is sent anew: after a resize, a resume, or the return from a child program. The
// clear waits for the next picture and goes out with it in one write: after a resize the
// program lays its screen out for the new size first, and the old layout is never sent.
void full_repaint() {
  if (!terminal.screen_shown) return;
  if (terminal.too_small) {
    show_too_small();
    return;
  }
  screen_reset(terminal.screen, terminal.size.rows, terminal.size.columns);
  screen_clear(terminal.screen, terminal.caps);
  // Long work's timed refresh waits its interval from here, so that the program has the moment
  // it needs to lay its screen out anew before the picture goes.
  terminal.last_refresh_ms = now_ms();
}

}  // namespace

void adopt_terminal_size() {
  terminal.resize_pending = 0;
  TerminalSize s;
  if (query_terminal_size(s)) terminal.size = s;
  terminal.too_small = !terminal_big_enough(terminal.size);
  if (!terminal.too_small) {
    const int rows = std::min(terminal.size.rows, max_text_rows);
    if (rows != machine.text_rows) {
      set_text_rows(rows);
      machine.resized = true;
    }
  }
  full_repaint();
}

}  // namespace terminal_parts

using namespace terminal_parts;

bool query_terminal_size(TerminalSize& size) {
  winsize ws{};
  for (int fd : {STDOUT_FILENO, STDIN_FILENO}) {
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      size.columns = ws.ws_col;
      size.rows = ws.ws_row;
      return true;
    }
  }
  return false;
}

bool terminal_big_enough(const TerminalSize& size) {
  return size.columns >= min_terminal_columns && size.rows >= min_terminal_rows;
}

std::string terminal_too_small_message(const TerminalSize& size) {
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "docview: the terminal is %d columns by %d rows; docview needs at least %d by %d.\n",
                size.columns, size.rows, min_terminal_columns, min_terminal_rows);
  return buf;
}

void reset_terminal() { terminal = TerminalState{}; }

TerminalStart check_terminal(TerminalSize& size, std::string& message) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    message = "docview: standard input and standard output must be a terminal.\n";
    return TerminalStart::not_a_terminal;
  }
  if (!query_terminal_size(size)) size = {min_terminal_columns, 25};
  if (!terminal_big_enough(size)) {
    message = terminal_too_small_message(size);
    return TerminalStart::too_small;
  }
  return TerminalStart::ok;
}

TerminalStart start_terminal(std::string& message, const TerminalCaps* loaded) {
  TerminalSize size;
  if (const TerminalStart t = check_terminal(size, message); t != TerminalStart::ok) return t;
  reset_terminal();
  terminal.size = size;
  tcgetattr(STDIN_FILENO, &terminal.saved_termios);
  terminal.raw_termios = terminal.saved_termios;

  terminal.utf8 = set_up_locale();
  terminal.escape_delay_ms = escape_delay_from(std::getenv("ESCDELAY"));

  if (loaded == nullptr && !setup_terminfo()) {
    const char* term = std::getenv("TERM");
    message = std::string("docview: cannot use the terminal type \"") + (term ? term : "") + "\".\n";
    return TerminalStart::unknown_terminal;
  }
  terminal.caps = loaded != nullptr ? *loaded : load_terminal_caps();
  // The description's key strings are taken once the first screen is out (or when the first
  // input is decoded, if that comes first): the first screen does not wait for them (a sixth of
  // the start-up's work), and neither does the first key.
  terminal.keys_pending = true;
  terminal.decoder.meta_sets_bit8 = terminal.caps.meta_key;
  terminal.decoder.utf8 = terminal.utf8;
  terminal.caps.hyperlinks = terminal_takes_links(
      LinkEnvironment{std::getenv("DOCVIEW_LINKS"), std::getenv("TERM"), std::getenv("TERM_PROGRAM"),
                      std::getenv("VTE_VERSION"), std::getenv("TMUX"), terminal.caps.links_described});
  terminal.palette = choose_palette(terminal.caps.colour_count, terminal.caps.rgb,
                                    std::getenv("DOCVIEW_PALETTE"), std::getenv("COLORTERM"));
  if (terminal.caps.cup.empty()) {
    message = "docview: the terminal cannot place the cursor (no \"cup\" in its description).\n";
    return TerminalStart::unknown_terminal;
  }
  // Clicks and the wheel, only when asked for: the mouse is otherwise the terminal's own.
  if (mouse_setting_on(std::getenv("DOCVIEW_MOUSE")))
    terminal.decoder.mouse = take_mouse_reports(terminal.caps);
  // Raw mode: every byte as it comes, no signals from the keyboard (Ctrl-C and Ctrl-Z come as
  // bytes and are decoded), no output processing (the writer sends its own carriage returns).
  termios& raw = terminal.raw_termios;
  raw.c_iflag &= tcflag_t(~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF));
  raw.c_oflag &= tcflag_t(~OPOST);
  raw.c_lflag &= tcflag_t(~(ECHO | ECHONL | ICANON | ISIG | IEXTEN));
  raw.c_cflag &= tcflag_t(~(CSIZE | PARENB));
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  const std::string reset = terminal.caps.sgr0 + terminal.caps.cnorm;
  // The cursor's shape is put back apart, only where one of ours was sent (on_fatal_signal).
  terminal.leave_main = reset + terminal.caps.modes_off;
  // A link cut short by the signal is closed, so that the shell's text carries none.
  if (terminal.caps.hyperlinks) terminal.leave_main = std::string(link_end) + terminal.leave_main;
  terminal.leave_alternate = terminal.leave_main + terminal.caps.rmcup;
  install_signal_handlers();
  terminal.started = true;
  terminal.last_refresh_ms = 0;
  hold_standard_output();
  install_hooks();
  enter_screen();
  // The cleared screen goes out with the first picture, at the first wait for a key.
  screen_clear(terminal.screen, terminal.caps);
  return TerminalStart::ok;
}

void end_terminal() {
  if (!terminal.started) {
    release_standard_output();
    return;
  }
  terminal.started = false;
  // Without an alternate screen what the program left on its screen (the cleared screen of
  // its shutdown) is what the shell goes on from.
  if (terminal.screen_shown && terminal.caps.rmcup.empty() && !terminal.too_small) present_cells();
  // TCSAFLUSH also drops what was typed but not read, so nothing is left for the shell.
  leave_screen(TCSAFLUSH);
  restore_signal_handlers();
  release_standard_output();
}

void present_screen() {
  if (!terminal.started || terminal.child_running) return;
  if (terminal.overlay) {
    present_overlay();
    // The overlay may have given way to the program's own screen, which is drawn at once.
    if (!terminal.overlay && terminal.screen_shown && !terminal.too_small) present_cells();
  } else if (terminal.screen_shown) {
    if (terminal.too_small) return;  // the message stays until the terminal is big enough
    present_cells();
  }
  terminal.last_refresh_ms = now_ms();
  finish_signal_handlers();
}
