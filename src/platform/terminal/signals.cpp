// The terminal's signals: fatal ones put the terminal back and then take their course; resize,
// suspend, interrupt and continue are noted for the idle and poll paths to act on. Suspending
// leaves the screen, stops the process for the shell and takes the screen back on resuming.

#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "platform/terminal/terminal_parts.h"

namespace terminal_parts {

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

void on_fatal_signal(int sig) {
  const std::string& leave = terminal.on_alternate_screen ? terminal.leave_alternate : terminal.leave_main;
  write_all(leave.data(), leave.size());
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &terminal.saved_termios);
  signal(sig, SIG_DFL);
  raise(sig);  // delivered once the handler returns, now with its default action
}

void on_noted_signal(int sig) {
  if (terminal.wake_write_fd >= 0) {
    const int saved_errno = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = write(terminal.wake_write_fd, &byte, 1);  // full: a wake is due anyway
    errno = saved_errno;
  }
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

// Stops the process as the shell's job control expects; returns once continued.
void stop_self() {
  struct sigaction dfl {
  }, ours{};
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

}  // namespace

void install_signal_handlers() {
  int fds[2];
  if (terminal.wake_read_fd < 0 && pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    terminal.wake_read_fd = fds[0];
    terminal.wake_write_fd = fds[1];
  }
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
  for (int* fd : {&terminal.wake_write_fd, &terminal.wake_read_fd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void suspend_signal_to_default() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, nullptr);
}

void suspend_signal_to_handler() { set_handler(SIGTSTP, on_noted_signal, nullptr); }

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

}  // namespace terminal_parts
