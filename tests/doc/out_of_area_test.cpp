// Documents that break the building step's guarantees: every read must stay inside the two
// areas. DocInfo lies right after DocText in the address space, so its first bytes are set to
// 'X' here: a read past the end of DocText would bring them into the decoded text.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "doc/decode.h"
#include "doc/document.h"
#include "support/test_doc.h"

using namespace std::string_literals;

namespace {

// The offset just past the last byte of DocText, 64512. It fits in 16 bits, as do the line starts
// built from it, and a read at this offset must already count as outside the area.
constexpr uint16_t text_end = uint16_t(doc_text_bytes);

RawAreas guarded() {
  RawAreas a;
  // These ten bytes stop short of offset 10, the length byte of Title, so the string tests still
  // find the fill pattern there.
  for (size_t i = 0; i < 10; ++i) a.info[i] = 'X';
  a.info[compressed_at] = 1;  // Compressed
  return a;
}

TEST(OutOfArea, LinesEndAtTheEndOfDocText) {
  struct {
    const char* name;
    std::string tail;  // the last bytes of DocText, no carriage return after them
    uint16_t start;
    // The same text is expected from both DecodeLine calls below. In the case with the cut escape,
    // 'A' is followed by the escape pair 00 00 whose digit is missing. The escape then yields 0,
    // so 'A' is repeated zero times and the line is empty.
    std::string expected;
    bool is_run;
  } cases[] = {
      {"ordinary line", "abcdef", uint16_t(text_end - 6), "abcdef", false},
      {"literal marker is the last byte", "\x01", uint16_t(text_end - 1), "", false},
      {"attr run marker is the last byte", "\x1B", uint16_t(text_end - 1), "", true},
      // The missing count field reads as a carriage return, 13.
      {"run group cut after its character",
       "\x00"
       "A"s,
       uint16_t(text_end - 2), std::string(13, 'A'), true},
      {"escape cut before its digit",
       "\x00"
       "A\x00\x00"s,
       uint16_t(text_end - 4), "", true},
      {"attr run group cut after its attribute", "\x1B\x07"s, uint16_t(text_end - 2), std::string(13, ' '),
       true},
      {"line start at the end", "", text_end, "", false},
      {"line start past the end", "", 0xFFFF, "", false},
  };
  for (const auto& c : cases) {
    RawAreas a = guarded();
    // Placed so that the last byte of the tail is the last byte of DocText. An empty tail writes
    // nothing and leaves the fill.
    a.put_text(doc_text_bytes - c.tail.size(), c.tail);
    a.put_word(line_count_at, 1);
    a.set_line(1, c.start);
    a.load();
    EXPECT_EQ(DecodeLine(1, true), c.expected) << c.name;
    // DecodeLine leaves its finding in the shared line_kind, which load() has reset, so a run flag
    // from the case before cannot satisfy this check.
    EXPECT_EQ(line_kind.LineIsRun, c.is_run) << c.name;
    EXPECT_EQ(DecodeLine(1, false), c.expected) << c.name;
  }
}

TEST(OutOfArea, ReadersAnswerACarriageReturnPastTheEnd) {
  RawAreas a = guarded();
  a.put_text(doc_text_bytes - 2, "\x00\x00"s);
  a.load();
  EXPECT_EQ(doc_byte(text_end - 1), 0);
  EXPECT_EQ(doc_byte(text_end), '\r');
  EXPECT_EQ(doc_byte(0xFFFFFFFF), '\r');
  EXPECT_TRUE(IsEscape(text_end - 2));
  // An escape needs two zero bytes. Here the second would lie past the end, where a carriage
  // return is read instead.
  EXPECT_FALSE(IsEscape(text_end - 1));
  uint32_t pos = text_end - 2;
  EXPECT_EQ(ReadEscape(pos), 0);
  ClassifyLine(text_end);
  EXPECT_FALSE(line_kind.LineIsRun);
  pos = text_end;
  ReadRun(pos);
  EXPECT_EQ(line_kind.RunBytes, 0);
  // ReadRun moves the position it is given, but with nothing left to read it must stay where it
  // was.
  EXPECT_EQ(pos, text_end);
}

TEST(OutOfArea, AnUnterminatedDocTextDecodesEveryLine) {
  RawAreas a = guarded();
  for (auto& b : a.text) b = 'a';
  a.put_word(line_count_at, 3);
  a.set_line(1, 0);
  a.set_line(2, text_end - 300);
  a.set_line(3, text_end - 5);
  a.load();
  EXPECT_EQ(DecodeLine(1, true), std::string(255, 'a'));
  EXPECT_EQ(DecodeLine(2, true), std::string(255, 'a'));
  EXPECT_EQ(DecodeLine(3, true), "aaaaa");
}

TEST(OutOfArea, CountsAreTakenAtTheirLimits) {
  RawAreas a = guarded();
  a.put_word(line_count_at, 0xFFFF);
  a.info[41] = 255;     // HeaderCount
  a.info[166] = 57;     // MenuCount
  a.info[36079] = 141;  // SectionCount
  a.info[36361] = 11;   // InfoCount
  a.put_text(0, "only\r");
  a.set_line(16800, 0);
  a.load();
  EXPECT_EQ(LineCount(), 16800);
  EXPECT_EQ(HeaderCount(), 3);
  EXPECT_EQ(MenuCount(), 56);
  EXPECT_EQ(SectionCount(), 140);
  EXPECT_EQ(InfoCount(), 10);
  EXPECT_EQ(DecodeLine(16800, true), "only");
  EXPECT_EQ(DecodeLine(16801, true), "");
  EXPECT_EQ(DecodeLine(0xFFFF, true), "");

  // Counts within their limits stand as written.
  a.put_word(line_count_at, 16799);
  a.info[41] = 2;
  a.load();
  EXPECT_EQ(LineCount(), 16799);
  EXPECT_EQ(HeaderCount(), 2);
}

TEST(OutOfArea, StringsAreCutToTheirFields) {
  RawAreas a = guarded();
  a.info[10] = 255;
  a.info[124] = 255;
  a.info[2422] = 255;
  a.info[36893] = 255;
  // The field has its length byte at 36893 and 58 characters after it, up to 36951. One character
  // too many would bring in the 'R'.
  a.info[36952] = 'R';  // the byte after the last info line
  a.load();
  EXPECT_EQ(Title(), std::string(30, 'I'));
  EXPECT_EQ(HeaderLines(3), std::string(40, 'I'));
  EXPECT_EQ(MenuEntries(56), std::string(40, 'I'));
  EXPECT_EQ(InfoLines(10), std::string(58, 'I'));
}

TEST(OutOfArea, IndexesOutsideTheTablesReadNothing) {
  RawAreas a = guarded();
  a.load();
  EXPECT_EQ(HeaderLines(0), "");
  EXPECT_EQ(HeaderLines(4), "");
  EXPECT_EQ(MenuEntries(0), "");
  EXPECT_EQ(MenuEntries(57), "");
  EXPECT_EQ(InfoLines(0), "");
  EXPECT_EQ(InfoLines(11), "");
  EXPECT_EQ(SectionStarts(0), 0);
  EXPECT_EQ(SectionStarts(141), 0);
  // A line outside the table starts at the end of DocText, where a carriage return is read, so it
  // decodes as empty. Offset 0 would show the first line instead.
  EXPECT_EQ(LineStarts(-1), text_end);
  EXPECT_EQ(LineStarts(16801), text_end);
  EXPECT_EQ(DecodeLine(0, true), "");
  EXPECT_EQ(DecodeLine(-5, true), "");
}

TEST(OutOfArea, RandomAreasDecodeWithinTheirLimits) {
  // A fixed seed gives the same areas on each run, so a failure can be repeated.
  std::mt19937 random(20240601);
  for (int round = 0; round < 4; ++round) {
    RawAreas a;
    for (auto& b : a.text) b = uint8_t(random() % 8 == 0 ? '\r' : random());
    for (auto& b : a.info) b = uint8_t(random());
    // Written after the random fill, which would overwrite it. The count is cut to 16800, so the
    // loop goes through the whole table of random starts, some of them past the end of DocText.
    a.put_word(line_count_at, 0xFFFF);
    // Rounds 0 and 2 are uncompressed, rounds 1 and 3 compressed.
    a.info[compressed_at] = uint8_t(round & 1);
    a.load();
    for (int line = 1; line <= LineCount(); ++line) {
      ASSERT_LE(DecodeLine(line, true).size(), 255u);
      ASSERT_LE(DecodeLine(line, false).size(), 255u);
    }
  }
}

}  // namespace
