// The real terminal: the only code that touches it. It presents the emulated text memory and
// cursor (alternate screen, raw mode, terminfo from ncursesw, only changed cells sent through
// the screen writer), decodes the terminal's input bytes into the BIOS keystroke queue, hands
// the terminal to child programs and back, follows resizes, suspends on Ctrl-Z, and on every
// way out leaves the terminal exactly as it found it.
//
// The machine's host hooks are its entry points: on_idle (int 28h: bring the terminal up to
// date, then wait briefly for input), on_poll (read input without waiting; refresh at most
// every terminal_poll_refresh_ms), on_starved, on_pause, on_beep, on_break, on_exit,
// on_child_start and on_child_end.
//
// One job a file: lifecycle.cpp (taking over, leaving, resizes, presenting), signals.cpp,
// input.cpp (the input pump), overlay.cpp (the terminal around a child program), hooks.cpp (the
// machine's hooks), settings.cpp (the environment) and start.cpp (a program's start on the
// terminal); terminal_parts.h is what they share.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/screen_writer.h"
#include "platform/terminal/style.h"

constexpr int min_terminal_columns = 80;
constexpr int min_terminal_rows = 20;
constexpr int terminal_idle_wait_ms = 100;    // longest wait in one call where the program
                                              // waits for something other than a key
constexpr int terminal_poll_refresh_ms = 50;  // screen refreshes during long work
constexpr int default_escape_delay_ms = 25;

struct TerminalSize {
  int columns = 0, rows = 0;
};

struct TerminalState {
  bool started = false;       // start_terminal took the terminal over
  bool screen_shown = false;  // our screen is up: raw mode, the alternate screen
  bool overlay = false;       // after a child: drawing over its output on the main screen
  bool too_small = false;     // the "too small" message is shown instead of the screen
  bool utf8 = true;           // the locale speaks UTF-8; otherwise glyphs fall back to ASCII
  termios saved_termios{};    // as found at start; put back on every way out
  termios raw_termios{};      // raw mode, output processing off
  TerminalSize size;
  TerminalCaps caps;
  TerminalScreen screen;                // what the terminal shows, as the writer knows it
  StyleContext style;                   // how attributes are shown
  Palette palette = Palette::terminal;  // the PC's colours where the terminal can show them
  // Input.
  KeyDecoder decoder;
  bool keys_pending = false;  // the description's key strings are not in the decoder yet
  int escape_delay_ms = default_escape_delay_ms;
  uint64_t last_input_ms = 0;  // monotonic time of the last byte read
  uint64_t last_refresh_ms = 0;
  uint64_t last_poll_ms = 0;  // when long work last looked at the terminal's input
  std::vector<DecodedInput> decoded;
  // The overlay after a child: text memory as the child found it, and the keys the queue
  // should hold if none was taken since.
  std::vector<uint32_t> overlay_base;
  size_t overlay_keys_expected = 0;
  // Sequences the signal handlers write to leave the terminal: from the alternate screen and
  // from the main screen. Built at start, never changed while the handlers are installed.
  std::string leave_alternate;
  std::string leave_main;
  // Signals seen, acted on in the idle and poll paths.
  volatile sig_atomic_t resize_pending = 0;
  // 1: SIGTSTP came (to the whole job already, when the terminal sent it); 2: Ctrl-Z was
  // typed, which in raw mode reaches the viewer alone, as a byte.
  volatile sig_atomic_t suspend_pending = 0;
  volatile sig_atomic_t interrupt_pending = 0;
  volatile sig_atomic_t repaint_pending = 0;
  volatile sig_atomic_t on_alternate_screen = 0;
  volatile sig_atomic_t child_running = 0;  // a child program has the terminal
  // The noted signals' handlers write a byte here, so that a wait for input (which blocks with
  // no time limit) ends at once for them, even for one that comes just before the wait.
  int wake_read_fd = -1, wake_write_fd = -1;
};
extern TerminalState terminal;

// The size of the terminal on standard output; false when it cannot be told.
bool query_terminal_size(TerminalSize& size);
bool terminal_big_enough(const TerminalSize& size);
// "docview needs a terminal of at least 80 columns and 20 rows (this one has 72 x 24)."
std::string terminal_too_small_message(const TerminalSize& size);

// Whether the locale that LC_ALL, LC_CTYPE and LANG name (the first set and not empty) speaks
// UTF-8, by its codeset; none set counts as C.UTF-8.
bool locale_speaks_utf8(const char* lc_all, const char* lc_ctype, const char* lang);

// ESCDELAY as milliseconds (0 .. 10000), or the default when unset or not a number.
int escape_delay_from(const char* value);

enum class TerminalStart : uint8_t { ok, not_a_terminal, too_small, unknown_terminal };

// Standard input and output must be a terminal at least 80 x 20; size is its size. On failure
// message says why, for standard error.
TerminalStart check_terminal(TerminalSize& size, std::string& message);

// The adapter that the settings ask for: DOCVIEW_ADAPTER, else vga-mono when NO_COLOR is set
// and not empty, else vga. False (and a message) for an adapter name that is not known.
bool adapter_from_environment(AdapterKind& adapter, std::string& message);

// DOCVIEW_PALETTE is unset, empty, "pc" or "terminal"; otherwise false and a message.
bool palette_setting_valid(std::string& message);

// DOCVIEW_MOUSE: "on" asks for clicks and the wheel (where the terminal reports the mouse);
// "off", unset or empty leaves the mouse to the terminal (its own text selection).
bool mouse_setting_on(const char* value);
// DOCVIEW_MOUSE is unset, empty, "on" or "off"; otherwise false and a message.
bool mouse_setting_valid(std::string& message);

// Checks the terminal again, takes it over (alternate screen, raw mode) and installs the
// machine's host hooks; call after reset_machine. On failure nothing is changed.
// loaded: the terminal's capabilities, when terminfo was set up and read just before (the
// description is then not read a second time).
TerminalStart start_terminal(std::string& message, const TerminalCaps* loaded = nullptr);

// A program's start on the real terminal: the adapter from the settings, the terminal checked,
// the machine reset to its height, the terminal taken over, then the DOS side (with the given
// parameters) and the console set up. False with a message for standard error when the program
// cannot run here; nothing is then changed.
bool start_pc_on_terminal(const std::vector<std::string>& parameters, std::string& message);

// Leaves the terminal as it was found: main screen, saved modes, cursor shown, pending input
// discarded; then prints what was held for standard output. Safe to call more than once.
void end_terminal();

// Brings the terminal up to date with text memory and the cursor now.
void present_screen();

// Reads and decodes what the terminal has sent, waiting up to timeout_ms for the first byte
// (no limit when negative; a signal ends the wait too).
void read_terminal_input(int timeout_ms);

// The test-visible state back to its start (no terminal is touched).
void reset_terminal();
