// The document store's state (where the two areas lie in the address space) and the named
// fields of DocInfo, read at their offsets.
//
// The viewer trusts the areas, but a document that breaks the building step's guarantees must
// still never make a read leave them: counts are taken at most at their limits, string lengths
// at most at their fields, and a DocText position at or past the end reads as a carriage return,
// so every walk along a line stops at the area's end.
#include "doc/document.h"

#include <algorithm>

#include "platform/pc/machine.h"
#include "platform/pc/memory_layout.h"

DocumentState document;

namespace {

// Every offset passed here is a fixed field offset inside the area.
uint8_t info_byte(size_t at) { return document.DocInfo ? document.DocInfo[at] : 0; }

uint16_t info_word(size_t at) { return uint16_t(info_byte(at) | (info_byte(at + 1) << 8)); }

std::string info_string(size_t at, size_t max) {
  if (!document.DocInfo) return {};
  const size_t length = std::min<size_t>(document.DocInfo[at], max);
  return std::string(reinterpret_cast<const char*>(document.DocInfo + at + 1), length);
}

void fill_area(uint8_t* area, size_t area_bytes, uint8_t fill, const uint8_t* from, size_t from_bytes) {
  const size_t n = from ? std::min(area_bytes, from_bytes) : 0;
  std::copy(from, from + n, area);
  std::fill(area + n, area + area_bytes, fill);
}

}  // namespace

void reset_document() { document = DocumentState{}; }

void load_document_from(const uint8_t* text, size_t text_size, const uint8_t* info, size_t info_size) {
  uint8_t* text_area = memory_at(linear_address(doc_text_segment, 0));
  uint8_t* info_area = memory_at(linear_address(doc_info_segment, 0));
  fill_area(text_area, doc_text_bytes, doc_text_fill, text, text_size);
  fill_area(info_area, doc_info_bytes, doc_info_fill, info, info_size);
  document.DocText = text_area;
  document.DocInfo = info_area;
}

uint8_t LeftMargin() { return info_byte(left_margin_at); }
uint8_t ColourScheme() { return info_byte(colour_scheme_at); }
void set_colour_scheme(uint8_t scheme) {
  if (document.DocInfo) document.DocInfo[colour_scheme_at] = scheme;
}
uint8_t DocStatusAttr() { return info_byte(doc_status_attr_at); }
uint8_t DocTextAttr() { return info_byte(doc_text_attr_at); }
uint8_t DocHigh1Attr() { return info_byte(doc_high1_attr_at); }
uint8_t DocHigh2Attr() { return info_byte(doc_high2_attr_at); }
uint8_t DocHigh3Attr() { return info_byte(doc_high3_attr_at); }
uint8_t MenuFrameAttr() { return info_byte(menu_frame_attr_at); }
uint8_t MenuBarAttr() { return info_byte(menu_bar_attr_at); }
std::string Title() { return info_string(title_at, title_max); }

uint8_t HeaderCount() { return std::min(info_byte(header_count_at), max_header_lines); }
std::string HeaderLines(int k) {
  if (k < 1 || k > max_header_lines) return {};
  return info_string(header_line_at(k), header_max);
}

uint8_t MenuStyle() { return info_byte(menu_style_at); }
void set_menu_style(uint8_t style) {
  if (document.DocInfo) document.DocInfo[menu_style_at] = style;
}

uint8_t MenuCount() { return std::min(info_byte(menu_count_at), max_menu_entries); }
std::string MenuEntries(int k) {
  if (k < 1 || k > max_menu_entries) return {};
  return info_string(menu_entry_at(k), menu_entry_max);
}
void set_menu_entry(int k, const std::string& text) {
  if (k < 1 || k > max_menu_entries || !document.DocInfo) return;
  const size_t length = std::min(text.size(), menu_entry_max);
  uint8_t* field = document.DocInfo + menu_entry_at(k);
  field[0] = uint8_t(length);
  std::copy(text.begin(), text.begin() + long(length), field + 1);
}

uint16_t LineCount() { return std::min(info_word(line_count_at), max_lines); }
uint16_t LineStarts(int line) {
  // Slot 0 is LineCount itself; a slot outside the table starts at the end of DocText, which
  // reads as an empty line.
  if (line < 0 || line > max_lines) return uint16_t(doc_text_bytes);
  return info_word(line_start_at(line));
}

uint8_t SectionCount() { return std::min(info_byte(section_count_at), max_sections); }
uint16_t SectionStarts(int k) {
  if (k < 1 || k > max_sections) return 0;
  return info_word(section_start_at(k));
}

uint8_t Compressed() { return info_byte(compressed_at); }
uint8_t InfoCount() { return std::min(info_byte(info_count_at), max_info_lines); }
std::string InfoLines(int k) {
  if (k < 1 || k > max_info_lines) return {};
  return info_string(info_line_at(k), info_line_max);
}
uint8_t OutputRights() { return info_byte(output_rights_at); }
