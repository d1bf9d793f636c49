// Finding, reading and writing the two document areas in a viewer executable's file, and the
// all-or-nothing file writing that every docpack output goes through.
#include "docpack/image/image.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "doc/document.h"
#include "doc/embedded_areas.h"
#include "docpack/image/help.h"
#include "docpack/image/page.h"
#include "docview_release.h"

// Looks for both markers in the whole image and works back from the text marker to the start of
// the object that holds both areas. `where` is set once all the checks have passed, so a failure
// leaves it unchanged.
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
  // The subtraction can wrap round when the marker lies too near the start of the file. The first
  // test below refuses that case before `object` is used.
  const size_t object = texts[0] - embedded_text_marker_at;
  // The info marker must stand exactly where the text marker implies, and the whole object must
  // lie inside the file. get_areas and put_areas rely on this, as they check no bounds themselves.
  if (texts[0] < embedded_text_marker_at || infos[0] != object + embedded_info_marker_at ||
      object + embedded_object_bytes > image.size()) {
    problem = name + ": the document area markers are not where they belong";
    return false;
  }
  where.text_at = object + embedded_text_at;
  where.info_at = object + embedded_info_at;
  return true;
}

// `where` must come from a find_areas that succeeded on these same bytes, or on an image of the
// same layout.
DocumentAreas get_areas(const std::vector<uint8_t>& image, const AreaPlacement& where) {
  DocumentAreas areas;
  areas.text.assign(image.begin() + long(where.text_at),
                    image.begin() + long(where.text_at + doc_text_bytes));
  areas.info.assign(image.begin() + long(where.info_at),
                    image.begin() + long(where.info_at + doc_info_bytes));
  return areas;
}

// Overwrites in place and leaves the image's size alone, so offsets found earlier stay valid.
// Areas shorter than the fixed sizes would be read past their end; pad_area brings content to an
// exact size.
void put_areas(std::vector<uint8_t>& image, const AreaPlacement& where, const DocumentAreas& areas) {
  std::copy_n(areas.text.begin(), doc_text_bytes, image.begin() + long(where.text_at));
  std::copy_n(areas.info.begin(), doc_info_bytes, image.begin() + long(where.info_at));
}

// Content that is too long is refused and left untouched, not cut. Content of exactly `area_bytes`
// passes unchanged.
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

// The fallbacks are not tested for existence, so a missing viewer shows up when the file is read.
// With docpack's own directory unknown, the result is a bare name, relative to the current
// directory.
std::string default_viewer_path() {
  const std::string own = own_directory();
  if (own.empty()) return "docview-bare";
  const std::string bare = installed_part_path("docview-bare");
  return bare.empty() ? own + "/docview" : bare;
}

std::string default_page_path() {
  const std::string own = own_directory();
  if (!own.empty() && access((own + "/docview.html").c_str(), F_OK) == 0) return own + "/docview.html";
  // This path is not tested for existence either. If the default viewer is a bare name,
  // directory_of gives "." and the result is ./docview.html.
  return directory_of(default_viewer_path()) + "/docview.html";
}

namespace {

// The title field of DocInfo: a length byte and at most 30 characters.
std::string title_of(const DocumentAreas& areas) {
  // The length byte comes from the document's bytes, so it is capped at the field's size: a byte
  // of 200 still reads 30 characters. They stay in code page 437 here; page_with_module converts
  // them.
  const size_t length = std::min<size_t>(areas.info[title_at], 30);
  return std::string(areas.info.begin() + long(title_at + 1),
                     areas.info.begin() + long(title_at + 1 + length));
}

// Sets the mark of a viewer that opens files. A viewer without the mark (one built before it)
// takes only "does not".
bool put_opens_mark(std::vector<uint8_t>& image, const std::string& viewer_path, bool opens_files,
                    std::string& problem) {
  const std::vector<size_t> hits = marker_offsets(image, opens_marker());
  if (hits.empty()) {
    // A viewer without the mark already behaves as asked, so there is nothing to change.
    if (!opens_files) return true;
    problem = viewer_path + " has no mark for a viewer that opens files (--opens-files)";
    return false;
  }
  const size_t at = hits[0] + embedded_opens_flag_at;
  // The bounds test must come before image[at] is read. The flag must also hold one of its two
  // known values, so that a byte which is not the flag is not overwritten.
  if (hits.size() > 1 || at >= image.size() ||
      (image[at] != opens_files_no && image[at] != opens_files_yes)) {
    problem = viewer_path + ": its mark for a viewer that opens files is damaged";
    return false;
  }
  // Written in both directions, so a copy made from a viewer that opens files loses that ability
  // unless it is asked for again.
  image[at] = opens_files ? opens_files_yes : opens_files_no;
  return true;
}

// Puts the areas (and `help`, unless null) into a viewer's image: an executable's bytes, or the
// module of a page.
bool put_into_image(std::vector<uint8_t>& image, const std::string& viewer_path, const std::string& out_path,
                    const DocumentAreas& areas, const std::vector<uint8_t>* help, bool opens_files,
                    std::string& problem) {
  // The image is a copy in memory that the caller drops on failure, so it doesn't matter that the
  // opens mark may be set before a later check fails.
  AreaPlacement where;
  if (!find_areas(image, viewer_path, where, problem)) return false;
  if (!put_opens_mark(image, viewer_path, opens_files, problem)) return false;
  bool has_help = false;
  size_t help_at = 0;
  if (!find_help_area(image, viewer_path, has_help, help_at, problem)) return false;
  // Null help means "leave the area alone", while an empty text means "carry none". An empty text
  // is therefore fine for a viewer with no help area, and only a text with content is refused.
  if (help && !has_help && !help->empty()) {
    problem = viewer_path + " has no help area to carry a help text (use --no-help-file)";
    return false;
  }
  // Checked here because encode_help_area would cut the text silently.
  if (help && help->size() > help_text_max_bytes) {
    problem = "the help text is longer than the help area; " + out_path + " is not written";
    return false;
  }
  put_areas(image, where, areas);
  if (help && has_help) {
    const std::vector<uint8_t> area = encode_help_area(*help);
    // The whole area is replaced, zero fill included, so nothing of a longer earlier help text
    // remains behind a shorter new one.
    std::copy(area.begin(), area.end(), image.begin() + long(help_at));
  }
  // A document or help text that itself holds a marker would make the copy's areas impossible
  // to find again.
  AreaPlacement check;
  bool help_again = false;
  size_t help_again_at = 0;
  // The finished image is searched again just as a later reader would do it. A marker inside the
  // document makes two hits, which find_areas refuses; one inside the help text is caught the same
  // way. The help search must also agree with the first one on whether there is an area and where.
  // The searches' own `problem` is replaced, since the cause is the content and not the viewer.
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
                  const std::vector<uint8_t>* help, bool opens_files, std::string& problem) {
  std::vector<uint8_t> image;
  if (!read_whole_file(viewer_path, viewer_limit, image, problem)) return false;
  // In a page the areas lie in the packed module, where a search of the page's bytes would not
  // find them. The module is unpacked, changed and packed again, while `image` stays the original
  // page for page_with_module to edit. A page is written without execute permission, an executable
  // with it.
  if (is_viewer_page(image)) {
    std::vector<uint8_t> module;
    if (!page_module(image, viewer_path, module, problem)) return false;
    if (!put_into_image(module, viewer_path, out_path, areas, help, opens_files, problem)) return false;
    return write_whole_file(out_path, page_with_module(image, module, title_of(areas)), false, problem);
  }
  if (!put_into_image(image, viewer_path, out_path, areas, help, opens_files, problem)) return false;
  return write_whole_file(out_path, image, true, problem);
}

}  // namespace

bool write_viewer_with_areas(const std::string& viewer_path, const std::string& out_path,
                             const DocumentAreas& areas, std::string& problem) {
  // Null and not an empty vector, which would wipe the viewer's help text. The false also turns
  // off the opens mark where the viewer has one.
  return write_viewer(viewer_path, out_path, areas, nullptr, false, problem);
}

bool write_viewer_with_areas_and_help(const std::string& viewer_path, const std::string& out_path,
                                      const DocumentAreas& areas, const std::vector<uint8_t>& help,
                                      std::string& problem, bool opens_files) {
  return write_viewer(viewer_path, out_path, areas, &help, opens_files, problem);
}

// Goes through the full reader and drops the help, so a viewer with a damaged help area fails here
// too, even if its document areas are sound.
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
    // From here on `image` holds the bytes with the markers, whether the viewer was an executable
    // or a page, and the rest is the same for both.
    image.swap(module);
  }
  if (!find_areas(image, viewer_path, where, problem)) return false;
  // Filled before the help area is looked at, so after a failure `areas` may already hold the
  // document; callers must go by the return value.
  areas = get_areas(image, where);
  help = ViewerHelp{};
  size_t help_at = 0;
  if (!find_help_area(image, viewer_path, help.has_area, help_at, problem)) return false;
  if (help.has_area) {
    // find_help_area has checked that the area ends within the image.
    const std::vector<uint8_t> area(image.begin() + long(help_at),
                                    image.begin() + long(help_at + help_area_bytes));
    if (!decode_help_area(area, help.text, problem)) {
      // decode_help_area doesn't know the file, so its name is added here.
      problem = viewer_path + ": " + problem;
      return false;
    }
  }
  return true;
}
