// The terminal's signal handling at start: the handlers of the program's own faults are set at
// once, every other signal is held until the first screen is out, and a signal held meanwhile is
// acted on then, as if it had come a moment later. Each case runs in a child process of its own,
// since the handlers end the process that takes the signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_parts.h"

namespace {

using terminal_parts::finish_signal_handlers;
using terminal_parts::install_signal_handlers;
using terminal_parts::restore_signal_handlers;

using Handler = void (*)(int);

Handler handler_of(int sig) {
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  return now.sa_handler;
}

// Whether our handler is set (the sanitizers' run time may have one of its own from the start).
Handler handlers_at_start[NSIG];
bool handled(int sig) { return handler_of(sig) != handlers_at_start[sig]; }
void note_handlers_at_start() {
  for (int sig = 1; sig < NSIG; ++sig) handlers_at_start[sig] = handler_of(sig);
}

bool pending(int sig) {
  sigset_t set;
  sigpending(&set);
  return sigismember(&set, sig) == 1;
}

struct ChildEnd {
  std::string out;  // what the child wrote to its standard output
  int status = 0;
};

// Runs body in a child whose standard output is a pipe and whose screen-leaving bytes are
// "LEFT"; the child exits 0 after body unless a signal ends it, or 1 when a check failed.
template <typename Body>
ChildEnd in_child(Body body) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    // The handler puts the terminal's modes back on standard input: never the test's own.
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    terminal.leave_main = "LEFT";
    terminal.on_alternate_screen = 0;
    _exit(body() ? 0 : 1);
  }
  close(fds[1]);
  ChildEnd end;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) end.out.append(buf, size_t(n));
  close(fds[0]);
  waitpid(pid, &end.status, 0);
  return end;
}

TEST(TerminalSignals, FaultsAreHandledAtOnceAndTheRestOnceTheFirstScreenIsOut) {
  const ChildEnd end = in_child([] {
    note_handlers_at_start();
    install_signal_handlers();
    if (!handled(SIGSEGV) || !handled(SIGABRT) || !handled(SIGBUS)) return false;
    if (handled(SIGTERM) || handled(SIGHUP) || handled(SIGWINCH)) return false;
    finish_signal_handlers();
    if (!handled(SIGTERM) || !handled(SIGHUP) || !handled(SIGWINCH) || !handled(SIGRTMIN + 3)) return false;
    restore_signal_handlers();
    return !handled(SIGSEGV) && !handled(SIGTERM) && !handled(SIGWINCH);
  });
  EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << end.status;
}

// A signal that comes before the first screen is out waits, then ends the program cleanly: the
// terminal put back, then death by that signal.
TEST(TerminalSignals, ASignalBeforeTheFirstScreenWaitsAndIsThenActedOn) {
  for (int sig : {SIGTERM, SIGHUP, SIGUSR1, SIGRTMIN + 1}) {
    const ChildEnd end = in_child([sig] {
      install_signal_handlers();
      raise(sig);
      if (!pending(sig)) return false;
      if (write(STDOUT_FILENO, "ALIVE ", 6) != 6) return false;
      finish_signal_handlers();  // delivered here
      return false;
    });
    EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == sig) << sig << " " << end.status;
    EXPECT_EQ(end.out, "ALIVE LEFT") << sig;
  }
}

// A program ended before its first screen (a message, a failed start) leaves a held signal to
// its default course once everything is put back.
TEST(TerminalSignals, EndingBeforeTheFirstScreenLetsAHeldSignalTakeItsCourse) {
  const ChildEnd end = in_child([] {
    install_signal_handlers();
    raise(SIGTERM);
    restore_signal_handlers();
    return true;
  });
  EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGTERM) << end.status;
  EXPECT_EQ(end.out, "");
}

// nohup and a shell's background jobs start us with signals ignored: they stay ignored, also
// when one comes while it is held.
TEST(TerminalSignals, AnIgnoredSignalStaysIgnoredThroughTheHold) {
  const ChildEnd end = in_child([] {
    signal(SIGHUP, SIG_IGN);
    install_signal_handlers();
    raise(SIGHUP);
    finish_signal_handlers();
    struct sigaction now {};
    sigaction(SIGHUP, nullptr, &now);
    return now.sa_handler == SIG_IGN && !pending(SIGHUP);
  });
  EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << end.status;
}

}  // namespace
