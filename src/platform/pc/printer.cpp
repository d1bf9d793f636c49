// LPT1 on the host: jobs collected from the raw channel and delivered to a file, a device or a
// command; the BIOS printer service, int 17h, that reports whether the printer is ready.
#include "platform/pc/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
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

constexpr int printer_wait_slice_ms = 10;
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

void refuse_job(int err) {
  printer.job_refused = true;
  printer_testing.last_delivery_errno = err;
  printer.job.clear();
}

void start_job() {
  printer.job_open = true;
  printer.job_ending = printer.job_refused = false;
  printer_testing.last_delivery_errno = 0;
  if (printer.target.empty()) return refuse_job(ENODEV);
  if (!is_command_target()) {
    // Non-blocking, so that a device or FIFO that takes nothing holds no one up.
    printer.job_fd =
        open(printer.target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
    if (printer.job_fd < 0) refuse_job(errno);
    return;
  }
  const std::vector<std::string> words = command_words();
  const std::string program = words.empty() ? "" : find_command(words[0]);
  if (program.empty()) return refuse_job(ENOENT);
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return refuse_job(errno);
  ChildIo io;
  io.stdin_fd = pipe_fds[0];
  io.output_path = printer_testing.command_output_path;
  io.own_process_group = true;
  pid_t pid = 0;
  const int err = spawn_program(program, words, io, pid);
  close(pipe_fds[0]);
  if (err != 0) {
    close(pipe_fds[1]);
    return refuse_job(err);
  }
  fcntl(pipe_fds[1], F_SETFL, fcntl(pipe_fds[1], F_GETFL) | O_NONBLOCK);
  printer.job_fd = pipe_fds[1];
  printer.job_pid = pid;
}

// Hands the target what it takes now, without waiting.
void hand_on() {
  while (!printer.job.empty() && printer.job_fd >= 0) {
    const ssize_t w = write_no_sigpipe(printer.job_fd, printer.job.data(), printer.job.size());
    if (w < 0 && errno == EAGAIN) return;
    // A full disk or a command that has closed its input: the rest of the job cannot go.
    if (w <= 0) return refuse_job(w < 0 ? errno : EIO);
    printer.job.erase(0, size_t(w));
  }
}

// Closes the job's target; its command gets its grace to end on its own.
void close_job() {
  if (printer.job_fd >= 0 && close(printer.job_fd) != 0 && printer_testing.last_delivery_errno == 0 &&
      !is_command_target())
    printer_testing.last_delivery_errno = errno;
  printer.job_fd = -1;
  if (printer.job_pid > 0)
    printer.finishing.push_back({printer.job_pid, clock_ms() + printer_grace_ms, false});
  printer.job_pid = 0;
  printer.job.clear();
  printer.job_open = printer.job_ending = false;
  ++printer_testing.jobs_delivered;
}

// Reaps commands that have ended; one past its deadline is sent SIGTERM, then SIGKILL.
void settle_finishing(bool force_now) {
  const uint64_t now = clock_ms();
  for (size_t i = 0; i < printer.finishing.size();) {
    PrinterState::Finishing& f = printer.finishing[i];
    int status = 0;
    const pid_t r = waitpid(f.pid, &status, WNOHANG);
    if (r == f.pid || (r < 0 && errno == ECHILD)) {
      printer.finishing.erase(printer.finishing.begin() + long(i));
      continue;
    }
    if (force_now || now >= f.deadline_ms) {
      // The command's whole group: a shell's children with it.
      kill(-f.pid, f.terminated ? SIGKILL : SIGTERM);
      f.terminated = true;
      f.deadline_ms = now + printer_grace_ms;
    }
    ++i;
  }
}

// Until every finishing command has ended or been ended: two graces at most.
void wait_for_finishing() {
  while (!printer.finishing.empty()) {
    settle_finishing(false);
    if (!printer.finishing.empty()) usleep(1000 * printer_wait_slice_ms);
  }
}

// Waits up to `ms` for the job's target to take more bytes.
void wait_for_target(int ms) {
  struct pollfd p = {printer.job_fd, POLLOUT, 0};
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
      // Jobs print in order: the command of an earlier job ends first (within its grace, then
      // it is ended). Busy while the target is still taking an earlier job.
      if (!printer.job_open) wait_for_finishing();
      r.set_ah(printer.job_open ? printer_busy_status : printer_status());
      break;
    default: break;
  }
}

}  // namespace

void reset_printer() {
  // A job or command of an earlier run (a test's) is ended, not left behind.
  if (printer.job_open) cancel_printer_job();
  for (const PrinterState::Finishing& f : printer.finishing) {
    kill(-f.pid, SIGKILL);
    waitpid(f.pid, nullptr, 0);
  }
  printer = PrinterState{};
  printer_testing = PrinterTesting{};
  set_interrupt_handler(0x17, printer_bios);
  add_idle_service(pump_printer);
  add_end_service(finish_printer);
}

void OpenPrinterChannel() {
  const char* v = std::getenv("DOCVIEW_PRINTER");
  printer.target = v ? v : "";
}

void PrinterOut(std::string_view bytes) {
  if (!printer.job_open || printer.job_ending) {
    // An ended job whose target still held bytes, and bytes with no status asked in between
    // (the print command asks first, and waits while the printer is busy): the rest of the old
    // job is dropped rather than mixed into the new one.
    if (printer.job_open) close_job();
    start_job();
  }
  if (printer.job_refused) return;
  printer.job.append(bytes);
  hand_on();
  while (printer.job.size() > printer_backlog_bytes && !printer.job_refused && !someone_waiting()) {
    wait_for_target(printer_wait_slice_ms);
    hand_on();
  }
}

void end_printer_job() {
  if (!printer.job_open) return;
  printer.job_ending = true;
  pump_printer();
}

void cancel_printer_job() {
  if (!printer.job_open) return;
  printer.job.clear();
  if (printer_testing.last_delivery_errno == 0) printer_testing.last_delivery_errno = ECANCELED;
  close_job();
  settle_finishing(false);
}

void pump_printer() {
  if (printer.job_open) {
    hand_on();
    if (printer.job_ending && (printer.job.empty() || printer.job_refused)) close_job();
  }
  settle_finishing(false);
}

void flush_printer() { end_printer_job(); }

void finish_printer() {
  if (printer.job_open) {
    // A target that is still taking the last job gets a while to take the rest.
    printer.job_ending = true;
    const uint64_t give_up = clock_ms() + printer_exit_drain_ms;
    while (!printer.job.empty() && !printer.job_refused && clock_ms() < give_up) {
      wait_for_target(printer_wait_slice_ms);
      hand_on();
    }
    close_job();
  }
  wait_for_finishing();
}

uint8_t printer_status() {
  if (printer.target.empty()) return printer_offline_status;
  if (is_command_target()) {
    const std::vector<std::string> words = command_words();
    return !words.empty() && !find_command(words[0]).empty() ? printer_ready_status : printer_offline_status;
  }
  return path_writable(printer.target) ? printer_ready_status : printer_offline_status;
}
