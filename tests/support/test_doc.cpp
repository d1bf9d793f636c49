// Builds DocText and DocInfo for tests with the layout the viewer reads.
#include "test_doc.h"

#include <utility>

#include "doc/decode.h"
#include "doc/document.h"

// Assembles a test document in two full-sized byte buffers, pre-filled with the fill values, then
// hands both to load_document_from. The put functions write at fixed offsets without a bounds
// check, so a caller must keep the offset plus the length inside the buffer. build_test_areas lays
// a TestDoc out through these same writers and gives the buffers to its caller, which lets
// load_test_doc load them and other tests inspect them.
RawAreas::RawAreas() : text(doc_text_bytes, doc_text_fill), info(doc_info_bytes, doc_info_fill) {}

void RawAreas::put_text(size_t at, const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) text[at + i] = uint8_t(bytes[i]);
}

void RawAreas::put_word(size_t at, uint16_t value) {
  // Low byte first: 0x1234 is stored as 0x34, then 0x12.
  info[at] = uint8_t(value);
  info[at + 1] = uint8_t(value >> 8);
}

void RawAreas::put_string(size_t at, const std::string& s, size_t max) {
  // A longer string is cut to max, so a slot takes at most max + 1 bytes: a 35-character title
  // with max 30 becomes the length byte 30 and 30 characters. Bytes of the slot after a shorter
  // string keep the fill value.
  const size_t n = s.size() < max ? s.size() : max;
  info[at] = uint8_t(n);
  for (size_t i = 0; i < n; ++i) info[at + 1 + i] = uint8_t(s[i]);
}

void RawAreas::set_line(int line, uint16_t start) { put_word(line_start_at(line), start); }

void RawAreas::load() const {
  load_document_from(text.data(), text.size(), info.data(), info.size());
  reset_line_kind();
}

// Fields not set here, such as the menu and section counts, keep the fill value.
void load_single_line(const std::string& bytes, uint8_t compressed) {
  RawAreas areas;
  areas.put_text(0, bytes + "\r");
  areas.put_word(line_count_at, 1);
  areas.set_line(1, 0);
  areas.info[compressed_at] = compressed;
  areas.load();
}

void build_test_areas(const TestDoc& doc, std::vector<uint8_t>& text_out, std::vector<uint8_t>& info_out) {
  RawAreas areas;
  std::vector<uint8_t>& text = areas.text;
  std::vector<uint8_t>& info = areas.info;
  info[0] = 1;
  info[left_margin_at] = doc.left_margin;
  info[colour_scheme_at] = doc.colour_scheme;
  info[doc_status_attr_at] = doc.status_attr;
  info[doc_text_attr_at] = doc.text_attr;
  info[doc_high1_attr_at] = doc.high1_attr;
  info[doc_high2_attr_at] = doc.high2_attr;
  info[doc_high3_attr_at] = doc.high3_attr;
  info[menu_frame_attr_at] = doc.menu_frame_attr;
  info[menu_bar_attr_at] = doc.menu_bar_attr;
  areas.put_string(title_at, doc.title, 30);
  // The count is the list's real size (its low 8 bits) even when the loop below stops at
  // max_header_lines, so a test can store a count larger than the table. The menu, section and
  // information counts work the same way.
  info[header_count_at] = uint8_t(doc.headers.size());
  for (size_t k = 1; k <= doc.headers.size() && k <= max_header_lines; ++k)
    areas.put_string(header_line_at(int(k)), doc.headers[k - 1], 40);
  info[menu_style_at] = doc.menu_style;
  info[menu_count_at] = uint8_t(doc.menu.size());
  for (size_t k = 1; k <= doc.menu.size() && k <= max_menu_entries; ++k)
    areas.put_string(menu_entry_at(int(k)), doc.menu[k - 1], 40);
  areas.put_word(line_count_at, uint16_t(doc.lines.size()));
  // Lines that do not fit are cut at the end of DocText (and past the table's 16,800 slots, left
  // out of it), so a test may build an over-full document without writing outside the areas.
  size_t pos = 0;
  for (size_t l = 1; l <= doc.lines.size() && l <= max_lines; ++l) {
    // Each start counts the carriage returns before it: lines "ab" and "c" start at 0 and 3. Once
    // the text is full, a line starts at doc_text_bytes, one past the last byte.
    areas.set_line(int(l), uint16_t(pos < doc_text_bytes ? pos : doc_text_bytes));
    for (char c : doc.lines[l - 1])
      if (pos < doc_text_bytes) text[pos++] = uint8_t(c);
    if (pos < doc_text_bytes) text[pos++] = 0x0D;
  }
  info[section_count_at] = uint8_t(doc.section_starts.size());
  for (size_t k = 1; k <= doc.section_starts.size() && k <= max_sections; ++k)
    areas.put_word(section_start_at(int(k)), doc.section_starts[k - 1]);
  info[compressed_at] = doc.compressed;
  info[info_count_at] = uint8_t(doc.info.size());
  for (size_t k = 1; k <= doc.info.size() && k <= max_info_lines; ++k)
    areas.put_string(info_line_at(int(k)), doc.info[k - 1], 58);
  info[output_rights_at] = doc.output_rights;
  for (size_t i = trailer_at; i < doc_info_bytes; ++i) info[i] = 0;
  // text and info refer to these members, so they must not be read after the move.
  text_out = std::move(areas.text);
  info_out = std::move(areas.info);
}

void load_test_doc(const TestDoc& doc) {
  std::vector<uint8_t> text, info;
  build_test_areas(doc, text, info);
  load_document_from(text.data(), text.size(), info.data(), info.size());
}

TestDoc numbered_doc(int n) {
  TestDoc d;
  for (int i = 1; i <= n; ++i) d.lines.push_back("Line " + std::to_string(i));
  return d;
}

TestDoc sectioned_doc(int n, int sections) {
  TestDoc d = numbered_doc(n);
  const int each = n / sections;
  for (int k = 0; k < sections; ++k) {
    d.section_starts.push_back(uint16_t(1 + k * each));
    d.menu.push_back("Section " + std::to_string(k + 1));
  }
  return d;
}
