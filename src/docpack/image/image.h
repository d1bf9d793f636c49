// docpack's view of a viewer executable: finding the two document areas (and the help area) in
// the file's bytes, reading them out, setting them, and writing a file so that it appears whole
// or not at all. Every docpack mode that reads or writes a viewer goes through here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Where the two areas lie in a viewer file's bytes.
struct AreaPlacement {
  size_t text_at = 0;  // first byte of DocText
  size_t info_at = 0;  // first byte of DocInfo
};

// The two areas' contents, as docpack reads or writes them.
struct DocumentAreas {
  std::vector<uint8_t> text;  // doc_text_bytes
  std::vector<uint8_t> info;  // doc_info_bytes
};

// The help text that a viewer carries beside the document, as docpack reads it.
struct ViewerHelp {
  bool has_area = false;      // the viewer has a help area at all
  std::vector<uint8_t> text;  // empty: it carries none
};

// Each function returns true on success; on failure `problem` says what went wrong in one line
// that names the file concerned.

// Finds the areas: both markers exactly once, at their fixed distance.
bool find_areas(const std::vector<uint8_t>& image, const std::string& name, AreaPlacement& where,
                std::string& problem);
DocumentAreas get_areas(const std::vector<uint8_t>& image, const AreaPlacement& where);
// The areas must hold exactly doc_text_bytes and doc_info_bytes.
void put_areas(std::vector<uint8_t>& image, const AreaPlacement& where, const DocumentAreas& areas);

// Pads `bytes` with `fill` to `area_bytes`; refuses content longer than the area.
bool pad_area(std::vector<uint8_t>& bytes, size_t area_bytes, uint8_t fill, const std::string& name,
              const std::string& area_name, std::string& problem);

// The most a file that docpack reads may hold, and the words that refuse a larger one:
// "FILE is N bytes, <longer_than> (M bytes)".
struct FileLimit {
  size_t max_bytes = 0;
  const char* longer_than = "";  // "longer than the help area"
};
// Viewers, executables and pages alike. The bare viewer is about half a megabyte, a debugging
// build under the sanitizers about 14 MB: 128 MiB leaves room for any build, and keeps what
// docpack reads of a file that is no viewer (a disk image given by mistake) within bounds.
constexpr size_t max_viewer_bytes = size_t(128) << 20;
constexpr FileLimit viewer_limit{max_viewer_bytes, "larger than any viewer"};

// Reads a regular file of at most `limit.max_bytes`. Anything else is refused before it is
// read, with a problem that says what the path names: a FIFO, a device, a directory or a socket
// would make docpack wait for ever or read without end, so the path is looked at before it is
// opened, opened without waiting, and looked at again through the descriptor (it may have been
// replaced in between). A file that grows past the limit while it is read is refused too.
bool read_whole_file(const std::string& path, const FileLimit& limit, std::vector<uint8_t>& bytes,
                     std::string& problem);
// Writes through a temporary file in the target's directory renamed into place, so that the
// target is either its old self or the whole new file. `executable`: mode 0777 less the umask,
// else 0666 less the umask. The path "-" is standard output, refused when that is a terminal.
// The temporary file goes on every failure, and when docpack is ended meanwhile by SIGINT,
// SIGTERM or SIGHUP (their handlers remove it, then end docpack by the same signal).
bool write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes, bool executable,
                      std::string& problem);

// Test-only: lets a test catch docpack in the middle of a write. docpack's main sets it from the
// environment (see main.cpp); nothing else does.
struct FileWriteTesting {
  bool stop_mid_write = false;  // SIGSTOP itself once the temporary file is written, before the rename
};
FileWriteTesting& file_write_testing();
void reset_file_write_testing();

// True when both paths name one existing file: the same path, a link to it, or a hard link.
bool same_file(const std::string& a, const std::string& b);

// Every offset at which `marker` starts in `image`.
std::vector<size_t> marker_offsets(const std::vector<uint8_t>& image, const std::array<uint8_t, 32>& marker);

// The directory of the running docpack; empty when the system does not say.
std::string own_directory();
// The viewer that docpack writes documents into by default: docview-bare beside docpack (the
// build tree), else in the installation's directory for it relative to docpack's own, else
// (an older layout) the docview beside docpack.
std::string default_viewer_path();
// The viewer page that docpack --html writes documents into by default: docview.html beside
// docpack, else beside the default viewer.
std::string default_page_path();

// Reads the viewer at `viewer_path` and writes a copy with the given areas to `out_path`,
// executable; the copy's help area stays as the viewer's. A viewer page (docview.html) gives a
// page: its module carries the areas (and help area), its title is the document's.
bool write_viewer_with_areas(const std::string& viewer_path, const std::string& out_path,
                             const DocumentAreas& areas, std::string& problem);
// The same, the copy carrying `help` as its help text (empty: none). A help text needs a viewer
// with a help area.
bool write_viewer_with_areas_and_help(const std::string& viewer_path, const std::string& out_path,
                                      const DocumentAreas& areas, const std::vector<uint8_t>& help,
                                      std::string& problem);
// Reads the two areas of the viewer (an executable or a page) at `viewer_path`.
bool read_viewer_areas(const std::string& viewer_path, DocumentAreas& areas, std::string& problem);
// The same, and the help text that it carries.
bool read_viewer_areas_and_help(const std::string& viewer_path, DocumentAreas& areas, ViewerHelp& help,
                                std::string& problem);
