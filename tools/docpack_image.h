// docpack's view of a viewer executable: finding the two document areas in the file's bytes,
// reading them out, setting them, and writing a file so that it appears whole or not at all.
// Every docpack mode that reads or writes a viewer goes through here.
#pragma once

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

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& problem);
// Writes through a temporary file in the target's directory renamed into place, so that the
// target is either its old self or the whole new file. `executable`: mode 0777 less the umask,
// else 0666 less the umask.
bool write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes, bool executable,
                      std::string& problem);

// The file `docview` in the directory of the running docpack.
std::string default_viewer_path();

// The viewer page docview.html in the directory of the running docpack.
std::string default_page_path();

// Reads the viewer at `viewer_path` and writes a copy with the given areas to `out_path`,
// executable. A viewer page (docview.html) gives a page: its module carries the areas, its
// title is the document's, and `help`, when given, is the HELP.DOC that it carries.
bool write_viewer_with_areas(const std::string& viewer_path, const std::string& out_path,
                             const DocumentAreas& areas, std::string& problem,
                             const std::vector<uint8_t>* help = nullptr);
// Reads the two areas of the viewer (an executable or a page) at `viewer_path`.
bool read_viewer_areas(const std::string& viewer_path, DocumentAreas& areas, std::string& problem);
