// The DocInfo fields at their offsets, the in-memory updates, where the areas are loaded, and
// the embedded object of an executable that has not been packed.
#include <gtest/gtest.h>

#include <string>

#include "doc/decode.h"
#include "doc/document.h"
#include "doc/embedded_areas.h"
#include "platform/pc/machine.h"
#include "platform/pc/memory_layout.h"
#include "support/test_doc.h"

namespace {

void put_string(RawAreas& a, size_t at, const std::string& s) {
  a.info[at] = uint8_t(s.size());
  for (size_t i = 0; i < s.size(); ++i) a.info[at + 1 + i] = uint8_t(s[i]);
}

// Every field written by hand at the offset the layout gives, with a value of its own.
RawAreas every_field() {
  RawAreas a;
  const struct {
    size_t at;
    uint8_t value;
  } bytes[] = {{1, 4},    {2, 17}, {3, 0x71}, {4, 0x17}, {5, 0x1E},    {6, 0x1A},  {7, 0x1F},   {8, 0x4E},
               {9, 0x2F}, {41, 3}, {165, 23}, {166, 56}, {36079, 140}, {36360, 1}, {36361, 10}, {36952, 2}};
  for (const auto& b : bytes) a.info[b.at] = b.value;
  put_string(a, 10, "The title");
  put_string(a, 42, "Header one");
  put_string(a, 83, "Header two");
  put_string(a, 124, "Header three");
  put_string(a, 167, "Menu 1");
  put_string(a, 2422, "Menu 56");
  a.put_word(line_count_at, 16800);
  a.put_word(2479, 0x1234);   // line 1
  a.put_word(36077, 0xFBFF);  // line 16800
  a.put_word(36080, 7);       // section 1
  a.put_word(36358, 16000);   // section 140
  put_string(a, 36362, "Info 1");
  put_string(a, 36893, "Info 10");
  return a;
}

TEST(DocInfoFields, ReadAtTheirOffsets) {
  every_field().load();
  EXPECT_EQ(LeftMargin(), 4);
  EXPECT_EQ(ColourScheme(), 17);
  EXPECT_EQ(DocStatusAttr(), 0x71);
  EXPECT_EQ(DocTextAttr(), 0x17);
  EXPECT_EQ(DocHigh1Attr(), 0x1E);
  EXPECT_EQ(DocHigh2Attr(), 0x1A);
  EXPECT_EQ(DocHigh3Attr(), 0x1F);
  EXPECT_EQ(MenuFrameAttr(), 0x4E);
  EXPECT_EQ(MenuBarAttr(), 0x2F);
  EXPECT_EQ(Title(), "The title");
  EXPECT_EQ(HeaderCount(), 3);
  EXPECT_EQ(HeaderLines(1), "Header one");
  EXPECT_EQ(HeaderLines(2), "Header two");
  EXPECT_EQ(HeaderLines(3), "Header three");
  EXPECT_EQ(MenuStyle(), 23);
  EXPECT_EQ(MenuCount(), 56);
  EXPECT_EQ(MenuEntries(1), "Menu 1");
  EXPECT_EQ(MenuEntries(56), "Menu 56");
  EXPECT_EQ(LineCount(), 16800);
  EXPECT_EQ(LineStarts(1), 0x1234);
  EXPECT_EQ(LineStarts(16800), 0xFBFF);
  EXPECT_EQ(LineStarts(0), 16800);  // slot 0 of the table is the count
  EXPECT_EQ(SectionCount(), 140);
  EXPECT_EQ(SectionStarts(1), 7);
  EXPECT_EQ(SectionStarts(140), 16000);
  EXPECT_EQ(Compressed(), 1);
  EXPECT_EQ(InfoCount(), 10);
  EXPECT_EQ(InfoLines(1), "Info 1");
  EXPECT_EQ(InfoLines(10), "Info 10");
  EXPECT_EQ(OutputRights(), 2);
}

TEST(DocInfoFields, StringsStopAtTheirLengthByte) {
  RawAreas a;
  a.info[10] = 3;  // the rest of the field keeps its fill
  a.info[167] = 0;
  a.load();
  EXPECT_EQ(Title(), "III");
  EXPECT_EQ(MenuEntries(1), "");
}

TEST(DocInfoUpdates, WriteOnlyTheirField) {
  RawAreas a = every_field();
  a.load();
  set_colour_scheme(5);
  set_menu_style(1);
  set_menu_entry(2, std::string(45, 'x'));
  set_menu_entry(0, "nothing");
  set_menu_entry(57, "nothing");
  EXPECT_EQ(ColourScheme(), 5);
  EXPECT_EQ(MenuStyle(), 1);
  EXPECT_EQ(MenuEntries(2), std::string(40, 'x'));
  EXPECT_EQ(MenuEntries(1), "Menu 1");
  EXPECT_EQ(document.DocInfo[249], 'I');  // the byte after entry 2's field
  EXPECT_EQ(MenuEntries(56), "Menu 56");
  EXPECT_EQ(MenuCount(), 56);
  EXPECT_EQ(document.DocInfo[2463], 'I');
  EXPECT_EQ(HeaderLines(3), "Header three");  // where an entry 0 would lie
  EXPECT_EQ(LineCount(), 16800);
}

TEST(LoadDocumentFrom, PutsTheAreasAtTheirSegmentsPaddedWithFill) {
  reset_machine();
  const uint8_t text[] = {'a', 'b', '\r'};
  const uint8_t info[] = {1, 2, 3};
  load_document_from(text, sizeof text, info, sizeof info);
  EXPECT_EQ(document.DocText, memory_at(linear_address(doc_text_segment, 0)));
  EXPECT_EQ(document.DocInfo, memory_at(linear_address(doc_info_segment, 0)));
  EXPECT_EQ(peek_byte(linear_address(0x1100, 0)), 'a');
  EXPECT_EQ(peek_byte(linear_address(0x1100, 2)), '\r');
  EXPECT_EQ(peek_byte(linear_address(0x1100, 3)), ' ');
  EXPECT_EQ(peek_byte(linear_address(0x1100, 64511)), ' ');
  EXPECT_EQ(peek_byte(linear_address(0x20C0, 2)), 3);
  EXPECT_EQ(peek_byte(linear_address(0x20C0, 3)), 'I');
  EXPECT_EQ(peek_byte(linear_address(0x20C0, 36959)), 'I');
  EXPECT_EQ(peek_byte(linear_address(0x20C0, 36960)), 0);  // nothing written past DocInfo

  // Longer input is cut at the area.
  std::vector<uint8_t> long_text(doc_text_bytes + 10, 'z');
  load_document_from(long_text.data(), long_text.size(), info, sizeof info);
  EXPECT_EQ(peek_byte(linear_address(0x1100, 64511)), 'z');
  EXPECT_EQ(peek_byte(linear_address(0x20C0, 0)), 1);
}

TEST(LoadDocument, TakesTheEmbeddedAreasWhereTheExecutableHoldsThem) {
  // This test executable carries the embedded object as built, never packed: the areas hold
  // their fill, and nothing is copied into the emulated memory.
  reset_machine();
  load_document();
  EXPECT_EQ(document.DocInfo - document.DocText, std::ptrdiff_t(embedded_info_at - embedded_text_at));
  EXPECT_EQ(peek_byte(linear_address(doc_text_segment, 0)), 0);
  EXPECT_EQ(peek_byte(linear_address(doc_info_segment, 0)), 0);
  for (size_t i = 0; i < doc_text_bytes; ++i) ASSERT_EQ(document.DocText[i], doc_text_fill) << i;
  for (size_t i = 0; i < doc_info_bytes; ++i) ASSERT_EQ(document.DocInfo[i], doc_info_fill) << i;
}

TEST(AreaMarkers, AreDistinctAndNotFill) {
  const AreaMarker text = text_marker(), info = info_marker();
  EXPECT_NE(text, info);
  EXPECT_EQ(std::string(text.begin(), text.begin() + 8), "DVTEXT01");
  EXPECT_EQ(std::string(info.begin(), info.begin() + 8), "DVINFO01");
}

TEST(ResetDocument, LeavesNothingToRead) {
  load_test_doc(numbered_doc(3));
  reset_document();
  EXPECT_EQ(doc_byte(0), '\r');
  EXPECT_EQ(LineCount(), 0);
  EXPECT_EQ(Title(), "");
  EXPECT_EQ(DecodeLine(1, true), "");
}

}  // namespace
