// docpack's view of a viewer executable: finding the two document areas in the file's bytes,
// reading them out, setting them, and writing a copy with other areas (and help). Every docpack
// mode that reads or writes a viewer goes through here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "docpack/encode/encode.h"
#include "docpack/files/files.h"

// Where the two areas lie in a viewer file's bytes.
struct AreaPlacement {
  size_t text_at = 0;  // first byte of DocText
  size_t info_at = 0;  // first byte of DocInfo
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

// Viewers, executables and pages alike. The bare viewer is about half a megabyte, a debugging
// build under the sanitizers about 14 MB: 128 MiB leaves room for any build, and keeps what
// docpack reads of a file that is no viewer (a disk image given by mistake) within bounds.
constexpr size_t max_viewer_bytes = size_t(128) << 20;
constexpr FileLimit viewer_limit{max_viewer_bytes, "larger than any viewer"};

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
// with a help area. The copy is marked as a viewer that also shows files named on its command
// line when `opens_files` is set (the docview program), and as one that does not otherwise,
// whatever the viewer copied was; a viewer without the mark can carry only the second.
bool write_viewer_with_areas_and_help(const std::string& viewer_path, const std::string& out_path,
                                      const DocumentAreas& areas, const std::vector<uint8_t>& help,
                                      std::string& problem, bool opens_files = false);
// Reads the two areas of the viewer (an executable or a page) at `viewer_path`.
bool read_viewer_areas(const std::string& viewer_path, DocumentAreas& areas, std::string& problem);
// The same, and the help text that it carries.
bool read_viewer_areas_and_help(const std::string& viewer_path, DocumentAreas& areas, ViewerHelp& help,
                                std::string& problem);
