// The help text that docpack carries into each viewer: the default file, the reading and
// checking of the one chosen, and the help area's encoding and place in a viewer file.
#include "docpack/image/help.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "doc/embedded_areas.h"
#include "docpack/encode/encode.h"
#include "docpack/files/files.h"
#include "docview_release.h"

namespace {

// Readability is all that is tested, so a candidate that exists but can't be read is passed over
// like a missing one.
bool exists_as_file(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

}  // namespace

// The directory beside docpack is tried before the installation's data directory, so a docpack run
// from its build tree picks up that tree's own help. The path is tidied as text, without following
// links: with a data directory of ../share, /opt/bin/../share/HELP.DOC is reported as
// /opt/share/HELP.DOC.
std::string default_help_path() {
  const std::string own = own_directory();
  if (own.empty()) return "";
  for (const std::string& candidate : {own + "/share/HELP.DOC", own + "/" + data_dir_from_bin + "/HELP.DOC"})
    if (exists_as_file(candidate)) return std::filesystem::path(candidate).lexically_normal().string();
  return "";
}

bool load_help_text(const HelpChoice& choice, HelpText& help, std::string& problem) {
  // Cleared first, so an early return leaves no text from a previous call.
  help = HelpText{};
  if (choice.none) return true;
  const std::string path = choice.file.empty() ? default_help_path() : choice.file;
  // No default file is not an error: the viewer is then written without help. A file named on the
  // command line doesn't end here, and fails below if it can't be read.
  if (path.empty()) return true;
  if (!read_whole_file(path, FileLimit{help_text_max_bytes, "longer than the help area"}, help.bytes,
                       problem))
    return false;
  // Set after the read has succeeded, because help_report takes an empty path to mean that there
  // is no help.
  help.path = path;
  return true;
}

std::vector<uint8_t> encode_help_area(const std::vector<uint8_t>& text) {
  std::vector<uint8_t> area(help_area_bytes, 0);
  // A longer text is cut here without a word, so callers check the size first, as put_into_image
  // does.
  const size_t length = std::min(text.size(), help_text_max_bytes);
  // The length is stored low byte first: 300 bytes (0x012C) give 0x2C, then 0x01.
  area[0] = uint8_t(length & 0xFF);
  area[1] = uint8_t(length >> 8);
  std::copy_n(text.begin(), length, area.begin() + help_text_at);
  return area;
}

bool decode_help_area(const std::vector<uint8_t>& area, std::vector<uint8_t>& text, std::string& problem) {
  // An area too short for its length word counts as length 0, so that nothing is read past its
  // end; the size test below then refuses it.
  const size_t length = area.size() < help_text_at ? 0 : size_t(area[0] | (area[1] << 8));
  if (area.size() != help_area_bytes || length > help_text_max_bytes) {
    problem = "the help area's length (" + with_commas(length) + " bytes) runs past the area";
    return false;
  }
  text.assign(area.begin() + help_text_at, area.begin() + long(help_text_at + length));
  return true;
}

bool find_help_area(const std::vector<uint8_t>& image, const std::string& name, bool& found, size_t& at,
                    std::string& problem) {
  const std::vector<size_t> hits = marker_offsets(image, help_marker());
  // Having no marker is a success with `found` false, and `at` is then left as it was. Callers
  // must look at `found` before using `at`.
  found = !hits.empty();
  if (hits.empty()) return true;
  if (hits.size() > 1) {
    problem = name + " holds more than one help area marker";
    return false;
  }
  // Both constants count from the same base, so taking off the marker's and adding the area's
  // turns the marker's offset into the area's.
  at = hits[0] - embedded_help_marker_at + embedded_help_at;
  if (at + help_area_bytes > image.size()) {
    problem = name + ": the help area runs past the end of the file";
    return false;
  }
  return true;
}

std::string help_report(const HelpText& help) {
  if (help.path.empty()) return "  help:         none\n";
  return "  help:         " + help.path + ", " + with_commas(help.bytes.size()) + " of " +
         with_commas(help_text_max_bytes) + " bytes\n";
}
