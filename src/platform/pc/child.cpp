// Child programs: DOS's load and execute on the host, RunChild, the exchange of the program's
// interrupt vectors, and splitting a command tail into arguments.
//
// A child that has the terminal runs in a process group of its own, with the terminal's
// foreground while the viewer's group holds it, as a job-control shell runs a job: the keyboard's
// signals reach its group, a Ctrl-Z that stops it stops the viewer's job too, and when the viewer
// is killed the child's whole group is ended with it and the foreground comes back, so that
// nothing of the child keeps the terminal.
#include "platform/pc/child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/pc/dos.h"
#include "platform/pc/dos_host.h"
#include "platform/pc/machine.h"
#include "platform/pc/memory_layout.h"

// Runs a host program in place of a DOS child and waits for it to end. RunChild passes a shortened
// name and tail to load_and_execute, which does every check first, then fills the memory, holds
// the signals, spawns, waits and puts the signals back. Its DOS error code ends up in
// dos.DosErrorCode. ExchangeVectors stands apart from that path: it swaps interrupt vectors with
// the set kept in dos and is not called by RunChild.
extern char** environ;

namespace {

constexpr long fatal_wait_slice_ns = 10'000'000;

// The child that has the terminal, for the fatal-signal handler: its pid, which is also its
// process group, 0 while none runs; and whether its group holds the terminal's foreground.
struct RunningChild {
  volatile sig_atomic_t pid = 0;
  volatile sig_atomic_t foreground = 0;
};
RunningChild running_child;

// The C library lets a child take the terminal's foreground before its program starts.
#if defined(__GLIBC__)
#if __GLIBC_PREREQ(2, 35)
#define DOCVIEW_SPAWN_TAKES_TERMINAL 1
#endif
#endif
#ifdef DOCVIEW_SPAWN_TAKES_TERMINAL
constexpr bool child_can_take_terminal = true;
#else
constexpr bool child_can_take_terminal = false;
#endif

// Async-signal-safe. The terminal's foreground to the group; SIGTTOU, which tcsetpgrp raises in
// a background group, is held off meanwhile.
void hand_foreground(pid_t group) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetpgrp(STDIN_FILENO, group);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}
void take_foreground() { hand_foreground(getpgrp()); }

// The viewer's group holds the terminal's foreground, and the child can be handed it.
bool child_gets_foreground() {
  if (!child_can_take_terminal || !isatty(STDIN_FILENO)) return false;
  const pid_t group = tcgetpgrp(STDIN_FILENO);
  return group > 0 && group == getpgrp();
}

// Waits for the child that has the terminal to end. A Ctrl-Z stops the child's group alone:
// the viewer then takes the foreground back and stops its own group, so that the shell sees the
// job stop as it would if the two shared a group, and once continued hands the foreground back
// and continues the child. A child stopped by SIGSTOP is left to whoever stopped it.
void wait_terminal_child(pid_t pid, bool foreground) {
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, foreground ? WUNTRACED : 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (!WIFSTOPPED(status)) return;
    const int stop = WSTOPSIG(status);
    if (stop != SIGTSTP && stop != SIGTTIN && stop != SIGTTOU) continue;
    take_foreground();
    kill(0, SIGTSTP);  // at its default while a child runs; returns once the job is continued
    hand_foreground(pid);
    kill(-pid, SIGCONT);
  }
}

// Paragraphs free above the program's block, less the arena header a child's block needs.
uint32_t paragraphs_free_above_block() {
  // The header's word at offset 3 is the block's size in paragraphs, so adding it to the PSP
  // segment gives the segment just past the block. With a PSP at 1000h, a size of 2000h and a top
  // of A000h, 6FFFh paragraphs are free. The comparison below keeps the unsigned subtraction from
  // wrapping when the block reaches the top.
  const uint32_t size = peek_word(linear_address(arena_header_segment, 3));
  const uint32_t end = psp_segment + size;
  return end + 1 < memory_top_segment ? memory_top_segment - end - 1 : 0;
}

void fill_released_memory() {
  const uint32_t size = peek_word(linear_address(arena_header_segment, 3));
  // Paragraphs are 16 bytes, hence the factor; a block that reaches the top of memory leaves
  // nothing to fill.
  const uint32_t from = linear_address(psp_segment, 0) + size * 16;
  const uint32_t to = linear_address(memory_top_segment, 0);
  if (from < to) std::memset(memory_at(from), child_fill_byte, to - from);
}

// The program as the loader finds it, or the DOS error that stops it.
uint16_t find_program(std::string_view program, std::string& host) {
  if (program.empty()) return dos_error::file_not_found;
  host = lookup_dos_name(program);
  if (host.empty()) return dos_error::path_not_found;  // a drive that is not mounted
  struct stat st;
  if (stat(host.c_str(), &st) != 0)
    return errno == ENOENT ? not_found_code(host) : dos_error_from_errno(errno);
  // stat follows symbolic links, so a link to a regular file passes, while a directory or device
  // is refused here before any memory is touched.
  if (!S_ISREG(st.st_mode)) return dos_error::access_denied;
  return dos_error::none;
}

}  // namespace

// Quotes only switch blank-splitting off and on, so they may stand inside a word: the tail a "b
// c"d "" gives the three arguments a, b cd and an empty one. An unclosed quote runs to the end of
// the tail, and its argument is still kept.
std::vector<std::string> split_command_tail(std::string_view tail) {
  std::vector<std::string> args;
  std::string cur;
  bool in_arg = false, quoted = false;
  for (char c : tail) {
    if (c == '"') {
      quoted = !quoted;
      in_arg = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      if (in_arg) args.push_back(cur);
      cur.clear();
      in_arg = false;
    } else {
      cur += c;
      in_arg = true;
    }
  }
  if (in_arg) args.push_back(cur);
  return args;
}

int spawn_program(const std::string& path, const std::vector<std::string>& argv, const ChildIo& io,
                  pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  if (io.stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, io.stdin_fd, 0);
  if (!io.output_path.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, io.output_path.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0666);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  // The child starts as from a shell: every signal at its default, none blocked, although the
  // viewer ignores some of them while it waits.
  sigset_t all, none;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (io.new_session) {
    flags |= POSIX_SPAWN_SETSID;  // a session leader cannot also be moved into a group
  } else if (io.own_process_group || io.take_terminal) {
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  // The child takes the foreground itself, in its new group and before the program starts, so
  // that the program never reads the terminal from the background (it runs that step with every
  // signal blocked, SIGTTOU too).
#ifdef DOCVIEW_SPAWN_TAKES_TERMINAL
  if (io.take_terminal) posix_spawn_file_actions_addtcsetpgrp_np(&actions, STDIN_FILENO);
#endif
  posix_spawnattr_setflags(&attr, flags);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const int err = posix_spawn(&pid, path.c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return err;
}

void wait_program(pid_t pid) {
  int status = 0;
  // A signal caught during the wait interrupts waitpid without the child having ended, so only
  // that case tries again.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

void hold_signals_for_child(HeldSignals& held, bool ignore_keyboard) {
  struct sigaction dfl = {}, ignore = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // If SIGCHLD were left ignored, the system would discard the child's status itself and waitpid
  // would fail instead of delivering it.
  sigaction(SIGCHLD, &dfl, &held.child);
  held.keyboard = ignore_keyboard;
  if (ignore_keyboard) {
    sigaction(SIGINT, &ignore, &held.interrupt);
    sigaction(SIGQUIT, &ignore, &held.quit);
  }
}

// Puts back only what hold_signals_for_child changed; held.keyboard tells whether the two keyboard
// signals were among them.
void release_signals_after_child(const HeldSignals& held) {
  sigaction(SIGCHLD, &held.child, nullptr);
  if (held.keyboard) {
    sigaction(SIGINT, &held.interrupt, nullptr);
    sigaction(SIGQUIT, &held.quit, nullptr);
  }
}

uint16_t load_and_execute(std::string_view program, std::string_view tail) {
  if (machine.on_program_refused) {
    machine.on_program_refused(program);
    return dos_error::file_not_found;
  }
  std::string host;
  if (const uint16_t e = find_program(program, host); e != dos_error::none) return e;
  if (dos_testing.child_memory_need_paragraphs > paragraphs_free_above_block())
    return dos_error::insufficient_memory;

  std::vector<std::string> argv{std::string(program)};
  for (std::string& a : split_command_tail(tail)) argv.push_back(std::move(a));

  fill_released_memory();
  if (machine.on_child_start) machine.on_child_start();
  HeldSignals held;
  hold_signals_for_child(held, true);
  ChildIo io;
  io.own_process_group = true;
  io.take_terminal = child_gets_foreground();
  // No signal comes between the start and the record that lets its handler end the child.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  pid_t pid = 0;
  const int err = spawn_program(host, argv, io, pid);
  if (err == 0) {
    running_child.foreground = io.take_terminal;
    running_child.pid = pid;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (err == 0) {
    ++dos_testing.children_run;
    wait_terminal_child(pid, io.take_terminal);
    if (io.take_terminal) take_foreground();
    running_child.pid = 0;
    running_child.foreground = 0;
  }
  release_signals_after_child(held);
  if (machine.on_child_end) machine.on_child_end();
  if (err == 0) return dos_error::none;
  if (err == ENOENT) return dos_error::file_not_found;
  return dos_error_from_errno(err);
}

void RunChild(std::string_view program, std::string_view tail) {
  // The host takes a path of any length; a tail is what DOS hands a child, and cut it would
  // pass other arguments.
  if (tail.size() > command_tail_max_chars) {
    dos.DosErrorCode = dos_error::invalid_data;
    return;
  }
  dos.DosErrorCode = load_and_execute(program, tail);
}

void end_child_on_fatal_signal(int sig) {
  const pid_t pid = running_child.pid;
  if (pid <= 0) return;
  const int saved_errno = errno;
  // The whole group: a script's own children with it. A stopped child acts once continued.
  kill(-pid, sig == SIGHUP ? SIGHUP : SIGTERM);
  kill(-pid, SIGCONT);
  bool ended = false;
  for (int waited_ms = 0; !ended && waited_ms < child_grace_ms;
       waited_ms += int(fatal_wait_slice_ns / 1'000'000)) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    ended = r == pid || (r < 0 && errno == ECHILD);
    if (!ended) {
      const timespec slice{0, fatal_wait_slice_ns};
      nanosleep(&slice, nullptr);
    }
  }
  // What is left of the group, the child or what it started, does not outlive the viewer.
  kill(-pid, SIGKILL);
  if (!ended) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (running_child.foreground) take_foreground();
  running_child.pid = 0;
  running_child.foreground = 0;
  errno = saved_errno;
}

// The swap is its own inverse: a second call restores the first state if nothing changed in
// between. A vector's entry lies at four times its number, offset word first and segment word
// second, so vector 21h is at 84h.
void ExchangeVectors() {
  for (size_t i = 0; i < exchanged_vector_count; ++i) {
    const uint32_t at = linear_address(0, uint16_t(exchanged_vectors[i] * 4));
    const uint32_t current = far_pointer(peek_word(at + 2), peek_word(at));
    const uint32_t saved = dos.saved_vectors[i];
    poke_word(at, uint16_t(saved));
    poke_word(at + 2, uint16_t(saved >> 16));
    dos.saved_vectors[i] = current;
  }
}
