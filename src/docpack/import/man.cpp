// Running the manual page formatter: posix_spawn with a fixed argument list and environment, its
// output and errors read together through poll so that neither pipe fills and stalls it.
#include "docpack/import/man.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <vector>

namespace {

// Where the formatters are looked for: the system's own folders, not the caller's PATH.
constexpr const char* program_dirs[] = {"/usr/bin", "/bin", "/usr/local/bin"};

// Gives the full path of the first match in the order of `program_dirs`, or an empty string, which
// the caller takes as not installed.
std::string find_program(const char* name) {
  for (const char* dir : program_dirs) {
    const std::string path = std::string(dir) + "/" + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// A guard against a formatter that never ends, not a measure of how long it should take.
constexpr int timeout_ms = 60000;

// The monotonic clock, so that setting the system's time while a page is formatted neither
// shortens nor lengthens the wait.
long long now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

// `out` serves as a stack: for "_\bX" the "_" goes on, the backspace takes it off, and "X" goes
// on.
std::string without_overstrikes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\b') {
      // Take back the character before, all its bytes.
      while (!out.empty() && (uint8_t(out.back()) & 0xC0) == 0x80) out.pop_back();
      if (!out.empty()) out.pop_back();
      continue;
    }
    if (c == '\x1B' && i + 1 < text.size() && text[i + 1] == '[') {
      size_t k = i + 2;
      while (k < text.size() && ((text[k] >= '0' && text[k] <= '9') || text[k] == ';')) ++k;
      // Only sequences that end in "m" are dropped. Any other is copied as it stands, its ESC
      // included.
      if (k < text.size() && text[k] == 'm') {
        i = k;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

bool format_man_page(const std::string& path, int width, size_t max_bytes, std::string& text,
                     std::string& problem) {
  text.clear();
  const std::string width_text = std::to_string(width);
  std::vector<std::string> args;
  std::string program = find_program("man");
  if (!program.empty()) {
    args = {"man", "-l", "--", path};
  } else if (!(program = find_program("mandoc")).empty()) {
    args = {"mandoc", "-T", "utf8", "-O", "width=" + width_text, "--", path};
  } else {
    problem = "--from man needs man (man-db) or mandoc, and neither is installed";
    return false;
  }
  // With GROFF_NO_SGR groff marks bold and underline by overstrikes instead of colour switches;
  // both are taken out at the end. man gets its width from MANWIDTH, mandoc from its argument.
  const std::vector<std::string> env_strings = {
      "PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "MANWIDTH=" + width_text,
      "MANPAGER=cat",       "PAGER=cat",      "GROFF_NO_SGR=1"};
  // These arrays point into `args` and `env_strings`, which must stay alive and unchanged until
  // the spawn has returned.
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env_strings) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the pipes' own descriptors out of the formatter; the copies that adddup2
  // makes as its 1 and 2 do not inherit the flag.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    problem = "cannot make a pipe for " + args[0];
    return false;
  }
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    problem = "cannot make a pipe for " + args[0];
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  // The write ends must be closed here as soon as the child has its copies: while this process
  // held one, the reads below would never come to the end of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (spawned != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    problem = "cannot run " + program;
    return false;
  }
  std::string errors;
  // An ended pipe gets descriptor -1, which poll skips; the loop is over when both have it.
  std::array<pollfd, 2> fds = {pollfd{out_pipe[0], POLLIN, 0}, pollfd{err_pipe[0], POLLIN, 0}};
  const long long deadline = now_ms() + timeout_ms;
  bool too_long = false, too_slow = false;
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const long long left = deadline - now_ms();
    if (left <= 0) {
      too_slow = true;
      break;
    }
    // An interrupted poll goes round again, and the time left is worked out anew, so signals
    // cannot stretch the deadline.
    if (::poll(fds.data(), fds.size(), int(left)) < 0) continue;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        continue;
      }
      std::string& into = i == 0 ? text : errors;
      // Errors past this size are still read but thrown away, since a full pipe would stall the
      // formatter.
      if (i == 1 && errors.size() > 4096) continue;
      into.append(buffer, size_t(n));
      if (text.size() > max_bytes) too_long = true;
    }
    if (too_long) break;
  }
  for (pollfd& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  // Killed before the wait, which could otherwise last as long as the formatter runs. The wait
  // follows in every case, so that no zombie process is left.
  if (too_long || too_slow) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // These two come before the exit status, which after the kill would only tell of the signal.
  if (too_long) {
    problem = path + ": " + args[0] + " gives more text than any document can hold";
    return false;
  }
  if (too_slow) {
    problem = path + ": " + args[0] + " did not finish within a minute";
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string first = errors.substr(0, errors.find('\n'));
    problem = path + ": " + args[0] + " could not format it" + (first.empty() ? "" : " (" + first + ")");
    return false;
  }
  // Done last, so `max_bytes` was measured on the raw output, overstrikes included.
  text = without_overstrikes(text);
  return true;
}
