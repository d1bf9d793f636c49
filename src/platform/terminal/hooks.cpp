// The machine's host hooks, as the terminal answers them: the idle call and long work's polls
// bring the screen up to date and read input, a pause waits while reading input, the bell rings
// the terminal's, and the program's end leaves the terminal first.

#include "platform/terminal/terminal.h"

#include <algorithm>
#include <cstdlib>

#include "platform/pc/dos.h"
#include "platform/terminal/terminal_parts.h"

namespace terminal_parts {

namespace {

void hook_idle() {
  handle_pending();
  // With keys typed ahead the screen would be out of date again at once: it catches up when
  // the queue runs dry, or after a refresh interval.
  if (machine.keys.empty() || now_ms() - terminal.last_refresh_ms >= uint64_t(terminal_poll_refresh_ms))
    present_screen();
  // Once the first screen is out, while the reader looks at it.
  take_terminal_keys();
  const bool busy =
      !machine.keys.empty() || machine.break_pending || terminal.suspend_pending || terminal.resize_pending;
  // Waiting for a key costs nothing: the wait ends with input, a signal (resize, suspend,
  // interrupt) or the Esc delay, never on a timer.
  read_terminal_input(busy ? 0 : -1);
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

}  // namespace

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

}  // namespace terminal_parts
