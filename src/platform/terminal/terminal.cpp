// The terminal: presenting text memory (terminfo from ncursesw, bytes from the screen writer),
// reading and decoding input, resizes, suspend and resume, handing the terminal to a child
// program and back, and leaving the terminal as it was found on every way out, crashes and
// fatal signals included.

#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/pc/console.h"
#include "platform/pc/dos.h"
#include "platform/pc/ems.h"
#include "platform/pc/host_io.h"
#include "platform/terminal/cp437.h"

TerminalState terminal;

namespace {

// Signals whose default would end the process with the terminal in raw mode on the alternate
// screen: the handler puts the terminal back, then the signal takes its course.
constexpr int fatal_signals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Signals that are noted and acted on in the idle and poll paths.
constexpr int noted_signals[] = {SIGWINCH, SIGTSTP, SIGINT, SIGCONT};
constexpr size_t handled_signal_count = std::size(fatal_signals) + std::size(noted_signals);

// Dispositions found at start, put back at the end (handled_signal order: fatal, then noted).
struct SavedSignals {
  struct sigaction actions[handled_signal_count];
  bool saved = false;
};
SavedSignals saved_signals;

uint64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1'000'000u;
}

// Async-signal-safe: the fatal-signal handler uses it.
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

// ---- Signals ---------------------------------------------------------------------------

void on_fatal_signal(int sig) {
  const std::string& leave = terminal.on_alternate_screen ? terminal.leave_alternate : terminal.leave_main;
  write_all(leave.data(), leave.size());
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &terminal.saved_termios);
  signal(sig, SIG_DFL);
  raise(sig);  // delivered once the handler returns, now with its default action
}

void on_noted_signal(int sig) {
  switch (sig) {
    case SIGWINCH: terminal.resize_pending = 1; break;
    case SIGTSTP: terminal.suspend_pending = 1; break;
    case SIGINT: terminal.interrupt_pending = 1; break;
    case SIGCONT: terminal.repaint_pending = 1; break;
    default: break;
  }
}

void set_handler(int sig, void (*handler)(int), struct sigaction* old) {
  struct sigaction a {};
  a.sa_handler = handler;
  sigemptyset(&a.sa_mask);
  a.sa_flags = SA_RESTART;
  sigaction(sig, &a, old);
}

void install_signal_handlers() {
  size_t i = 0;
  for (int sig : fatal_signals) set_handler(sig, on_fatal_signal, &saved_signals.actions[i++]);
  for (int sig : noted_signals) set_handler(sig, on_noted_signal, &saved_signals.actions[i++]);
  saved_signals.saved = true;
}

void restore_signal_handlers() {
  if (!saved_signals.saved) return;
  size_t i = 0;
  for (int sig : fatal_signals) sigaction(sig, &saved_signals.actions[i++], nullptr);
  for (int sig : noted_signals) sigaction(sig, &saved_signals.actions[i++], nullptr);
  saved_signals.saved = false;
}

// Stops the process as the shell's job control expects; returns once continued.
void stop_self() {
  struct sigaction dfl {}, ours {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
}

// ---- The screen ------------------------------------------------------------------------

void flush_screen() {
  write_all(terminal.screen.out);
  terminal.screen.out.clear();
}

uint32_t text_cell(uint32_t base, int y, int x) {
  const uint8_t* p = memory_at(base + uint32_t((y * text_columns + x) * 2));
  return uint32_t(p[0] | (p[1] << 8));
}

// The BIOS cursor of the active page: where it stands and whether it shows.
struct BiosCursor {
  int x = 0, y = 0;
  bool visible = false;
};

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
  return c;
}

int presented_rows() { return std::min(machine.text_rows, terminal.size.rows); }

ScreenCells current_cells() {
  terminal.style.mono_display = adapter_is_mono_display();
  terminal.style.blink_enabled = machine.blink_enabled;
  terminal.style.terminal_colours = terminal.style.mono_display ? 0 : terminal.caps.colours;
  return ScreenCells{memory_at(text_memory_linear()), presented_rows(), terminal.style, terminal.utf8};
}

// Raw mode and the alternate screen, for our screen; nothing on it is known yet.
void enter_screen() {
  tcsetattr(STDIN_FILENO, TCSADRAIN, &terminal.raw_termios);
  terminal.screen.out += terminal.caps.smcup;
  terminal.on_alternate_screen = 1;
  terminal.screen_shown = true;
  screen_reset(terminal.screen, terminal.size.rows, terminal.size.columns);
}

// The terminal as it was found: default style, cursor shown, main screen, saved modes.
void leave_screen(int tcsa) {
  if (terminal.screen_shown || terminal.overlay) {
    screen_reset_pen(terminal.screen, terminal.caps);
    terminal.screen.out += terminal.caps.cnorm;
    if (terminal.screen_shown) terminal.screen.out += terminal.caps.rmcup;
    flush_screen();
  }
  terminal.screen_shown = false;
  terminal.overlay = false;
  terminal.on_alternate_screen = 0;
  tcsetattr(STDIN_FILENO, tcsa, &terminal.saved_termios);
}

void show_too_small() {
  TerminalScreen& sc = terminal.screen;
  screen_reset(sc, terminal.size.rows, terminal.size.columns);
  screen_clear(sc, terminal.caps);
  char line1[96], line2[96];
  std::snprintf(line1, sizeof line1, "docview needs at least %d x %d", min_terminal_columns, min_terminal_rows);
  std::snprintf(line2, sizeof line2, "This terminal is %d x %d", terminal.size.columns, terminal.size.rows);
  const int top = std::max(0, terminal.size.rows / 2 - 1);
  for (int i = 0; i < 2; ++i) {
    const std::string_view text = i == 0 ? line1 : line2;
    screen_text(sc, terminal.caps, std::max(0, (terminal.size.columns - int(text.size())) / 2), top + i, text);
  }
  screen_cursor(sc, terminal.caps, false, 0, 0);
  flush_screen();
}

void present_cells() {
  const ScreenCells cells = current_cells();
  screen_draw(terminal.screen, terminal.caps, cells, true);
  const BiosCursor c = bios_cursor(cells.rows);
  screen_cursor(terminal.screen, terminal.caps, c.visible, c.x, c.y);
  flush_screen();
}

// Everything is sent anew: after a resize, a resume, or the return from a child program.
void full_repaint() {
  if (!terminal.screen_shown) return;
  if (terminal.too_small) {
    show_too_small();
  } else {
    screen_reset(terminal.screen, terminal.size.rows, terminal.size.columns);
    screen_clear(terminal.screen, terminal.caps);
    present_cells();
  }
  terminal.last_refresh_ms = now_ms();
}

// The terminal's size is taken again; the emulated display follows its height.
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

// ---- The overlay on the main screen ------------------------------------------------------

void return_to_screen() {
  terminal.overlay = false;
  terminal.overlay_base.clear();
  screen_reset_pen(terminal.screen, terminal.caps);
  flush_screen();
  enter_screen();
  adopt_terminal_size();
}

// Draws what the program has written into text memory since the child ended over what the
// child printed. The overlay is for the one-row prompt under the child's output: once a key has
// been taken, or the program draws on more than one row, the program's own screen comes back.
void present_overlay() {
  const int rows = std::min(presented_rows(), int(terminal.overlay_base.size() / text_columns));
  const uint32_t base = text_memory_linear();
  int rows_changed = 0;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < text_columns; ++x) {
      if (text_cell(base, y, x) != terminal.overlay_base[size_t(y * text_columns + x)]) {
        ++rows_changed;
        break;
      }
    }
  }
  if (rows_changed > 1) {
    return_to_screen();
    return;
  }
  ScreenCells cells = current_cells();
  cells.rows = rows;
  screen_draw(terminal.screen, terminal.caps, cells, false);
  const BiosCursor c = bios_cursor(rows);
  screen_cursor(terminal.screen, terminal.caps, c.visible, c.x, c.y);
  flush_screen();
}

// The writer starts the overlay from what text memory held when the child started: the cells
// it has not changed since are the child's to show.
void start_overlay() {
  screen_reset(terminal.screen, terminal.size.rows, terminal.size.columns);
  const size_t n = std::min(terminal.overlay_base.size(), terminal.screen.shown.size());
  std::copy_n(terminal.overlay_base.begin(), n, terminal.screen.shown.begin());
  terminal.screen.cursor_shown = 1;
}

// ---- Input -------------------------------------------------------------------------------

void dispatch_decoded() {
  for (const DecodedInput& d : terminal.decoded) {
    switch (d.kind) {
      case DecodedInput::Kind::key:
        push_key(d.key.ascii, d.key.scan);
        if (terminal.overlay) ++terminal.overlay_keys_expected;
        break;
      case DecodedInput::Kind::ctrl_break: machine.break_pending = true; break;
      case DecodedInput::Kind::suspend: terminal.suspend_pending = 1; break;
    }
  }
  terminal.decoded.clear();
}

void expire_escape_if_due() {
  if (decoder_waiting(terminal.decoder) &&
      now_ms() - terminal.last_input_ms >= uint64_t(terminal.escape_delay_ms)) {
    decoder_expire(terminal.decoder, terminal.decoded);
    dispatch_decoded();
  }
}

// The terminal hung up or went away: the program ends as when its keyboard input ends.
[[noreturn]] void terminal_lost() {
  terminal.screen.out.clear();
  EndProgram(255);
}

void suspend_now() {
  if (terminal.child_running) return;  // the child and the viewer stop together as one job
  const bool was_shown = terminal.screen_shown, was_overlay = terminal.overlay;
  leave_screen(TCSADRAIN);
  stop_self();
  terminal.repaint_pending = 0;  // the resume below repaints
  if (was_shown) {
    enter_screen();
    adopt_terminal_size();
  } else if (was_overlay) {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &terminal.raw_termios);
    terminal.overlay = true;
    start_overlay();  // what the overlay drew is drawn again
  }
}

// Acts on what the signal handlers and the decoder noted.
void handle_pending() {
  if (terminal.interrupt_pending) {
    terminal.interrupt_pending = 0;
    machine.break_pending = true;
  }
  if (terminal.suspend_pending) {
    terminal.suspend_pending = 0;
    suspend_now();
  }
  if (terminal.repaint_pending) {
    // Continued after a stop we did not make ourselves (SIGSTOP): the shell may have put its
    // own modes back and written on the screen.
    terminal.repaint_pending = 0;
    if (terminal.screen_shown) {
      tcsetattr(STDIN_FILENO, TCSADRAIN, &terminal.raw_termios);
      terminal.resize_pending = 1;
    } else if (terminal.overlay) {
      tcsetattr(STDIN_FILENO, TCSADRAIN, &terminal.raw_termios);
    }
  }
  if (terminal.overlay && machine.keys.size() < terminal.overlay_keys_expected) return_to_screen();
  if (terminal.resize_pending && terminal.screen_shown) adopt_terminal_size();
}

// ---- Hooks -------------------------------------------------------------------------------

void hook_idle() {
  handle_pending();
  // With keys typed ahead the screen would be out of date again at once: it catches up when
  // the queue runs dry, or after a refresh interval.
  if (machine.keys.empty() || now_ms() - terminal.last_refresh_ms >= uint64_t(terminal_poll_refresh_ms))
    present_screen();
  const bool busy = !machine.keys.empty() || machine.break_pending || terminal.suspend_pending ||
                    terminal.resize_pending;
  read_terminal_input(busy ? 0 : terminal_idle_wait_ms);
  handle_pending();
}

// Long work asks for keys between lines, thousands of times a second: the terminal is looked at
// once a millisecond at most.
void hook_poll() {
  const uint64_t now = now_ms();
  if (now == terminal.last_poll_ms && !terminal.resize_pending && !terminal.interrupt_pending) return;
  terminal.last_poll_ms = now;
  handle_pending();
  read_terminal_input(0);
  if (now - terminal.last_refresh_ms >= uint64_t(terminal_poll_refresh_ms)) present_screen();
}

void hook_starved() {
  handle_pending();
  present_screen();
  read_terminal_input(terminal_idle_wait_ms);
  handle_pending();
}

void hook_pause(uint32_t ms) {
  present_screen();
  const uint64_t deadline = now_ms() + ms;
  for (uint64_t now = now_ms(); now < deadline; now = now_ms()) {
    handle_pending();
    read_terminal_input(int(std::min<uint64_t>(deadline - now, terminal_idle_wait_ms)));
  }
  handle_pending();
}

void hook_beep() { write_all(terminal.caps.bel); }

void hook_exit(int code) {
  end_terminal();
  std::exit(code);
}

void hook_child_start() {
  const int rows = presented_rows();
  const uint32_t base = text_memory_linear();
  terminal.overlay_base.assign(size_t(rows) * text_columns, 0);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < text_columns; ++x) terminal.overlay_base[size_t(y * text_columns + x)] = text_cell(base, y, x);
  leave_screen(TCSADRAIN);

  // The emulated screen as it stands, down to the cursor, so that the child's output follows
  // it as it would on the PC.
  const BiosCursor c = bios_cursor(rows);
  const int last_row = std::min(c.y, rows - 1);
  std::string out = terminal.caps.clear;
  if (out.empty()) out = "\r\n";
  for (int y = 0; y <= last_row; ++y) {
    std::string line;
    const int width = y < last_row ? text_columns : std::min(c.x, text_columns);
    for (int x = 0; x < width; ++x) line += char(uint8_t(text_cell(base, y, x)));
    if (y < last_row) {
      while (!line.empty() && (line.back() == ' ' || line.back() == 0)) line.pop_back();
    }
    for (char ch : line) {
      const uint8_t b = uint8_t(ch);
      append_utf8(out, terminal.utf8 ? cp437_screen_glyph(b) : char32_t(uint8_t(cp437_ascii_glyph(b))));
    }
    if (y < last_row) out += "\r\n";
  }
  out += terminal.caps.cnorm;
  write_all(out);

  terminal.child_running = true;
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, nullptr);
}

void hook_child_end() {
  terminal.child_running = false;
  set_handler(SIGTSTP, on_noted_signal, nullptr);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &terminal.raw_termios);
  terminal.overlay = true;
  start_overlay();
  terminal.overlay_keys_expected = machine.keys.size();
}

void install_hooks() {
  machine.on_idle = hook_idle;
  machine.on_poll = hook_poll;
  machine.on_starved = hook_starved;
  machine.on_pause = hook_pause;
  machine.on_beep = hook_beep;
  machine.on_exit = hook_exit;
  // Ctrl-Break ends the program through its exit handlers, as DOS's break handling does.
  machine.on_break = [] { EndProgram(255); };
  machine.on_child_start = hook_child_start;
  machine.on_child_end = hook_child_end;
}

bool locale_variable_set() {
  for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* s = std::getenv(v);
    if (s != nullptr && *s != 0) return true;
  }
  return false;
}

bool codeset_is_utf8() {
  const char* cs = nl_langinfo(CODESET);
  return cs != nullptr && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

}  // namespace

// ---- Public ------------------------------------------------------------------------------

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

int escape_delay_from(const char* value) {
  if (value == nullptr || *value == 0) return default_escape_delay_ms;
  char* end = nullptr;
  const long v = std::strtol(value, &end, 10);
  if (*end != 0 || v < 0) return default_escape_delay_ms;
  return int(std::min<long>(v, 10000));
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

bool adapter_from_environment(AdapterKind& adapter, std::string& message) {
  const char* name = std::getenv("DOCVIEW_ADAPTER");
  if (name != nullptr && *name != 0) {
    if (parse_adapter_name(name, adapter)) return true;
    message = std::string("docview: DOCVIEW_ADAPTER \"") + name +
              "\" is not one of vga, vga-mono, ega, ega-mono, mcga, mcga-mono, cga, mda.\n";
    return false;
  }
  const char* no_colour = std::getenv("NO_COLOR");
  adapter = (no_colour != nullptr && *no_colour != 0) ? AdapterKind::vga_mono : AdapterKind::vga;
  return true;
}

TerminalStart start_terminal(std::string& message) {
  TerminalSize size;
  if (const TerminalStart t = check_terminal(size, message); t != TerminalStart::ok) return t;
  reset_terminal();
  terminal.size = size;
  tcgetattr(STDIN_FILENO, &terminal.saved_termios);
  terminal.raw_termios = terminal.saved_termios;

  std::setlocale(LC_CTYPE, "");
  if (!codeset_is_utf8() && !locale_variable_set()) std::setlocale(LC_CTYPE, "C.UTF-8");
  terminal.utf8 = codeset_is_utf8();
  terminal.escape_delay_ms = escape_delay_from(std::getenv("ESCDELAY"));

  if (!setup_terminfo()) {
    const char* term = std::getenv("TERM");
    message = std::string("docview: cannot use the terminal type \"") + (term ? term : "") + "\".\n";
    return TerminalStart::unknown_terminal;
  }
  terminal.caps = load_terminal_caps();
  if (terminal.caps.cup.empty()) {
    message = "docview: the terminal cannot place the cursor (no \"cup\" in its description).\n";
    return TerminalStart::unknown_terminal;
  }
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
  terminal.leave_main = reset;
  terminal.leave_alternate = reset + terminal.caps.rmcup;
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
  } else if (terminal.screen_shown) {
    if (terminal.too_small) return;  // the message stays until the terminal is big enough
    present_cells();
  }
  terminal.last_refresh_ms = now_ms();
}

void read_terminal_input(int timeout_ms) {
  if (!terminal.started) return;
  if (decoder_waiting(terminal.decoder)) {
    const uint64_t waited = now_ms() - terminal.last_input_ms;
    const int left = waited >= uint64_t(terminal.escape_delay_ms) ? 0 : int(terminal.escape_delay_ms - waited);
    timeout_ms = std::min(timeout_ms, left);
  }
  pollfd p{STDIN_FILENO, POLLIN, 0};
  const int r = poll(&p, 1, timeout_ms);
  if (r > 0) {
    if (p.revents & POLLIN) {
      char buf[512];
      const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n > 0) {
        terminal.last_input_ms = now_ms();
        decode_key_bytes(terminal.decoder, std::string_view(buf, size_t(n)), terminal.decoded);
        dispatch_decoded();
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        terminal_lost();
      }
    } else if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      terminal_lost();
    }
  }
  expire_escape_if_due();
}

bool start_pc_on_terminal(const std::vector<std::string>& parameters, std::string& message) {
  AdapterKind adapter = AdapterKind::vga;
  if (!adapter_from_environment(adapter, message)) return false;
  // Every setting is checked before the terminal is taken; init_dos reads this one again.
  if (uint16_t ems_pages = 0; !ems_pages_setting(ems_pages, message)) return false;
  TerminalSize size;
  if (check_terminal(size, message) != TerminalStart::ok) return false;
  reset_machine(adapter, std::min(size.rows, max_text_rows));
  if (start_terminal(message) != TerminalStart::ok) return false;
  // The DOS side (drives, memory block, parameters; the printer channel LPT1 opened raw),
  // then the console.
  init_dos(parameters);
  InitConsole();
  return true;
}
