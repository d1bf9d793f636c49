// The terminal's signals: fatal ones end the process cleanly (the platform's fatal-signal
// services first: a running child ended, the scratch file removed; then the terminal put back)
// and then take their course; resize, suspend, interrupt and continue are noted for the idle and
// poll paths to act on. Suspending leaves the screen, stops the process for the shell and takes
// the screen back on resuming.

#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal/terminal_parts.h"

namespace terminal_parts {

namespace {

// Every signal whose default ends the process, with or without a core dump, but SIGINT, which is
// Ctrl-Break and noted (and SIGKILL, which cannot be caught). The real-time signals, which end
// the process too, are added at run time (SIGRTMIN is not a constant).
constexpr int fatal_signals[] = {
    SIGTERM,   SIGHUP,  SIGQUIT, SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,  SIGABRT, SIGTRAP, SIGSYS,
    SIGPIPE,   SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Signals that are noted and acted on in the idle and poll paths.
constexpr int noted_signals[] = {SIGWINCH, SIGTSTP, SIGINT, SIGCONT};

// Fatal signals that the program's own faults raise (and abort): a blocked one would not wait,
// the kernel ends the process with it at once. Their handlers are set first.
constexpr int synchronous_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

// Dispositions found at start, by signal number, put back at the end.
struct SavedSignals {
  bool saved = false;
  // The other handlers are set once the first screen is out; until then those signals are
  // blocked (held pending, never lost), and this is the mask to go back to.
  bool deferred = false;
  sigset_t mask_before;
  bool handled[NSIG] = {};
  struct sigaction actions[NSIG];  // last: the start touches only its first entries
};
SavedSignals saved_signals;

bool is_fatal(int sig) {
  for (int f : fatal_signals)
    if (f == sig) return true;
  return sig >= SIGRTMIN && sig <= SIGRTMAX;
}

// Every other signal is blocked while this runs, so that a second one cannot cut it short; the
// process dies of sig at its end.
void on_fatal_signal(int sig) {
  // While a child had the terminal, it may have left the alternate screen on.
  const bool child_had_terminal = terminal.child_running;
  run_fatal_signal_services(sig);
  const std::string& leave =
      terminal.on_alternate_screen || child_had_terminal ? terminal.leave_alternate : terminal.leave_main;
  write_all(leave.data(), leave.size());
  if (terminal.screen.cursor_shape_set) write_all(terminal.caps.se.data(), terminal.caps.se.size());
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &terminal.saved_termios);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  raise(sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);  // delivered here, now with its default action
  _exit(128 + sig);                          // not reached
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
    case SIGTSTP: terminal.suspend_pending = suspend_signalled; break;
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

// Stops the process, or its whole group, as the shell's job control expects; returns once
// continued.
void stop(bool whole_group) {
  struct sigaction dfl {
  }, ours{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  if (whole_group) {
    kill(0, SIGTSTP);  // delivered to this process too before kill returns
  } else {
    raise(SIGTSTP);
  }
  sigaction(SIGTSTP, &ours, nullptr);
}

bool is_synchronous(int sig) {
  for (int f : synchronous_signals)
    if (f == sig) return true;
  return false;
}

// Our handler for sig, the disposition it replaced saved. A signal ignored by whoever started
// us (nohup, a shell's background job) stays ignored: its disposition is put back, and as the
// signal is blocked meanwhile, one that comes in between is dropped as ignored, never handled.
void take_fatal_signal(int sig, const struct sigaction& ours) {
  struct sigaction& found = saved_signals.actions[sig];
  if (sigaction(sig, &ours, &found) != 0) return;
  if (found.sa_handler == SIG_IGN) {
    sigaction(sig, &found, nullptr);
    return;
  }
  saved_signals.handled[sig] = true;
}

struct sigaction fatal_action() {
  struct sigaction a {};
  a.sa_handler = on_fatal_signal;
  sigfillset(&a.sa_mask);
  return a;
}

}  // namespace

// The first screen does not wait for sixty calls: the handlers of the faults are set now, every
// other signal is held blocked, and its handler set by finish_signal_handlers once the first
// screen is out (or before anything else waits). A signal sent in between is delivered then.
void install_signal_handlers() {
  int fds[2];
  if (terminal.wake_read_fd < 0 && pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    terminal.wake_read_fd = fds[0];
    terminal.wake_write_fd = fds[1];
  }
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &saved_signals.mask_before);
  const struct sigaction ours = fatal_action();
  for (int sig : synchronous_signals) take_fatal_signal(sig, ours);
  sigset_t held = all;
  for (int sig : synchronous_signals)
    if (!sigismember(&saved_signals.mask_before, sig)) sigdelset(&held, sig);
  sigprocmask(SIG_SETMASK, &held, nullptr);
  saved_signals.deferred = true;
  saved_signals.saved = true;
}

void finish_signal_handlers() {
  if (!saved_signals.deferred) return;
  saved_signals.deferred = false;
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, nullptr);
  const struct sigaction ours = fatal_action();
  for (int sig = 1; sig < NSIG; ++sig)
    if (is_fatal(sig) && !is_synchronous(sig)) take_fatal_signal(sig, ours);
  for (int sig : noted_signals) {
    set_handler(sig, on_noted_signal, &saved_signals.actions[sig]);
    saved_signals.handled[sig] = true;
  }
  sigprocmask(SIG_SETMASK, &saved_signals.mask_before, nullptr);
}

void restore_signal_handlers() {
  if (!saved_signals.saved) return;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (!saved_signals.handled[sig]) continue;
    sigaction(sig, &saved_signals.actions[sig], nullptr);
    saved_signals.handled[sig] = false;
  }
  // Ended before the first screen: a signal held since takes its own course now.
  if (saved_signals.deferred) {
    saved_signals.deferred = false;
    sigprocmask(SIG_SETMASK, &saved_signals.mask_before, nullptr);
  }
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

void suspend_now(bool whole_group) {
  if (terminal.child_running) return;  // the child and the viewer stop together as one job
  const bool was_shown = terminal.screen_shown, was_overlay = terminal.overlay;
  leave_screen(TCSADRAIN);
  stop(whole_group);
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
