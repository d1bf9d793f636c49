// Finding, reading and writing the two document areas in a viewer executable's file, and the
// all-or-nothing file writing that every docpack output goes through.
#include "docpack/image/image.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "doc/document.h"
#include "doc/embedded_areas.h"
#include "docpack/image/help.h"
#include "docpack/image/page.h"
#include "docpack/source/source.h"
#include "docview_release.h"

namespace {

std::string os_problem(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

std::string directory_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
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

bool find_areas(const std::vector<uint8_t>& image, const std::string& name, AreaPlacement& where,
                std::string& problem) {
  const std::vector<size_t> texts = marker_offsets(image, text_marker());
  const std::vector<size_t> infos = marker_offsets(image, info_marker());
  if (texts.empty() || infos.empty()) {
    problem = name + " holds no document areas (not a docview executable)";
    return false;
  }
  if (texts.size() > 1 || infos.size() > 1) {
    problem = name + " holds more than one set of document area markers";
    return false;
  }
  const size_t object = texts[0] - embedded_text_marker_at;
  if (texts[0] < embedded_text_marker_at || infos[0] != object + embedded_info_marker_at ||
      object + embedded_object_bytes > image.size()) {
    problem = name + ": the document area markers are not where they belong";
    return false;
  }
  where.text_at = object + embedded_text_at;
  where.info_at = object + embedded_info_at;
  return true;
}

DocumentAreas get_areas(const std::vector<uint8_t>& image, const AreaPlacement& where) {
  DocumentAreas areas;
  areas.text.assign(image.begin() + long(where.text_at),
                    image.begin() + long(where.text_at + doc_text_bytes));
  areas.info.assign(image.begin() + long(where.info_at),
                    image.begin() + long(where.info_at + doc_info_bytes));
  return areas;
}

void put_areas(std::vector<uint8_t>& image, const AreaPlacement& where, const DocumentAreas& areas) {
  std::copy_n(areas.text.begin(), doc_text_bytes, image.begin() + long(where.text_at));
  std::copy_n(areas.info.begin(), doc_info_bytes, image.begin() + long(where.info_at));
}

bool pad_area(std::vector<uint8_t>& bytes, size_t area_bytes, uint8_t fill, const std::string& name,
              const std::string& area_name, std::string& problem) {
  if (bytes.size() > area_bytes) {
    problem = name + " is " + std::to_string(bytes.size()) + " bytes, longer than " + area_name + " (" +
              std::to_string(area_bytes) + " bytes)";
    return false;
  }
  bytes.resize(area_bytes, fill);
  return true;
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

bool write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes, bool executable,
                      std::string& problem) {
  if (path == "-") return write_standard_output(bytes, problem);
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

std::string default_viewer_path() {
  const std::string own = own_directory();
  if (own.empty()) return "docview-bare";
  for (const std::string& candidate :
       {own + "/docview-bare", own + "/" + bare_viewer_dir_from_bin + "/docview-bare"})
    if (access(candidate.c_str(), F_OK) == 0)
      return std::filesystem::path(candidate).lexically_normal().string();
  return own + "/docview";
}

std::string default_page_path() {
  const std::string own = own_directory();
  if (!own.empty() && access((own + "/docview.html").c_str(), F_OK) == 0) return own + "/docview.html";
  return directory_of(default_viewer_path()) + "/docview.html";
}

namespace {

// The title field of DocInfo: a length byte and at most 30 characters.
std::string title_of(const DocumentAreas& areas) {
  const size_t length = std::min<size_t>(areas.info[title_at], 30);
  return std::string(areas.info.begin() + long(title_at + 1),
                     areas.info.begin() + long(title_at + 1 + length));
}

// Puts the areas (and `help`, unless null) into a viewer's image: an executable's bytes, or the
// module of a page.
bool put_into_image(std::vector<uint8_t>& image, const std::string& viewer_path, const std::string& out_path,
                    const DocumentAreas& areas, const std::vector<uint8_t>* help, std::string& problem) {
  AreaPlacement where;
  if (!find_areas(image, viewer_path, where, problem)) return false;
  bool has_help = false;
  size_t help_at = 0;
  if (!find_help_area(image, viewer_path, has_help, help_at, problem)) return false;
  if (help && !has_help && !help->empty()) {
    problem = viewer_path + " has no help area to carry a help text (use --no-help-file)";
    return false;
  }
  if (help && help->size() > help_text_max_bytes) {
    problem = "the help text is longer than the help area; " + out_path + " is not written";
    return false;
  }
  put_areas(image, where, areas);
  if (help && has_help) {
    const std::vector<uint8_t> area = encode_help_area(*help);
    std::copy(area.begin(), area.end(), image.begin() + long(help_at));
  }
  // A document or help text that itself holds a marker would make the copy's areas impossible
  // to find again.
  AreaPlacement check;
  bool help_again = false;
  size_t help_again_at = 0;
  if (!find_areas(image, out_path, check, problem) || check.text_at != where.text_at ||
      !find_help_area(image, out_path, help_again, help_again_at, problem) || help_again != has_help ||
      (has_help && help_again_at != help_at)) {
    problem = "the document or the help text holds an area marker; " + out_path + " is not written";
    return false;
  }
  return true;
}

// Writes the copy; `help` null leaves the help area as the viewer's. A viewer page gives a page
// whose module carries the areas and whose title is the document's.
bool write_viewer(const std::string& viewer_path, const std::string& out_path, const DocumentAreas& areas,
                  const std::vector<uint8_t>* help, std::string& problem) {
  std::vector<uint8_t> image;
  if (!read_whole_file(viewer_path, viewer_limit, image, problem)) return false;
  if (is_viewer_page(image)) {
    std::vector<uint8_t> module;
    if (!page_module(image, viewer_path, module, problem)) return false;
    if (!put_into_image(module, viewer_path, out_path, areas, help, problem)) return false;
    return write_whole_file(out_path, page_with_module(image, module, title_of(areas)), false, problem);
  }
  if (!put_into_image(image, viewer_path, out_path, areas, help, problem)) return false;
  return write_whole_file(out_path, image, true, problem);
}

}  // namespace

bool write_viewer_with_areas(const std::string& viewer_path, const std::string& out_path,
                             const DocumentAreas& areas, std::string& problem) {
  return write_viewer(viewer_path, out_path, areas, nullptr, problem);
}

bool write_viewer_with_areas_and_help(const std::string& viewer_path, const std::string& out_path,
                                      const DocumentAreas& areas, const std::vector<uint8_t>& help,
                                      std::string& problem) {
  return write_viewer(viewer_path, out_path, areas, &help, problem);
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool read_viewer_areas(const std::string& viewer_path, DocumentAreas& areas, std::string& problem) {
  ViewerHelp help;
  return read_viewer_areas_and_help(viewer_path, areas, help, problem);
}

bool read_viewer_areas_and_help(const std::string& viewer_path, DocumentAreas& areas, ViewerHelp& help,
                                std::string& problem) {
  std::vector<uint8_t> image;
  AreaPlacement where;
  if (!read_whole_file(viewer_path, viewer_limit, image, problem)) return false;
  if (is_viewer_page(image)) {
    std::vector<uint8_t> module;
    if (!page_module(image, viewer_path, module, problem)) return false;
    image.swap(module);
  }
  if (!find_areas(image, viewer_path, where, problem)) return false;
  areas = get_areas(image, where);
  help = ViewerHelp{};
  size_t help_at = 0;
  if (!find_help_area(image, viewer_path, help.has_area, help_at, problem)) return false;
  if (help.has_area) {
    const std::vector<uint8_t> area(image.begin() + long(help_at),
                                    image.begin() + long(help_at + help_area_bytes));
    if (!decode_help_area(area, help.text, problem)) {
      problem = viewer_path + ": " + problem;
      return false;
    }
  }
  return true;
}
