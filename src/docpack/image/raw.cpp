// docpack's raw mode: areas from files into a copy of the viewer, and back out again.
#include "docpack/image/raw.h"

#include "doc/document.h"
#include "docpack/image/image.h"

// Moves the two document areas between plain files and a viewer. Packing reads and pads both areas
// in memory first, so an input that is refused stops it before the viewer copy is begun;
// extracting checks its targets, reads both areas, then writes them one after the other. The first
// step that fails ends the call with false.
bool pack_raw(const std::string& text_path, const std::string& info_path, const std::string& viewer_path,
              const std::string& out_path, const std::vector<uint8_t>& help, std::string& problem) {
  DocumentAreas areas;
  if (!read_whole_file(text_path, FileLimit{doc_text_bytes, "longer than DocText"}, areas.text, problem))
    return false;
  if (!pad_area(areas.text, doc_text_bytes, doc_text_fill, text_path, "DocText", problem)) return false;
  if (!read_whole_file(info_path, FileLimit{doc_info_bytes, "longer than DocInfo"}, areas.info, problem))
    return false;
  if (!pad_area(areas.info, doc_info_bytes, doc_info_fill, info_path, "DocInfo", problem)) return false;
  return write_viewer_with_areas_and_help(viewer_path, out_path, areas, help, problem);
}

bool extract_raw(const std::string& viewer_path, const std::string& text_path, const std::string& info_path,
                 std::string& problem) {
  // Both targets are checked before either is written: a clash found only at the second would come
  // after `text_path` had been replaced.
  for (const std::string* out : {&text_path, &info_path}) {
    if (same_file(*out, viewer_path)) {
      problem = *out + " is the viewer being read: writing there would lose its document";
      return false;
    }
  }
  DocumentAreas areas;
  if (!read_viewer_areas(viewer_path, areas, problem)) return false;
  if (!write_whole_file(text_path, areas.text, false, problem)) return false;
  return write_whole_file(info_path, areas.info, false, problem);
}
