// LPT1 on the host: jobs collected from the raw channel and delivered to a file, a device or a
// command; the BIOS printer service, int 17h, that reports whether the printer is ready and
// whether the last job printed.
#include "platform/pc/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/pc/child.h"
#include "platform/pc/dos_host.h"
#include "platform/pc/machine.h"

PrinterState printer;
PrinterTesting printer_testing;

namespace {

using Stage = PrinterState::Stage;

constexpr int printer_wait_slice_ms = 10;
constexpr int printer_end_slice_ms = 2;
constexpr uint32_t printer_exit_drain_ms = 2000;
constexpr uint8_t printer_busy_status = 0x10;  // selected, busy

bool is_command_target() { return !printer.target.empty() && printer.target[0] == '|'; }

std::vector<std::string> command_words() {
  return split_command_tail(std::string_view(printer.target).substr(1));
}

bool is_executable_file(const std::string& path) {
  return is_regular_file(path) && access(path.c_str(), X_OK) == 0;
}

// The command's program as exec would find it along PATH; empty when it is not there.
std::string find_command(const std::string& word) {
  if (word.empty()) return "";
  if (word.find('/') != std::string::npos) return is_executable_file(word) ? word : "";
  const char* path = std::getenv("PATH");
  std::string list = path ? path : "/usr/bin:/bin";
  size_t i = 0;
  while (i <= list.size()) {
    size_t end = list.find(':', i);
    if (end == std::string::npos) end = list.size();
    const std::string dir = end > i ? list.substr(i, end - i) : ".";
    const std::string candidate = dir + "/" + word;
    if (is_executable_file(candidate)) return candidate;
    i = end + 1;
  }
  return "";
}

// A path target is ready when it opens for writing, or, not there yet, when its directory would
// take it.
bool path_writable(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    close(fd);
    return true;
  }
  if (errno != ENOENT) return false;
  const size_t cut = path.find_last_of('/');
  const std::string dir = cut == std::string::npos ? "." : (cut == 0 ? "/" : path.substr(0, cut));
  return is_directory(dir) && access(dir.c_str(), W_OK | X_OK) == 0;
}

uint64_t clock_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

// A command that stops reading must not end the viewer with SIGPIPE: the write fails instead.
ssize_t write_no_sigpipe(int fd, const char* bytes, size_t count) {
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &old);
  ssize_t w;
  do {
    w = write(fd, bytes, count);
  } while (w < 0 && errno == EINTR);
  const int err = errno;
  sigaction(SIGPIPE, &old, nullptr);
  errno = err;
  return w;
}

// ---- Commands that have not taken their job ----------------------------------------------

void mark_unfinished(pid_t group) {
  for (volatile sig_atomic_t& slot : printer.unfinished_groups) {
    if (slot == 0) {
      slot = group;
      return;
    }
  }
}

void clear_unfinished(pid_t group) {
  for (volatile sig_atomic_t& slot : printer.unfinished_groups)
    if (slot == group) slot = 0;
}

// A command that has not taken its whole job is ended: SIGTERM to its group, SIGKILL when its
// grace is over, and its input closed only once it is gone (closed before, it would read the
// end of a cut job as the end of a whole one). Waits for that, a grace at most, unless the
// process cannot die (it is left to be reaped later). The leader is looked at without reaping
// it, so that its pid, its group's number, cannot be taken by another process before the group
// is killed.
void end_command(pid_t pid, int input_fd) {
  kill(-pid, SIGTERM);
  const uint64_t kill_at = clock_ms() + printer_grace_ms;
  const uint64_t give_up = kill_at + printer_exit_drain_ms;
  bool killed = false;
  for (;;) {
    siginfo_t info = {};
    const int r = waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;  // ECHILD: reaped already (SIGCHLD ignored)
    if (info.si_pid == pid) {
      kill(-pid, SIGKILL);  // what it started and left behind goes with it
      waitpid(pid, nullptr, 0);
      break;
    }
    const uint64_t now = clock_ms();
    if (now >= give_up) {
      printer.detached.push_back(pid);  // SIGKILL is pending: it runs no more of its own code
      break;
    }
    if (!killed && now >= kill_at) {
      kill(-pid, SIGKILL);
      killed = true;
    }
    usleep(1000 * printer_end_slice_ms);
  }
  clear_unfinished(pid);
  if (input_fd >= 0) close(input_fd);
}

// Reaps commands that have ended. Never waits.
void settle_commands() {
  for (size_t i = 0; i < printer.detached.size();) {
    const pid_t r = waitpid(printer.detached[i], nullptr, WNOHANG);
    if (r == printer.detached[i] || (r < 0 && errno == ECHILD)) {
      printer.detached.erase(printer.detached.begin() + long(i));
    } else {
      ++i;
    }
  }
}

// ---- The job --------------------------------------------------------------------------

void fail_job(int err) {
  printer.job_failed = true;
  if (printer.job_errno == 0) printer.job_errno = err;
  printer.job.clear();
}

// The job is over; its outcome stays for the next status request.
void finish_job(bool report) {
  printer.stage = Stage::none;
  printer.job_fd = -1;
  printer.job_pid = 0;
  printer.job.clear();
  printer.failure_unreported = report && printer.job_errno != 0;
  ++printer_testing.jobs_delivered;
}

void start_job() {
  printer.stage = Stage::printing;
  printer.job_failed = false;
  printer.job_errno = 0;
  printer.failure_unreported = false;
  if (printer.target.empty()) return fail_job(ENODEV);
  if (!is_command_target()) {
    // Non-blocking, so that a device or FIFO that takes nothing holds no one up.
    printer.job_fd =
        open(printer.target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
    if (printer.job_fd < 0) fail_job(errno);
    return;
  }
  const std::vector<std::string> words = command_words();
  const std::string program = words.empty() ? "" : find_command(words[0]);
  if (program.empty()) return fail_job(ENOENT);
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return fail_job(errno);
  ChildIo io;
  io.stdin_fd = pipe_fds[0];
  io.output_path = printer_testing.command_output_path;
  io.new_session = true;
  pid_t pid = 0;
  const int err = spawn_program(program, words, io, pid);
  close(pipe_fds[0]);
  if (err != 0) {
    close(pipe_fds[1]);
    return fail_job(err);
  }
  fcntl(pipe_fds[1], F_SETFL, fcntl(pipe_fds[1], F_GETFL) | O_NONBLOCK);
  printer.job_fd = pipe_fds[1];
  printer.job_pid = pid;
  mark_unfinished(pid);
}

// Hands the target what it takes now, without waiting.
void hand_on() {
  while (!printer.job.empty() && printer.job_fd >= 0 && !printer.job_failed) {
    const ssize_t w = write_no_sigpipe(printer.job_fd, printer.job.data(), printer.job.size());
    if (w < 0 && errno == EAGAIN) return;
    // A full disk, a target that takes nothing, a command that has closed its input: the rest
    // of the job cannot go.
    if (w <= 0) return fail_job(w < 0 ? errno : EIO);
    printer.job.erase(0, size_t(w));
  }
}

// Every byte written has been read from the command's input.
bool command_took_all() {
  int unread = 0;
  return ioctl(printer.job_fd, FIONREAD, &unread) == 0 && unread == 0;
}

// The command's input has no reader any more: the command ended (or closed it) without taking
// what is left in the pipe.
bool command_left() {
  struct pollfd p = {printer.job_fd, 0, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0;
}

// The job's command, which has not taken it, is ended; the job is over.
void abandon_command_job(bool report) {
  end_command(printer.job_pid, printer.job_fd);
  finish_job(report);
}

// A command that has taken the job runs on by itself.
void detach_command_job() {
  printer.detached.push_back(printer.job_pid);
  finish_job(true);
}

// Takes the current job as far as it goes now: bytes handed on; at its end the file closed, or
// the command's input closed once it has read everything and the command's end noted.
void advance_job() {
  if (printer.stage == Stage::none) return;
  hand_on();
  if (printer.stage == Stage::printing) return;
  if (printer.stage == Stage::ending) {
    if (!printer.job_failed && !printer.job.empty()) return;
    if (!is_command_target() || printer.job_pid <= 0) {
      // A file's last bytes may meet the disk only as it is closed.
      if (printer.job_fd >= 0 && close(printer.job_fd) != 0) fail_job(errno);
      return finish_job(true);
    }
    if (printer.job_failed) return abandon_command_job(true);
    if (!command_took_all()) {
      if (command_left()) {
        fail_job(EPIPE);
        abandon_command_job(true);
      }
      return;
    }
    // The whole job is the command's now.
    close(printer.job_fd);
    printer.job_fd = -1;
    clear_unfinished(printer.job_pid);
    printer.stage = Stage::exiting;
    printer.exit_deadline_ms = clock_ms() + printer_testing.exit_wait_ms;
  }
  // Exiting: a failure known before the command is left to itself is the job's failure.
  int status = 0;
  const pid_t r = waitpid(printer.job_pid, &status, WNOHANG);
  if (r == printer.job_pid) {
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail_job(EIO);
    return finish_job(true);
  }
  if (r < 0 && errno == ECHILD) return finish_job(true);  // reaped elsewhere: its status is unknown
  if (clock_ms() >= printer.exit_deadline_ms) detach_command_job();
}

// Waits up to `ms` for the job's target to move: to take more bytes, read what it holds, or end.
void wait_for_target(int ms) {
  if (printer.stage == Stage::exiting || printer.job_fd < 0) {
    usleep(useconds_t(ms) * 1000);
    return;
  }
  // With bytes waiting, room in the target; without, only a reader gone (POLLERR) ends the wait.
  struct pollfd p = {printer.job_fd, short(printer.job.empty() ? 0 : POLLOUT), 0};
  while (poll(&p, 1, ms) < 0 && errno == EINTR) {
  }
}

bool someone_waiting() {
  if (machine.on_poll) machine.on_poll();
  return !machine.keys.empty() || machine.break_pending;
}

void printer_bios(RegisterRecord& r) {
  if (r.dx != 0) return;  // only LPT1 is fitted
  switch (r.ah()) {
    case 0x00:
      PrinterOut(std::string(1, char(r.al())));
      r.set_ah(printer_status());
      break;
    case 0x01:
    case 0x02:
      // A print command asks first: what an earlier one sent is a job of its own, even when
      // typed-ahead keys left no wait between the two.
      flush_printer();
      // A job still being taken keeps the printer busy; each request waits a moment for it, so
      // that a caller polling the status does not spin.
      if (printer.stage != Stage::none) {
        wait_for_target(printer_wait_slice_ms);
        pump_printer();
      }
      if (printer.stage != Stage::none) {
        r.set_ah(printer_busy_status);
      } else if (printer.failure_unreported) {
        printer.failure_unreported = false;
        r.set_ah(printer_error_status);
      } else {
        r.set_ah(printer_status());
      }
      break;
    default: break;
  }
}

// Every command still there is killed at once and reaped; for a fresh start (tests).
void kill_all_commands() {
  std::vector<pid_t> all = printer.detached;
  if (printer.job_pid > 0) all.push_back(printer.job_pid);
  if (printer.job_fd >= 0) close(printer.job_fd);
  for (const pid_t pid : all) {
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

}  // namespace

void reset_printer() {
  kill_all_commands();
  printer = PrinterState{};
  printer_testing = PrinterTesting{};
  set_interrupt_handler(0x17, printer_bios);
  add_idle_service(pump_printer);
  add_end_service(finish_printer);
  add_fatal_signal_service([](int) { kill_unfinished_print_commands(); });
}

void open_printer_channel() {
  const char* v = std::getenv("DOCVIEW_PRINTER");
  printer.target = v ? v : "";
}

void PrinterOut(std::string_view bytes) {
  if (printer.stage != Stage::printing) {
    // An ended job whose target still held bytes, and bytes with no status asked in between
    // (the print command asks first, and waits while the printer is busy): the rest of the old
    // job is dropped rather than mixed into the new one.
    if (printer.stage != Stage::none) cancel_printer_job();
    start_job();
  }
  if (printer.job_failed) return;
  printer.job.append(bytes);
  hand_on();
  while (printer.job.size() > printer_backlog_bytes && !printer.job_failed && !someone_waiting()) {
    wait_for_target(printer_wait_slice_ms);
    hand_on();
  }
}

void end_printer_job() {
  if (printer.stage != Stage::printing) return;
  printer.stage = Stage::ending;
  pump_printer();
}

void cancel_printer_job() {
  if (printer.stage == Stage::none) return;
  // The reader gave up: nothing about this job is reported.
  if (printer.job_errno == 0) printer.job_errno = ECANCELED;
  printer.job.clear();
  if (printer.stage == Stage::exiting) {
    detach_command_job();
  } else if (printer.job_pid > 0) {
    abandon_command_job(false);
  } else {
    if (printer.job_fd >= 0) close(printer.job_fd);
    finish_job(false);
  }
  printer.failure_unreported = false;
  settle_commands();
}

void pump_printer() {
  advance_job();
  settle_commands();
}

void flush_printer() { end_printer_job(); }

void finish_printer() {
  if (printer.stage == Stage::ending) {
    // A target that is still taking the last job gets a while to take the rest.
    const uint64_t give_up = clock_ms() + printer_exit_drain_ms;
    while (printer.stage == Stage::ending && clock_ms() < give_up) {
      wait_for_target(printer_wait_slice_ms);
      advance_job();
    }
  }
  if (printer.stage == Stage::exiting) {
    detach_command_job();
  } else {
    cancel_printer_job();  // a job the print command did not end, or one not taken in time
  }
}

void kill_unfinished_print_commands() {
  for (const volatile sig_atomic_t& group : printer.unfinished_groups)
    if (group > 0) kill(-pid_t(group), SIGKILL);
}

uint8_t printer_status() {
  if (printer.target.empty()) return printer_offline_status;
  if (is_command_target()) {
    const std::vector<std::string> words = command_words();
    return !words.empty() && !find_command(words[0]).empty() ? printer_ready_status : printer_offline_status;
  }
  return path_writable(printer.target) ? printer_ready_status : printer_offline_status;
}
