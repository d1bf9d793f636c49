// What the parts of the terminal layer share among themselves and nobody else sees: the clock,
// raw writes, the screen's way in and out, the overlay, the signal dispositions and the input
// pump. All of it works on the one TerminalState, `terminal`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/terminal/screen_writer.h"

namespace terminal_parts {

// Monotonic milliseconds.
uint64_t now_ms();
// Async-signal-safe: the fatal-signal handler uses it.
void write_all(const char* p, size_t n);
void write_all(const std::string& s);

// ---- The screen (lifecycle.cpp) ----
void flush_screen();
uint32_t text_cell(uint32_t base, int y, int x);
// The BIOS cursor of the active page: where it stands and whether it shows.
struct BiosCursor {
  int x = 0, y = 0;
  bool visible = false;
  bool block = false;  // a block rather than an underline
};
BiosCursor bios_cursor(int rows);
int presented_rows();
ScreenCells current_cells();
// Raw mode and the alternate screen, for our screen; nothing on it is known yet.
void enter_screen();
// The terminal as it was found: default style, cursor shown, main screen, saved modes.
void leave_screen(int tcsa);
// The terminal's size is taken again; the emulated display follows its height.
void adopt_terminal_size();

// ---- The overlay after a child program (overlay.cpp) ----
void return_to_screen();
void present_overlay();
void start_overlay();
void hook_child_start();
void hook_child_end();

// ---- Signals (signals.cpp) ----
// Sets the handlers of the program's faults and holds every other signal; the rest of the
// handlers are set by finish_signal_handlers (once the first screen is out, before any wait).
void install_signal_handlers();
void finish_signal_handlers();
void restore_signal_handlers();
// While a child program has the terminal, Ctrl-Z stops it and us together as one job.
void suspend_signal_to_default();
void suspend_signal_to_handler();
// Leaves the screen, stops the process as the shell's job control expects, and on resuming
// takes the screen back.
// Leaves the screen and stops; takes the screen back once continued. A typed Ctrl-Z stops the
// whole process group, as the terminal itself would in cooked mode, so that a wrapper script
// and the job-control shell see the job stop; a SIGTSTP that came as a signal stops the viewer
// alone (its sender chose whom to stop).
constexpr sig_atomic_t suspend_signalled = 1, suspend_typed = 2;
void suspend_now(bool whole_group);

// ---- Input (input.cpp) ----
// Acts on what the signal handlers and the decoder noted.
void handle_pending();
// The description's key strings into the decoder, once (start-up leaves them for after the
// first screen).
void take_terminal_keys();

// ---- Hooks (hooks.cpp) ----
void install_hooks();

// ---- Settings (settings.cpp) ----
// True when the locale the environment names speaks UTF-8 (C.UTF-8 when nothing is set).
bool set_up_locale();

}  // namespace terminal_parts
