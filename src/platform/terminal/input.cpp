// The input pump: bytes read from the terminal, decoded into keystrokes for the BIOS queue,
// Ctrl-Break and suspend requests, and clicks for the program; what the signal handlers noted is
// acted on here.

#include "platform/terminal/terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/pc/dos.h"
#include "platform/terminal/terminal_parts.h"

namespace terminal_parts {

namespace {

void dispatch_decoded() {
  for (const DecodedInput& d : terminal.decoded) {
    switch (d.kind) {
      case DecodedInput::Kind::key:
        push_key(d.key.ascii, d.key.scan);
        if (terminal.overlay) ++terminal.overlay_keys_expected;
        break;
      case DecodedInput::Kind::ctrl_break: machine.break_pending = true; break;
      case DecodedInput::Kind::suspend: terminal.suspend_pending = suspend_typed; break;
      case DecodedInput::Kind::click: {
        // The program acts on the cell the reader sees: nothing while the "too small" message
        // stands in place of its screen. The keys a click gives count as typed ones.
        if (terminal.too_small || !machine.on_click) break;
        const size_t queued = machine.keys.size();
        machine.on_click(d.column, d.row);
        if (terminal.overlay) terminal.overlay_keys_expected += machine.keys.size() - queued;
        break;
      }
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

}  // namespace

void handle_pending() {
  if (terminal.interrupt_pending) {
    terminal.interrupt_pending = 0;
    machine.break_pending = true;
  }
  if (terminal.suspend_pending) {
    const bool typed = terminal.suspend_pending == suspend_typed;
    terminal.suspend_pending = 0;
    suspend_now(typed);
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

void take_terminal_keys() {
  if (!terminal.keys_pending) return;
  use_terminal_keys(terminal.decoder, load_terminal_key_strings());
  terminal.keys_pending = false;
}

}  // namespace terminal_parts

using namespace terminal_parts;

void read_terminal_input(int timeout_ms) {
  if (!terminal.started) return;
  finish_signal_handlers();  // nothing waits with signals held
  if (decoder_waiting(terminal.decoder)) {
    const uint64_t waited = now_ms() - terminal.last_input_ms;
    const int left =
        waited >= uint64_t(terminal.escape_delay_ms) ? 0 : int(terminal.escape_delay_ms - waited);
    timeout_ms = timeout_ms < 0 ? left : std::min(timeout_ms, left);
  }
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {terminal.wake_read_fd, POLLIN, 0}};
  const int r = poll(fds, terminal.wake_read_fd >= 0 ? 2 : 1, timeout_ms);
  if (r > 0 && (fds[1].revents & POLLIN)) {
    char drain[64];
    while (read(terminal.wake_read_fd, drain, sizeof drain) > 0) {
    }
  }
  const pollfd& p = fds[0];
  if (r > 0) {
    if (p.revents & POLLIN) {
      char buf[512];
      const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n > 0) {
        terminal.last_input_ms = now_ms();
        take_terminal_keys();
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
