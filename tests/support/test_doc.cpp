// Builds DocText and DocInfo for tests with the layout the viewer reads.
#include "test_doc.h"

#include "doc/document.h"

namespace {

void put_string(std::vector<uint8_t>& info, size_t at, const std::string& s, size_t max) {
  const size_t n = s.size() < max ? s.size() : max;
  info[at] = uint8_t(n);
  for (size_t i = 0; i < n; ++i) info[at + 1 + i] = uint8_t(s[i]);
}

void put_word(std::vector<uint8_t>& info, size_t at, uint16_t v) {
  info[at] = uint8_t(v);
  info[at + 1] = uint8_t(v >> 8);
}

}  // namespace

void build_test_areas(const TestDoc& doc, std::vector<uint8_t>& text, std::vector<uint8_t>& info) {
  text.assign(doc_text_bytes, doc_text_fill);
  info.assign(doc_info_bytes, doc_info_fill);
  info[0] = 1;
  info[info_at::LeftMargin] = doc.left_margin;
  info[info_at::ColourScheme] = doc.colour_scheme;
  info[info_at::DocStatusAttr] = doc.status_attr;
  info[info_at::DocTextAttr] = doc.text_attr;
  info[info_at::DocHigh1Attr] = doc.high1_attr;
  info[info_at::DocHigh2Attr] = doc.high2_attr;
  info[info_at::DocHigh3Attr] = doc.high3_attr;
  info[info_at::MenuFrameAttr] = doc.menu_frame_attr;
  info[info_at::MenuBarAttr] = doc.menu_bar_attr;
  put_string(info, info_at::Title, doc.title, 30);
  info[info_at::HeaderCount] = uint8_t(doc.headers.size());
  for (size_t k = 1; k <= doc.headers.size() && k <= max_header_lines; ++k) put_string(info, info_at::header_line(int(k)), doc.headers[k - 1], 40);
  info[info_at::MenuStyle] = doc.menu_style;
  info[info_at::MenuCount] = uint8_t(doc.menu.size());
  for (size_t k = 1; k <= doc.menu.size() && k <= max_menu_entries; ++k) put_string(info, info_at::menu_entry(int(k)), doc.menu[k - 1], 40);
  put_word(info, info_at::LineCount, uint16_t(doc.lines.size()));
  // Lines that do not fit are cut at the end of DocText (and past the table's 16,800 slots, left
  // out of it), so a test may build an over-full document without writing outside the areas.
  size_t pos = 0;
  for (size_t l = 1; l <= doc.lines.size() && l <= max_lines; ++l) {
    put_word(info, info_at::line_start(int(l)), uint16_t(pos < doc_text_bytes ? pos : doc_text_bytes));
    for (char c : doc.lines[l - 1])
      if (pos < doc_text_bytes) text[pos++] = uint8_t(c);
    if (pos < doc_text_bytes) text[pos++] = 0x0D;
  }
  info[info_at::SectionCount] = uint8_t(doc.section_starts.size());
  for (size_t k = 1; k <= doc.section_starts.size() && k <= max_sections; ++k) put_word(info, info_at::section_start(int(k)), doc.section_starts[k - 1]);
  info[info_at::Compressed] = doc.compressed;
  info[info_at::InfoCount] = uint8_t(doc.info.size());
  for (size_t k = 1; k <= doc.info.size() && k <= max_info_lines; ++k) put_string(info, info_at::info_line(int(k)), doc.info[k - 1], 58);
  info[info_at::OutputRights] = doc.output_rights;
  for (size_t i = 36953; i < doc_info_bytes; ++i) info[i] = 0;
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
