// DOS names on the host: drives and their mounts, drive paths mapped onto host directories,
// look-ups that ignore case, the environment, path search, full file names, find-first, the
// current drive and directory, and free disk space.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "platform/pc/dos.h"
#include "platform/pc/dos_host.h"

namespace {

constexpr int drive_c = 2;
constexpr size_t env_name_max = 31;
// DOS reports free space in at most 65,535 clusters of at most 64 sectors of 512 bytes.
constexpr uint32_t max_clusters = 0xFFFF;
constexpr uint32_t max_cluster_bytes = 32768;

bool is_separator(char c) { return c == '\\' || c == '/'; }
bool has_wildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

std::vector<std::string> split_parts(std::string_view s) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (is_separator(c)) {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

std::string join_host(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool path_exists(const std::string& host) {
  struct stat st;
  return lstat(host.c_str(), &st) == 0;
}

// One directory entry against a name: true when it is the name as spelt; else `best` keeps the
// smallest entry equal to the name ignoring case, so that the answer does not depend on the
// directory's order.
bool consider_entry(std::string_view n, std::string_view name, std::string& best) {
  // Most entries differ in length: look at those first, without making a string of each.
  if (n.size() != name.size() || n == "." || n == "..") return false;
  if (n == name) {
    best = n;
    return true;
  }
  if (ascii_iequal(n, name) && (best.empty() || n < best)) best = n;
  return false;
}

// A large directory (/usr/bin holds thousands of entries) is not read whole: the name's case
// forms are asked for one by one instead, when there are few enough of them. The answer is the
// same: every entry equal to the name ignoring case is one of those forms.
constexpr off_t large_directory_bytes = 16384;
constexpr int most_case_form_letters = 8;  // 256 forms

// The entries of the open directory that equal name ignoring case, found by its case forms;
// false when the directory is small or the name has too many letters, and it is to be read.
bool entries_by_case_forms(int fd, const struct stat& dir, std::string_view name,
                           std::vector<std::string>& found) {
  if (dir.st_size < large_directory_bytes) return false;
  std::vector<size_t> letters;
  for (size_t i = 0; i < name.size(); ++i)
    if ((name[i] >= 'A' && name[i] <= 'Z') || (name[i] >= 'a' && name[i] <= 'z')) letters.push_back(i);
  if (letters.size() > size_t(most_case_form_letters)) return false;
  std::string form(name);
  for (uint32_t mask = 0; mask < (1u << letters.size()); ++mask) {
    for (size_t k = 0; k < letters.size(); ++k) {
      const char c = name[letters[k]];
      const char upper = char(c & ~0x20), lower = char(c | 0x20);
      form[letters[k]] = (mask >> k & 1) ? lower : upper;
    }
    struct stat st;
    if (fstatat(fd, form.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) found.push_back(form);
  }
  return true;
}

// The entry for name in the open directory (fd, consumed).
std::string entry_in_directory(int fd, std::string_view name) {
  struct stat st;
  ++dos_testing.directories_read;
  std::string best;
  std::vector<std::string> forms;
  if (fstat(fd, &st) == 0 && entries_by_case_forms(fd, st, name, forms)) {
    close(fd);
    for (const std::string& n : forms)
      if (consider_entry(n, name, best)) break;
    return best;
  }
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return "";
  }
  while (const dirent* e = readdir(d))
    if (consider_entry(e->d_name, name, best)) break;
  closedir(d);
  return best;
}

// The entry of dir whose name equals name, as spelt or else ignoring case. Empty when none.
std::string entry_ignoring_case(const std::string& dir, const std::string& name) {
  const int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return "";
  return entry_in_directory(fd, name);
}

// Directories of a search, by device and inode, so that each is read once however often and
// under whatever names (a link such as /bin to /usr/bin) the list gives it.
struct DirectoriesSeen {
  std::vector<std::pair<dev_t, ino_t>> ids;
  bool first_time(const struct stat& st) {
    const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return false;
    ids.push_back(id);
    return true;
  }
};

enum class DirectoryLook { found, not_there, unreadable };

// Looks for name in a host directory that opens as spelt, with one read of it: the entry as
// spelt, else ignoring case. `found` is the host path of a regular file.
DirectoryLook look_in_host_directory(const std::string& dir, std::string_view name, DirectoriesSeen& seen,
                                     std::string& found) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DirectoryLook::unreadable;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return DirectoryLook::unreadable;
  }
  if (!seen.first_time(st)) {
    close(fd);
    return DirectoryLook::not_there;
  }
  const std::string entry = entry_in_directory(fd, name);
  if (entry.empty()) return DirectoryLook::not_there;
  const std::string candidate = join_host(dir, entry);
  if (!is_regular_file(candidate)) return DirectoryLook::not_there;
  found = candidate;
  return DirectoryLook::found;
}

// Each part below root that does not exist as spelt, matched ignoring case. A part that no
// entry matches ends the matching; it and the rest stay as given.
std::string match_parts(std::string root, const std::vector<std::string>& parts) {
  std::string path = root;
  bool matching = true;
  for (const std::string& p : parts) {
    std::string next = path.empty() ? p : join_host(path, p);
    if (matching && p != "." && p != ".." && !path_exists(next)) {
      const std::string found = entry_ignoring_case(path, p);
      if (found.empty()) {
        matching = false;
      } else {
        next = path.empty() ? found : join_host(path, found);
      }
    }
    path = next;
  }
  return path;
}

// "X:" then a separator or the end: a drive path in a directory list.
bool drive_piece_at(std::string_view list, size_t i) {
  if (i + 1 >= list.size()) return false;
  const char c = list[i];
  if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) || list[i + 1] != ':') return false;
  return i + 2 == list.size() || list[i + 2] == '\\' || list[i + 2] == ';';
}

std::vector<std::string> split_directory_list(std::string_view list) {
  std::vector<std::string> pieces;
  size_t i = 0;
  while (i <= list.size()) {
    size_t end;
    if (drive_piece_at(list, i)) {
      end = list.find(';', i);  // a drive path holds ":" itself, so only ";" ends it
      const size_t colon = list.find(':', i + 2);
      if (colon != std::string_view::npos && (end == std::string_view::npos || colon < end)) end = colon;
    } else {
      end = list.find_first_of(":;", i);
    }
    if (end == std::string_view::npos) end = list.size();
    if (end > i) pieces.emplace_back(list.substr(i, end - i));
    i = end + 1;
  }
  return pieces;
}

// The candidate for name in a directory of the list, in the directory's own form.
std::string in_directory(const std::string& dir, std::string_view name) {
  if (drive_of_name(dir) >= 0) {
    const char last = dir.back();
    return dir + ((last == ':' || last == '\\') ? "" : "\\") + std::string(name);
  }
  return join_host(dir, std::string(name));
}

// The candidate found as a regular file, its parts spelt as on disk where the given spelling
// does not exist; empty when it is no regular file.
std::string found_file(const std::string& candidate) {
  const std::string host = lookup_dos_name(candidate);
  if (!is_regular_file(host)) return "";
  if (drive_of_name(candidate) < 0) return host;
  // A drive path keeps its DOS form, with the last part as spelt on disk.
  const size_t cut = candidate.find_last_of("\\/:");
  const size_t host_cut = host.find_last_of('/');
  return candidate.substr(0, cut + 1) + host.substr(host_cut + 1);
}

uint32_t pack_host_time(time_t t) {
  struct tm tm_local;
  localtime_r(&t, &tm_local);
  DateTime dt;
  dt.year = uint16_t(tm_local.tm_year + 1900);
  dt.month = uint16_t(tm_local.tm_mon + 1);
  dt.day = uint16_t(tm_local.tm_mday);
  dt.hour = uint16_t(tm_local.tm_hour);
  dt.min = uint16_t(tm_local.tm_min);
  dt.sec = uint16_t(tm_local.tm_sec);
  if (dt.year < 1980) dt = DateTime{1980, 1, 1, 0, 0, 0};
  if (dt.year > 2107) dt = DateTime{2107, 12, 31, 23, 59, 58};
  return pack_date_time(dt);
}

// DOS's wildcard match: * any run, ? any one character, ignoring case; "*.*" takes every name.
bool wildcard_match(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  auto up = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || up(pattern[p]) == up(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The directory entry as find-first reports it; false when the attributes asked do not take it.
bool describe_entry(const std::string& host, const std::string& name, uint8_t attributes, SearchRec& rec) {
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return false;
  const bool dir = S_ISDIR(st.st_mode);
  if (dir && !(attributes & 0x10)) return false;
  if (!dir && !S_ISREG(st.st_mode)) return false;
  rec.attr = dos_attributes_of(st);
  rec.time = pack_host_time(st.st_mtime);
  rec.size = dir ? 0 : uint32_t(std::min<off_t>(st.st_size, off_t(UINT32_MAX)));
  rec.name = name;
  return true;
}

std::string home_dir() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  if (const passwd* pw = getpwuid(geteuid())) return pw->pw_dir;
  return "";
}

// The private default for C:, $XDG_STATE_HOME/docview/drive-c or ~/.local/state/docview/drive-c.
std::string default_drive_c() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/docview/drive-c";
  const std::string home = home_dir();
  if (home.empty()) return "";
  return home + "/.local/state/docview/drive-c";
}

// mkdir -p with mode 0700 for every directory made.
bool make_private_dirs(const std::string& path) {
  if (is_directory(path)) return true;
  const size_t cut = path.find_last_of('/');
  if (cut != std::string::npos && cut > 0 && !make_private_dirs(path.substr(0, cut))) return false;
  return mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && is_directory(path));
}

// The DOS form of host below root ("" for root itself), or false when host is not inside it.
bool inside(const std::string& root, const std::string& host, std::string& below) {
  if (root.empty()) return false;
  char real_root[PATH_MAX], real_host[PATH_MAX];
  if (!realpath(root.c_str(), real_root) || !realpath(host.c_str(), real_host)) return false;
  const std::string r = real_root, h = real_host;
  if (h == r) {
    below.clear();
    return true;
  }
  const std::string prefix = r == "/" ? r : r + "/";
  if (h.compare(0, prefix.size(), prefix) != 0) return false;
  below = h.substr(prefix.size());
  std::replace(below.begin(), below.end(), '/', '\\');
  return true;
}

}  // namespace

// ---- Shared helpers -------------------------------------------------------------------

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  }
  return out;
}

uint16_t dos_error_from_errno(int err, bool creating) {
  switch (err) {
    case 0: return dos_error::none;
    case ENOENT: return creating ? dos_error::path_not_found : dos_error::file_not_found;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return dos_error::path_not_found;
    case EMFILE:
    case ENFILE: return dos_error::too_many_open_files;
    case EBADF: return dos_error::invalid_handle;
    case ENOMEM: return dos_error::insufficient_memory;
    case ENOEXEC: return dos_error::bad_format;
    case EIO: return dos_error::write_fault;
    default: return dos_error::access_denied;  // EACCES, EPERM, EISDIR, EROFS, EEXIST, ...
  }
}

uint16_t not_found_code(const std::string& host) {
  const size_t cut = host.find_last_of('/');
  if (cut == std::string::npos) return dos_error::file_not_found;
  return is_directory(cut == 0 ? "/" : host.substr(0, cut)) ? dos_error::file_not_found
                                                            : dos_error::path_not_found;
}

bool is_directory(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint8_t dos_attributes_of(const struct stat& st) {
  // A link (int 21h 43h looks at the entry itself) stands for the file it names.
  const bool file = S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
  uint8_t a = S_ISDIR(st.st_mode) ? dos_attr::directory : file ? dos_attr::archive : dos_attr::device;
  if (!(st.st_mode & S_IWUSR)) a |= dos_attr::read_only;
  return a;
}

bool is_regular_file(const std::string& host) {
  struct stat st;
  return !host.empty() && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string host_cwd() {
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) return "/";
  return buf;
}

std::string lexically_absolute(const std::string& path) {
  const std::string full = (!path.empty() && path[0] == '/') ? path : join_host(host_cwd(), path);
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= full.size()) {
    size_t end = full.find('/', i);
    if (end == std::string::npos) end = full.size();
    const std::string p = full.substr(i, end - i);
    if (p == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!p.empty() && p != ".") {
      parts.push_back(p);
    }
    i = end + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

int drive_of_name(std::string_view name) {
  if (name.size() < 2 || name[1] != ':') return -1;
  const char c = name[0];
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a';
  return -1;
}

bool drive_mounted(int drive) {
  return drive >= 0 && drive < int(dos.drives.size()) && !dos.drives[size_t(drive)].host_dir.empty();
}

std::string drive_root(int drive) {
  if (!drive_mounted(drive)) return "";
  DriveMount& m = dos.drives[size_t(drive)];
  if (m.create_when_used && make_private_dirs(m.host_dir)) m.create_when_used = false;
  return m.host_dir;
}

uint16_t map_dos_path(std::string_view name, std::string& host) {
  const int drive = drive_of_name(name);
  if (drive < 0) {
    host = std::string(name);
    return dos_error::none;
  }
  host.clear();
  const std::string root = drive_root(drive);
  if (root.empty()) return dos_error::invalid_drive;
  std::string_view rest = name.substr(2);
  std::vector<std::string> parts;
  if (rest.empty() || !is_separator(rest[0])) parts = split_parts(dos.drives[size_t(drive)].current_dir);
  for (std::string& p : split_parts(rest)) parts.push_back(std::move(p));
  // Resolved below the root: ".." at the root stays there, as on a DOS drive.
  std::vector<std::string> kept;
  for (std::string& p : parts) {
    if (p == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (p != ".") {
      kept.push_back(std::move(p));
    }
  }
  host = match_parts(root, kept);
  return dos_error::none;
}

uint16_t map_file_name(std::string_view name, std::string& host) {
  if (has_wildcards(name)) {
    host.clear();
    return dos_error::path_not_found;
  }
  return map_dos_path(name, host);
}

std::string host_path(std::string_view dos_name) {
  std::string host;
  map_dos_path(dos_name, host);
  return host;
}

std::string match_ignoring_case(const std::string& host) {
  if (host.empty() || path_exists(host)) return host;
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= host.size()) {
    size_t end = host.find('/', i);
    if (end == std::string::npos) end = host.size();
    if (end > i) parts.push_back(host.substr(i, end - i));
    i = end + 1;
  }
  return match_parts(host[0] == '/' ? "/" : "", parts);
}

std::string lookup_dos_name(std::string_view name) {
  std::string host;
  if (map_dos_path(name, host) != dos_error::none) return "";
  return drive_of_name(name) >= 0 ? host : match_ignoring_case(host);
}

bool drive_space(int drive, DiskSpace& space) {
  const std::string root = drive_root(drive);
  if (root.empty()) return false;
  struct statvfs vfs;
  if (statvfs(root.c_str(), &vfs) != 0) return false;
  uint64_t free_bytes = uint64_t(vfs.f_bavail) * vfs.f_frsize;
  const uint64_t total_bytes = uint64_t(vfs.f_blocks) * vfs.f_frsize;
  const int64_t cap = dos_testing.free_bytes_cap[size_t(drive)];
  if (cap >= 0) free_bytes = std::min<uint64_t>(free_bytes, uint64_t(cap));
  // The smallest cluster that counts the free space in 65,535 clusters, so that a free space
  // that is a multiple of it comes out exact.
  uint32_t cluster = 1;
  while (cluster < max_cluster_bytes && free_bytes / cluster > max_clusters) cluster *= 2;
  space.bytes_per_sector = uint16_t(std::min<uint32_t>(cluster, 512));
  space.sectors_per_cluster = uint16_t(cluster / space.bytes_per_sector);
  space.free_clusters = uint16_t(std::min<uint64_t>(free_bytes / cluster, max_clusters));
  space.total_clusters =
      uint16_t(std::min<uint64_t>(std::max(total_bytes, free_bytes) / cluster, max_clusters));
  return true;
}

void derive_current_drive() {
  const std::string cwd = host_cwd();
  for (int d = 0; d < int(dos.drives.size()); ++d) {
    std::string below;
    if (drive_mounted(d) && inside(dos.drives[size_t(d)].host_dir, cwd, below)) {
      dos.current_drive = d;
      dos.drives[size_t(d)].current_dir = below;
      return;
    }
  }
  dos.current_drive = drive_c;
}

void init_drives() {
  DriveMount& c = dos.drives[drive_c];
  const char* env = std::getenv("DOCVIEW_DRIVE_C");
  if (env && *env) {
    c.host_dir = lexically_absolute(env);
  } else {
    c.host_dir = default_drive_c();
    c.create_when_used = true;
  }
  c.fixed = true;
  derive_current_drive();
}

// ---- Environment and names ------------------------------------------------------------

std::string GetEnvValue(std::string_view name) {
  const std::string key = ascii_upper(name.substr(0, std::min(name.size(), env_name_max)));
  if (key.empty() || key.find('=') != std::string::npos) return "";
  const char* v = std::getenv(key.c_str());
  return v ? v : "";
}

std::string SearchPath(std::string_view name, std::string_view list) {
  if (name.empty()) return "";
  if (std::string f = found_file(std::string(name)); !f.empty()) return f;
  // A name with a drive or a rooted name is looked for only as it stands.
  if (drive_of_name(name) >= 0 || is_separator(name[0])) return "";
  // A plain name: the current directory was just looked in.
  DirectoriesSeen seen;
  struct stat cwd;
  if (name.find_first_of("\\/") == std::string_view::npos && stat(".", &cwd) == 0) seen.first_time(cwd);
  for (const std::string& dir : split_directory_list(list)) {
    if (dir == "." || dir == "./") continue;
    if (drive_of_name(dir) < 0 && name.find_first_of("\\/") == std::string_view::npos) {
      std::string f;
      const DirectoryLook look = look_in_host_directory(dir, name, seen, f);
      if (look == DirectoryLook::found) return f;
      if (look == DirectoryLook::not_there) continue;
      // A directory that does not open as spelt may still be found ignoring case, below.
    }
    if (std::string f = found_file(in_directory(dir, name)); !f.empty()) return f;
  }
  return "";
}

std::string ExpandFileName(std::string_view name) {
  std::string host;
  if (map_dos_path(name, host) != dos_error::none) return "";
  return lexically_absolute(host);
}

void FindFirstFile(std::string_view pattern, uint8_t attributes, SearchRec& rec) {
  rec = SearchRec{};
  // Backslashes separate parts only in drive paths; a host name may hold them.
  const size_t cut = drive_of_name(pattern) >= 0 ? pattern.find_last_of("\\/:") : pattern.find_last_of('/');
  const std::string_view dir_part =
      cut == std::string_view::npos ? std::string_view() : pattern.substr(0, cut + 1);
  const std::string last(cut == std::string_view::npos ? pattern : pattern.substr(cut + 1));
  std::string dir;
  if (dir_part.empty()) {
    dir = ".";
  } else {
    // "C:" alone is the drive's current directory; "C:\" its root; "/" the host's.
    std::string d(dir_part);
    if (d.size() > 1 && is_separator(d.back()) && !(d.size() == 3 && d[1] == ':')) d.pop_back();
    dir = (d == "/") ? d : lookup_dos_name(d);
  }
  if (dir.empty() || !is_directory(dir)) {
    dos.DosErrorCode = dos_error::path_not_found;
    return;
  }
  if (last.empty()) {
    dos.DosErrorCode = dos_error::no_more_files;
    return;
  }
  if (!has_wildcards(last)) {
    std::string name = last;
    if (!path_exists(join_host(dir, name))) name = entry_ignoring_case(dir, last);
    const bool found = !name.empty() && describe_entry(join_host(dir, name), name, attributes, rec);
    if (!found) rec = SearchRec{};
    dos.DosErrorCode = found ? dos_error::none : dos_error::file_not_found;
    return;
  }
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != ".." && wildcard_match(last, n)) names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    if (describe_entry(join_host(dir, n), n, attributes, rec)) {
      dos.DosErrorCode = dos_error::none;
      return;
    }
  }
  rec = SearchRec{};
  dos.DosErrorCode = dos_error::no_more_files;
}

// ---- Current drive and directory ------------------------------------------------------

std::string get_current_dir() {
  const int d = dos.current_drive >= 0 ? dos.current_drive : drive_c;
  std::string out(1, char('A' + d));
  out += ":\\";
  if (d < int(dos.drives.size())) out += dos.drives[size_t(d)].current_dir;
  return out;
}

void change_dir(std::string_view dir) {
  uint16_t result = dos_error::none;
  const int drive = drive_of_name(dir);
  if (dir.empty()) {
    result = dos_error::path_not_found;
  } else if (drive >= 0) {
    std::string host;
    if (!drive_mounted(drive)) {
      result = dos_error::invalid_drive;
    } else if (dir.size() == 2) {
      dos.current_drive = drive;
    } else if (map_dos_path(dir, host) != dos_error::none || !is_directory(host)) {
      result = dos_error::path_not_found;
    } else {
      std::string below;
      inside(drive_root(drive), host, below);
      dos.drives[size_t(drive)].current_dir = below;
      dos.current_drive = drive;
    }
  } else if (chdir(std::string(dir).c_str()) != 0) {
    result = errno == EACCES ? dos_error::access_denied : dos_error::path_not_found;
  } else {
    derive_current_drive();
  }
  dos.FileResult = result;
  dos.DosErrorCode = result;
}
