// LPT1 on the host: jobs collected from the raw channel and delivered to a file, a device or a
// command; the BIOS printer service, int 17h, that reports whether the printer is ready.
#include "platform/pc/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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

bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += size_t(w);
  }
  return true;
}

int deliver_to_path(const std::string& job) {
  const int fd = open(printer.target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  const int err = write_all(fd, job) ? 0 : errno;
  if (close(fd) != 0 && err == 0) return errno;
  return err;
}

int deliver_to_command(const std::string& job) {
  const std::vector<std::string> words = command_words();
  const std::string program = words.empty() ? "" : find_command(words[0]);
  if (program.empty()) return ENOENT;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return errno;
  pid_t pid = 0;
  ChildIo io;
  io.stdin_fd = pipe_fds[0];
  io.output_path = printer_testing.command_output_path;
  HeldSignals held;
  hold_signals_for_child(held, false);
  const int err = spawn_program(program, words, io, pid);
  close(pipe_fds[0]);
  if (err != 0) {
    close(pipe_fds[1]);
    release_signals_after_child(held);
    return err;
  }
  // A command that stops reading early must not end the viewer with SIGPIPE.
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &old);
  const int write_err = write_all(pipe_fds[1], job) ? 0 : errno;
  close(pipe_fds[1]);
  sigaction(SIGPIPE, &old, nullptr);
  wait_program(pid);
  release_signals_after_child(held);
  return write_err;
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
      r.set_ah(printer_status());
      break;
    default: break;
  }
}

}  // namespace

void reset_printer() {
  printer = PrinterState{};
  printer_testing = PrinterTesting{};
  set_interrupt_handler(0x17, printer_bios);
  // A print command's bytes reach the printer as one job: when the program next waits for a
  // key, and the last job when it ends.
  add_idle_service(flush_printer);
  add_end_service(flush_printer);
}

void OpenPrinterChannel() {
  const char* v = std::getenv("DOCVIEW_PRINTER");
  printer.target = v ? v : "";
}

void PrinterOut(std::string_view bytes) { printer.job.append(bytes); }

void flush_printer() {
  if (printer.job.empty()) return;
  // The job leaves the queue before it is delivered, so a delivery that ends the program
  // cannot send it twice.
  std::string job;
  job.swap(printer.job);
  if (printer.target.empty()) {
    printer_testing.last_delivery_errno = ENODEV;
    return;
  }
  printer_testing.last_delivery_errno = is_command_target() ? deliver_to_command(job) : deliver_to_path(job);
  ++printer_testing.jobs_delivered;
}

uint8_t printer_status() {
  if (printer.target.empty()) return printer_offline_status;
  if (is_command_target()) {
    const std::vector<std::string> words = command_words();
    return !words.empty() && !find_command(words[0]).empty() ? printer_ready_status : printer_offline_status;
  }
  return path_writable(printer.target) ? printer_ready_status : printer_offline_status;
}
