// Reading and writing whole files, finding markers in their bytes, and docpack's own directory.
#include "docpack/files/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "docpack/encode/encode.h"
#include "docview_release.h"

namespace {

std::string os_problem(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

std::string base_name_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t current_umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

std::string directory_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::vector<size_t> marker_offsets(const std::vector<uint8_t>& image, const AreaMarker& marker) {
  std::vector<size_t> found;
  auto from = image.begin();
  while (true) {
    auto hit = std::search(from, image.end(), marker.begin(), marker.end());
    if (hit == image.end()) break;
    found.push_back(size_t(hit - image.begin()));
    from = hit + 1;
  }
  return found;
}

namespace {

// What a path names that is no regular file, as a problem says it.
const char* kind_of_file(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// A regular file within the limit, or the problem that refuses it.
bool readable_file(const std::string& path, const struct stat& info, const FileLimit& limit,
                   std::string& problem) {
  if (!S_ISREG(info.st_mode)) {
    problem = path + " is " + kind_of_file(info.st_mode) + ", not a file that docpack reads";
    return false;
  }
  if (uint64_t(info.st_size) > limit.max_bytes) {
    problem = path + " is " + with_commas(size_t(info.st_size)) + " bytes, " + limit.longer_than + " (" +
              with_commas(limit.max_bytes) + " bytes)";
    return false;
  }
  return true;
}

}  // namespace

bool read_whole_file(const std::string& path, const FileLimit& limit, std::vector<uint8_t>& bytes,
                     std::string& problem) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    problem = os_problem("cannot open", path);
    return false;
  }
  if (!readable_file(path, info, limit, problem)) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    problem = os_problem("cannot open", path);
    return false;
  }
  if (fstat(fd, &info) != 0) {
    problem = os_problem("cannot read", path);
    close(fd);
    return false;
  }
  if (!readable_file(path, info, limit, problem)) {
    close(fd);
    return false;
  }
  bytes.clear();
  bytes.reserve(size_t(info.st_size));
  uint8_t buffer[65536];
  while (true) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      problem = os_problem("cannot read", path);
      close(fd);
      return false;
    }
    if (bytes.size() + size_t(n) > limit.max_bytes) {
      problem = path + " grew while it was read to more than " + with_commas(limit.max_bytes) + " bytes, " +
                limit.longer_than;
      close(fd);
      return false;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  close(fd);
  return true;
}

bool read_standard_input(const FileLimit& limit, std::vector<uint8_t>& bytes, std::string& problem) {
  if (isatty(STDIN_FILENO)) {
    problem = "standard input is a terminal: give the document through a pipe or a redirection";
    return false;
  }
  bytes.clear();
  uint8_t buffer[65536];
  while (true) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      problem = os_problem("cannot read", "standard input");
      return false;
    }
    if (bytes.size() + size_t(n) > limit.max_bytes) {
      problem =
          "standard input holds more than " + with_commas(limit.max_bytes) + " bytes, " + limit.longer_than;
      return false;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return true;
}

// "-o -": the bytes go to standard output, for a pipe or a redirection; a program or a page is
// never poured onto a terminal.
static bool write_standard_output(const std::vector<uint8_t>& bytes, std::string& problem) {
  if (isatty(STDOUT_FILENO)) {
    problem = "standard output is a terminal: redirect it, or give a file name to -o";
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      problem = os_problem("cannot write", "standard output");
      return false;
    }
    done += size_t(n);
  }
  return true;
}

namespace {

// The temporary file that a write has made and not yet renamed into place or removed, kept
// where the signal handlers can reach it without allocating. Changed only while the signals
// that remove it are held, so that a handler never sees it half written.
char pending_temp[PATH_MAX + 64];
volatile sig_atomic_t pending_temp_set = 0;

constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_pending_temp_and_end(int sig) {
  if (pending_temp_set) unlink(pending_temp);
  // The signal's own end: its default action, once this handler returns and unblocks it.
  signal(sig, SIG_DFL);
  raise(sig);
}

// Handlers for the signals that end docpack from outside, except one that docpack was started
// to ignore (nohup's SIGHUP): that one stays ignored.
void install_cleanup_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : cleanup_signals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = remove_pending_temp_and_end;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
  }
}

// The cleanup signals held back for the life of the record.
struct SignalsHeld {
  sigset_t before{};
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : cleanup_signals) sigaddset(&held, sig);
    sigprocmask(SIG_BLOCK, &held, &before);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// Owns the pending temporary file from its creation: renamed into place by `commit`, else
// removed when the record ends, whatever ends it (a failure, or an exception on its way to
// main).
struct PendingTemp {
  int fd = -1;

  // Creates the file from `pattern` (ending in XXXXXX); false with errno set.
  bool create(const std::string& pattern) {
    if (pattern.size() >= sizeof pending_temp) {
      errno = ENAMETOOLONG;
      return false;
    }
    install_cleanup_handlers();
    const SignalsHeld held;
    std::memcpy(pending_temp, pattern.c_str(), pattern.size() + 1);
    fd = mkstemp(pending_temp);
    pending_temp_set = fd >= 0;
    return fd >= 0;
  }
  // Closes the file and renames it to `target`; false with errno set (the file is then gone).
  bool commit(const std::string& target) {
    const int closed = close(fd);
    fd = -1;
    int error = errno;
    const SignalsHeld held;
    bool ok = closed == 0;
    if (ok && rename(pending_temp, target.c_str()) != 0) {
      ok = false;
      error = errno;
    }
    if (!ok) unlink(pending_temp);
    pending_temp_set = 0;
    errno = error;
    return ok;
  }
  ~PendingTemp() {
    if (!pending_temp_set) return;
    const int error = errno;
    if (fd >= 0) close(fd);
    const SignalsHeld held;
    unlink(pending_temp);
    pending_temp_set = 0;
    errno = error;
  }
};

}  // namespace

FileWriteTesting& file_write_testing() {
  static FileWriteTesting testing;
  return testing;
}

void reset_file_write_testing() { file_write_testing() = FileWriteTesting{}; }

// A character device named as the output (/dev/null, a terminal's /dev/tty) is written as it
// stands: a temporary file renamed over it would put a plain file in the device's place, and
// for a process that may write in /dev, over the system's /dev/null.
static bool write_device(const std::string& path, const std::vector<uint8_t>& bytes, std::string& problem) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    problem = os_problem("cannot open", path);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      problem = os_problem("cannot write", path);
      close(fd);
      return false;
    }
    done += size_t(n);
  }
  if (close(fd) != 0) {
    problem = os_problem("cannot write", path);
    return false;
  }
  return true;
}

bool write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes, bool executable,
                      std::string& problem) {
  if (path == "-") return write_standard_output(bytes, problem);
  // Only a regular file (or a name not yet there) is replaced; a device is written in place, and
  // anything else (a directory, a FIFO that would wait for a reader, a socket) is refused.
  if (struct stat info{}; stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    if (S_ISCHR(info.st_mode)) return write_device(path, bytes, problem);
    problem = path + " is " + kind_of_file(info.st_mode) + ", not a file that docpack writes";
    return false;
  }
  PendingTemp temp;
  if (!temp.create(directory_of(path) + "/." + base_name_of(path) + ".docpack-XXXXXX")) {
    problem = os_problem("cannot create a temporary file for", path);
    return false;
  }
  auto fail = [&](const std::string& what) {
    problem = os_problem(what, path);
    return false;  // the temporary goes with `temp`
  };
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(temp.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write");
    }
    done += size_t(n);
  }
  const mode_t mode = (executable ? 0777 : 0666) & ~current_umask();
  if (fchmod(temp.fd, mode) != 0) return fail("cannot set the mode of");
  if (fsync(temp.fd) != 0) return fail("cannot write");
  if (file_write_testing().stop_mid_write) raise(SIGSTOP);
  if (!temp.commit(path)) return fail("cannot write");
  return true;
}

std::string own_directory() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  self[n] = '\0';
  return directory_of(self);
}

std::string installed_part_path(const std::string& name) {
  const std::string own = own_directory();
  if (own.empty()) return "";
  for (const std::string& candidate : {own + "/" + name, own + "/" + bare_viewer_dir_from_bin + "/" + name})
    if (access(candidate.c_str(), F_OK) == 0)
      return std::filesystem::path(candidate).lexically_normal().string();
  return "";
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
