// A PackedDocument written into DocText and DocInfo at the viewer's offsets, and read back out of
// them with every count, table and line checked, so that areas from any file read safely.
#include <algorithm>
#include <string>

#include "doc/document.h"
#include "docpack/encode/encode.h"

namespace {

// Maps a document to two flat byte areas and back, using the same offsets in both directions. The
// lines arrive already encoded and are laid end to end in DocText, while DocInfo holds the
// settings, counts, strings and the table of line starts that points into DocText. Writing tests
// no limit and relies on the caller for that; reading stops at the first broken rule and describes
// it in `problem`. The reading order matters: area sizes are checked before any indexing, and
// counts before the tables they govern.
constexpr size_t reserved_at = 2463;  // a copy of LineCount, then 12 zero bytes
constexpr size_t reserved_bytes = 14;
constexpr uint8_t builder_mark = 1;  // byte 0, not read by the viewer

// Low byte first: 16800 (hex 41A0) is stored as A0, then 41. get_word joins the bytes in the same
// order.
void put_word(std::vector<uint8_t>& area, size_t at, uint16_t v) {
  area[at] = uint8_t(v);
  area[at + 1] = uint8_t(v >> 8);
}

uint16_t get_word(const std::vector<uint8_t>& area, size_t at) {
  return uint16_t(area[at] | (area[at + 1] << 8));
}

// A length byte, then the characters. The size must fit both that byte and the slot, as neither is
// tested here; slot bytes beyond the string keep what the area already held.
void put_string(std::vector<uint8_t>& area, size_t at, const std::string& s) {
  area[at] = uint8_t(s.size());
  for (size_t i = 0; i < s.size(); ++i) area[at + 1 + i] = uint8_t(s[i]);
}

bool get_string(const std::vector<uint8_t>& area, size_t at, size_t max, const char* what, std::string& out,
                std::string& problem) {
  // The length comes from the area itself, so it is compared with `max` before any character is
  // copied: a title length of 31 is refused against 30, and `out` stays untouched.
  const size_t n = area[at];
  if (n > max) {
    problem = std::string(what) + " is " + std::to_string(n) + " characters long (at most " +
              std::to_string(max) + ")";
    return false;
  }
  out.assign(reinterpret_cast<const char*>(area.data() + at + 1), n);
  return true;
}

}  // namespace

// Must agree with the layout write_areas produces: the lines "ab" and "c" use 3 + 2 = 5 bytes, and
// an empty line still uses 1.
size_t text_bytes_used(const PackedDocument& doc) {
  size_t n = 0;
  for (const std::string& line : doc.lines) n += line.size() + 1;
  return n;
}

void write_areas(const PackedDocument& doc, DocumentAreas& areas) {
  // Sets size and contents together, so nothing from an earlier use of `areas` remains and
  // read_areas finds the exact sizes it requires.
  areas.text.assign(doc_text_bytes, doc_text_fill);
  areas.info.assign(doc_info_bytes, doc_info_fill);
  std::vector<uint8_t>& info = areas.info;

  info[0] = builder_mark;
  info[left_margin_at] = doc.left_margin;
  info[colour_scheme_at] = doc.colour_scheme;
  info[doc_status_attr_at] = doc.status_attr;
  info[doc_text_attr_at] = doc.text_attr;
  info[doc_high1_attr_at] = doc.high1_attr;
  info[doc_high2_attr_at] = doc.high2_attr;
  info[doc_high3_attr_at] = doc.high3_attr;
  info[menu_frame_attr_at] = doc.menu_frame_attr;
  info[menu_bar_attr_at] = doc.menu_bar_attr;
  put_string(info, title_at, doc.title);
  info[header_count_at] = uint8_t(doc.header_lines.size());
  for (size_t k = 1; k <= doc.header_lines.size(); ++k)
    put_string(info, header_line_at(int(k)), doc.header_lines[k - 1]);
  info[menu_style_at] = doc.menu_style;
  info[menu_count_at] = uint8_t(doc.menu_entries.size());
  for (size_t k = 1; k <= doc.menu_entries.size(); ++k)
    put_string(info, menu_entry_at(int(k)), doc.menu_entries[k - 1]);

  const uint16_t line_count = uint16_t(doc.lines.size());
  put_word(info, reserved_at, line_count);
  for (size_t i = reserved_at + 2; i < reserved_at + reserved_bytes; ++i) info[i] = 0;
  put_word(info, line_count_at, line_count);
  size_t pos = 0;
  for (size_t l = 1; l <= doc.lines.size(); ++l) {
    // The start is recorded before the line's bytes move `pos`: "ab" and "c" start at 0 and 3.
    // `pos` is not tested against the area, so text_bytes_used(doc) must be within doc_text_bytes.
    put_word(info, line_start_at(int(l)), uint16_t(pos));
    for (char c : doc.lines[l - 1]) areas.text[pos++] = uint8_t(c);
    areas.text[pos++] = carriage_return;
  }

  info[section_count_at] = uint8_t(doc.section_starts.size());
  for (size_t k = 1; k <= doc.section_starts.size(); ++k)
    put_word(info, section_start_at(int(k)), doc.section_starts[k - 1]);
  info[compressed_at] = doc.compressed;
  info[info_count_at] = uint8_t(doc.info_lines.size());
  for (size_t k = 1; k <= doc.info_lines.size(); ++k)
    put_string(info, info_line_at(int(k)), doc.info_lines[k - 1]);
  info[output_rights_at] = doc.output_rights;
  for (size_t i = trailer_at; i < doc_info_bytes; ++i) info[i] = 0;
}

bool read_areas(const DocumentAreas& areas, PackedDocument& doc, std::string& problem) {
  if (areas.text.size() != doc_text_bytes || areas.info.size() != doc_info_bytes) {
    problem = "the document areas have the wrong size";
    return false;
  }
  const std::vector<uint8_t>& info = areas.info;
  // Both areas must be pure fill to count as empty; if just one is, the checks below decide.
  if (std::all_of(info.begin(), info.end(), [](uint8_t b) { return b == doc_info_fill; }) &&
      std::all_of(areas.text.begin(), areas.text.end(), [](uint8_t b) { return b == doc_text_fill; })) {
    problem = "it carries no document yet (both areas hold only their fill)";
    return false;
  }
  // The lists below are appended to, so old entries must go first. From here on a refusal leaves
  // `doc` partly filled; use it only when the result is true.
  doc = PackedDocument{};
  doc.left_margin = info[left_margin_at];
  doc.colour_scheme = info[colour_scheme_at];
  doc.status_attr = info[doc_status_attr_at];
  doc.text_attr = info[doc_text_attr_at];
  doc.high1_attr = info[doc_high1_attr_at];
  doc.high2_attr = info[doc_high2_attr_at];
  doc.high3_attr = info[doc_high3_attr_at];
  doc.menu_frame_attr = info[menu_frame_attr_at];
  doc.menu_bar_attr = info[menu_bar_attr_at];
  doc.menu_style = info[menu_style_at];
  doc.compressed = info[compressed_at];
  doc.output_rights = info[output_rights_at];
  if (!get_string(info, title_at, max_title_chars, "the title", doc.title, problem)) return false;

  const size_t headers = info[header_count_at];
  const size_t menus = info[menu_count_at];
  const size_t sections = info[section_count_at];
  const size_t infos = info[info_count_at];
  const size_t lines = get_word(info, line_count_at);
  struct Count {
    size_t value, max;
    const char* what;
  };
  // These loops must come after the count checks, because get_string and get_word do not test
  // their offsets: an oversized count would lead them past the table it belongs to.
  for (const Count& c :
       {Count{headers, max_header_lines, "HeaderCount"}, Count{menus, max_menu_entries, "MenuCount"},
        Count{sections, max_sections, "SectionCount"}, Count{infos, max_info_lines, "InfoCount"},
        Count{lines, max_lines, "LineCount"}}) {
    if (c.value > c.max) {
      problem =
          std::string(c.what) + " is " + std::to_string(c.value) + " (at most " + std::to_string(c.max) + ")";
      return false;
    }
  }
  for (size_t k = 1; k <= headers; ++k) {
    std::string s;
    if (!get_string(info, header_line_at(int(k)), max_header_chars, "a header line", s, problem))
      return false;
    doc.header_lines.push_back(s);
  }
  for (size_t k = 1; k <= menus; ++k) {
    std::string s;
    if (!get_string(info, menu_entry_at(int(k)), max_menu_chars, "a menu entry", s, problem)) return false;
    doc.menu_entries.push_back(s);
  }
  for (size_t k = 1; k <= infos; ++k) {
    std::string s;
    if (!get_string(info, info_line_at(int(k)), max_info_chars, "an information line", s, problem))
      return false;
    doc.info_lines.push_back(s);
  }
  for (size_t k = 1; k <= sections; ++k) {
    const uint16_t start = get_word(info, section_start_at(int(k)));
    // Section starts are line numbers from 1 to LineCount, so a document without lines can have no
    // sections. Two sections may share a line: 5, 5, 9 passes, while 5, 4 is refused.
    if (start < 1 || start > lines || (!doc.section_starts.empty() && start < doc.section_starts.back())) {
      problem = "section " + std::to_string(k) + " starts at line " + std::to_string(start) +
                ", outside the document or out of order";
      return false;
    }
    doc.section_starts.push_back(start);
  }

  size_t expected = 0;
  for (size_t l = 1; l <= lines; ++l) {
    const size_t start = get_word(info, line_start_at(int(l)));
    if (start != expected) {
      problem = "line " + std::to_string(l) + " does not follow the line before it in DocText";
      return false;
    }
    size_t end = start;
    while (end < doc_text_bytes && areas.text[end] != carriage_return) ++end;
    // Reached when no carriage return follows, or when the line before ended on the last byte and
    // `start` is already the area's size. An empty line passes, with `end` equal to `start`.
    if (end >= doc_text_bytes) {
      problem = "line " + std::to_string(l) + " runs past the end of DocText";
      return false;
    }
    doc.lines.emplace_back(reinterpret_cast<const char*>(areas.text.data() + start), end - start);
    expected = end + 1;
  }
  return true;
}
