// DecodeLine and the run-group readers on single lines: letter groups, tabs, literal and run
// lines, escapes, the colour switches kept or dropped, and the 255-character cut.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "doc/decode.h"
#include "doc/document.h"
#include "support/test_doc.h"

using namespace std::string_literals;

namespace {

// Checks how stored line bytes become text, mostly on documents of a single line. The table cases
// go through DecodeLine twice, once keeping the colour switches and once dropping them. Later
// tests take the steps one by one: ClassifyLine sets flags in the global line_kind from a marker
// byte, ReadRun relies on those flags to read one group, and ReadEscape reads a value written as
// two zeros and a digit. As line_kind outlives a call, tests that depend on its earlier contents
// set it first.
struct DecodeCase {
  const char* name;
  std::string bytes;  // the line without its carriage return
  uint8_t compressed;
  std::string kept;     // DecodeLine (1, true)
  std::string dropped;  // DecodeLine (1, false)
};

// The literal is broken after each code because a hex escape takes in every hex digit that
// follows: "\x03b" would be the single character 0x3B. In DecodeLine the six codes 3, 4, 5, 6, 16
// and 17 are the ones dropped when its second argument is false.
const std::string controls =
    "a\x03"
    "b\x04"
    "c\x05"
    "d\x06"
    "e\x10"
    "f\x11"
    "g"s;

// Lines holding a zero byte need the s suffix; without it the string would end at the first zero.
// The table must stay below controls, which it copies while it is being initialised. In a run line
// the marker is followed by pairs of character and count, and either may be an escape of two zeros
// and a digit. In the case for other escape digits, C and D get the count 0 and vanish, so only
// "E" is left.
const DecodeCase decode_cases[] = {
    {"lone carriage return", "", 1, "", ""},
    {"plain text", "Hello, world", 1, "Hello, world", "Hello, world"},
    {"tab is eight spaces", "a\tb", 1, "a        b", "a        b"},
    {"tab at the start and twice", "\t\tx", 1, std::string(16, ' ') + "x", std::string(16, ' ') + "x"},
    {"letter groups",
     "\x84"
     "a"
     "\xFE"
     "\x7F",
     1, " the aus will ", " the aus will "},
    {"byte 255 is no code", "\xFF", 1, "\xFF", "\xFF"},
    {"literal line keeps byte 200",
     "\x01"
     "A\xC8",
     1, "A\xC8", "A\xC8"},
    {"ordinary line expands byte 200", "A\xC8", 1, "Aen ", "Aen "},
    {"uncompressed keeps the leading 0x01", "\x01xy\xC8", 0, "\x01xy\xC8", "\x01xy\xC8"},
    {"uncompressed keeps codes", "\x84\xFE", 0, "\x84\xFE", "\x84\xFE"},
    {"colour switches", controls, 1, controls, "abcdefg"},
    {"colour switches in a literal line",
     "\x01"
     "\x06"
     "x\x04",
     1, "\x06x\x04", "x"},
    {"tilde stays", "~x~", 1, "~x~", "~x~"},
    {"form feed stays",
     "a\x0C"
     "b",
     1,
     "a\x0C"
     "b",
     "a\x0C"
     "b"},
    {"marker bytes inside a line stay",
     "a\x1B"
     "b\x00"
     "c\x01"s,
     1,
     "a\x1B"
     "b\x00"
     "c\x01"s,
     "a\x1B"
     "b\x00"
     "c\x01"s},
    {"run-program tag stays", "[X:prog.exe args]Run it", 1, "[X:prog.exe args]Run it",
     "[X:prog.exe args]Run it"},
    {"hidden prefix stays", "-C-centre", 1, "-C-centre", "-C-centre"},
    {"literal marker before an attr run marker",
     "\x01\x1B"
     "A\x03",
     1,
     "\x1B"
     "A\x03",
     "\x1B"
     "A"},
    {"literal marker before a run marker",
     "\x01\x00"
     "A\x03"s,
     1,
     "\x00"
     "A\x03"s,
     "\x00"
     "A"s},
    // Run lines: the marker is not text; characters below 32 show as spaces.
    {"run line, character 7 count 5", "\x00\x07\x05"s, 1, "     ", "     "},
    {"run line, several groups",
     "\x00"
     "a\x02"
     "b\x03"s,
     1, "aabbb", "aabbb"},
    {"run line, count 0",
     "\x00"
     "a\x00"
     "b\x01"s,
     1, "b", "b"},
    {"run line, character 0", "\x00\x00\x03"s, 1, "   ", "   "},
    {"run line, escape 3 is 13",
     "\x00"
     "B\x00\x00"
     "3"s,
     1, std::string(13, 'B'), std::string(13, 'B')},
    {"run line, escape 1 is 9 as a count",
     "\x00"
     "B\x00\x00"
     "1"s,
     1, std::string(9, 'B'), std::string(9, 'B')},
    {"run line, escape 2 as a character",
     "\x00\x00\x00"
     "2\x02"s,
     1, "  ", "  "},
    {"run line, escape 4 and 5",
     "\x00"
     "x\x00\x00"
     "4y\x00\x00"
     "5"s,
     1, std::string(26, 'x') + std::string(27, 'y'), std::string(26, 'x') + std::string(27, 'y')},
    {"run line, other escape digits are 0",
     "\x00"
     "C\x00\x00"
     "9D\x00\x00"
     "0E\x01"s,
     1, "E", "E"},
    {"run line ignores Compressed codes", "\x00\xC8\x02"s, 1, "\xC8\xC8", "\xC8\xC8"},
    {"run line shows control characters as spaces", "\x00\x06\x02"s, 1, "  ", "  "},
    {"attr run line, attribute has no effect",
     "\x1B\x4F"
     "A\x03"
     "\x1F"
     "b\x01",
     1, "AAAb", "AAAb"},
    {"attr run line, escapes in all three fields",
     "\x1B\x00\x00"
     "1\x00\x00"
     "5\x00\x00"
     "2"s,
     1, std::string(10, ' '), std::string(10, ' ')},
    {"run line in an uncompressed document",
     "\x00"
     "z\x04"s,
     0, "zzzz", "zzzz"},
};

// GoogleTest finds this overload by the argument's type and prints the case's name in a failure,
// in place of a dump of its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeLineCases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeLineCases, DecodesAsSpecified) {
  const DecodeCase& c = GetParam();
  // The compressed flag belongs to the document, so it is set while loading; DecodeLine takes only
  // the line number and the choice about colour switches.
  load_single_line(c.bytes, c.compressed);
  EXPECT_EQ(DecodeLine(1, true), c.kept);
  EXPECT_EQ(DecodeLine(1, false), c.dropped);
}

INSTANTIATE_TEST_SUITE_P(Lines, DecodeLineCases, ::testing::ValuesIn(decode_cases),
                         [](const ::testing::TestParamInfo<DecodeCase>& test) {
                           std::string name;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so the rest become underscores. Two cases must not differ in
                           // punctuation alone, or their names would clash. The cast is needed
                           // because isalnum is undefined for negative char values.
                           for (char ch : std::string(test.param.name))
                             name += (std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_');
                           return name;
                         });

// The limit applies to the decoded text, not to the stored bytes. The tab case has only 252 bytes
// but would decode to 250 + 16 = 266 characters.
TEST(DecodeLine, CutsAt255Characters) {
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"plain", std::string(300, 'a')},
      {"letter group across the limit", std::string(254, 'a') + "\x84" + "zzz"},
      {"tab across the limit", std::string(250, 'a') + "\t\t"},
      {"run groups",
       "\x00"
       "q\xFF"
       "r\xFF"s},
  };
  for (const auto& c : cases) {
    load_single_line(c.bytes);
    const std::string text = DecodeLine(1, true);
    EXPECT_EQ(text.size(), 255u) << c.name;
    // None of these lines has a colour switch, so both forms must be cut at the same place.
    EXPECT_EQ(text, DecodeLine(1, false)) << c.name;
  }
  load_single_line(std::string(254, 'a') + "\x84");
  // A letter group that crosses the limit is split: only its first character, a space, still fits
  // as number 255.
  EXPECT_EQ(DecodeLine(1, true), std::string(254, 'a') + " ");
  load_single_line(
      "\x00"
      "q\xFF"
      "r\xFF"s);
  // The first group fills the line exactly, so nothing of the second may appear.
  EXPECT_EQ(DecodeLine(1, true), std::string(255, 'q'));
  // A line of exactly 255 characters must come through whole, which guards against cutting one too
  // early.
  load_single_line(std::string(255, 'a'));
  EXPECT_EQ(DecodeLine(1, true), std::string(255, 'a'));
}

TEST(DecodeLine, FindsLinesThroughTheLineTable) {
  TestDoc doc;
  doc.lines = {"first", "",
               "\x00"
               "x\x03"s,
               "\x01"
               "\xC8",
               "last"};
  load_test_doc(doc);
  reset_line_kind();
  EXPECT_EQ(DecodeLine(1, true), "first");
  EXPECT_EQ(DecodeLine(2, true), "");
  EXPECT_EQ(DecodeLine(3, true), "xxx");
  EXPECT_EQ(DecodeLine(4, true), "\xC8");
  EXPECT_EQ(DecodeLine(5, true), "last");
  EXPECT_EQ(DecodeLine(6, true), "");  // above LineCount
}

TEST(DecodeLine, SetsTheLineKindFlags) {
  TestDoc doc;
  doc.lines = {
      "\x1B\x07"
      "a\x01",
      "\x00"
      "a\x01"s,
      "\x01"
      "lit",
      "plain"};
  load_test_doc(doc);
  reset_line_kind();
  struct {
    int line;
    bool with_attrs, without_attrs, is_run, literal;
  } expected[] = {
      {1, true, false, true, false},   {2, false, true, true, false}, {3, false, false, false, true},
      {4, false, false, false, false}, {2, false, true, true, false},  // a run line after a literal one is no
                                                                       // literal line
  };
  DecodeLine(3, true);
  for (const auto& e : expected) {
    DecodeLine(e.line, false);
    EXPECT_EQ(line_kind.RunWithAttrs, e.with_attrs) << e.line;
    EXPECT_EQ(line_kind.RunWithoutAttrs, e.without_attrs) << e.line;
    EXPECT_EQ(line_kind.LineIsRun, e.is_run) << e.line;
    EXPECT_EQ(line_kind.LiteralFlag, e.literal) << e.line;
  }

  // A line above LineCount decodes to nothing and leaves the flags as they were.
  DecodeLine(1, true);
  EXPECT_EQ(DecodeLine(5, true), "");
  EXPECT_TRUE(line_kind.LineIsRun);

  // Only the three run flags are checked after ClearLineKind; LiteralFlag is left out of the test.
  ClearLineKind();
  EXPECT_FALSE(line_kind.RunWithAttrs || line_kind.RunWithoutAttrs || line_kind.LineIsRun);
}

// The argument is an offset into the text, not a line number. Offset 2 is tried after offset 0 to
// show that the flag for attributes is cleared when the other one is set, and offset 1, an
// ordinary letter, must clear all three.
TEST(ClassifyLine, LooksOnlyAtTheFirstByte) {
  load_single_line(
      "\x1B"
      "a\x00"
      "b"s);
  ClassifyLine(0);
  EXPECT_TRUE(line_kind.RunWithAttrs && !line_kind.RunWithoutAttrs && line_kind.LineIsRun);
  ClassifyLine(2);
  EXPECT_TRUE(!line_kind.RunWithAttrs && line_kind.RunWithoutAttrs && line_kind.LineIsRun);
  ClassifyLine(1);
  EXPECT_FALSE(line_kind.RunWithAttrs || line_kind.RunWithoutAttrs || line_kind.LineIsRun);
}

TEST(ReadEscape, ValuesOfTheDigits) {
  const struct {
    char digit;
    uint8_t value;
  } cases[] = {{'1', 9}, {'2', 10}, {'3', 13}, {'4', 26}, {'5', 27}, {'0', 0}, {'6', 0}, {'A', 0}, {'\r', 0}};
  for (const auto& c : cases) {
    load_single_line("\x00\x00"s + c.digit + "x");
    EXPECT_TRUE(IsEscape(0));
    // Starting from 1 shows that ReadEscape adds its three bytes to RunBytes and does not
    // overwrite it, which lets ReadRun total a group of several fields. The position moves by
    // three as well, even for a digit that only yields 0.
    line_kind.RunBytes = 1;
    uint32_t pos = 0;
    EXPECT_EQ(ReadEscape(pos), c.value) << c.digit;
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(line_kind.RunBytes, 4);
  }
  load_single_line(
      "\x00"
      "a\x00"s);
  // An escape needs two zeros in a row. At offset 0 a single zero is followed by a letter, and at
  // offset 1 there is no zero at all.
  EXPECT_FALSE(IsEscape(0));
  EXPECT_FALSE(IsEscape(1));
}

// A group is an attribute, present only in attr run lines, then a character and a count. Each
// field takes one byte, or three as an escape, so a group is from 2 to 9 bytes long. In the last
// case the lone zero is the character and 'Q' the count, 81; the 0x02 after it is left for the
// next group.
TEST(ReadRun, ReadsOneGroupAndCountsItsBytes) {
  struct {
    const char* name;
    std::string line;  // the whole line, marker first; the group starts at offset 1
    uint8_t attr, ch, count, bytes;
  } cases[] = {
      {"run line",
       "\x00"
       "A\x05"s,
       0x1E, 'A', 5, 2},
      {"run line with escapes",
       "\x00\x00\x00"
       "1\x00\x00"
       "3"s,
       0x1E, 9, 13, 6},
      {"attr run line",
       "\x1B\x4F"
       "B\x07",
       0x4F, 'B', 7, 3},
      {"attr run line, all escapes",
       "\x1B\x00\x00"
       "2\x00\x00"
       "4\x00\x00"
       "5"s,
       10, 26, 27, 9},
      {"escape-looking zero then a byte",
       "\x00\x00"
       "Q\x02"s,
       0x1E, 0, 'Q', 2},
  };
  for (const auto& c : cases) {
    load_single_line(c.line);
    // A plain run line carries no attribute of its own, so RunAttr is expected to take this value;
    // the attr run lines must ignore it.
    line_kind.run_line_attr = 0x1E;
    // ReadRun learns from these flags whether the group begins with an attribute, so the line has
    // to be classified first.
    ClassifyLine(0);
    uint32_t pos = 1;
    ReadRun(pos);
    EXPECT_EQ(line_kind.RunAttr, c.attr) << c.name;
    EXPECT_EQ(line_kind.RunChar, c.ch) << c.name;
    EXPECT_EQ(line_kind.RunCount, c.count) << c.name;
    EXPECT_EQ(line_kind.RunBytes, c.bytes) << c.name;
    EXPECT_EQ(pos, 1u + c.bytes) << c.name;
  }

  // At the carriage return nothing is read.
  load_single_line("\x00"s);
  ClassifyLine(0);
  // The 'z' is a mark: it must survive, because at the end of the line ReadRun leaves the earlier
  // character alone and reports the end through RunBytes being 0.
  line_kind.RunChar = 'z';
  uint32_t pos = 1;
  ReadRun(pos);
  EXPECT_EQ(pos, 1u);
  EXPECT_EQ(line_kind.RunBytes, 0);
  EXPECT_EQ(line_kind.RunChar, 'z');
}

// The border lies between 31 and 32. Codes from 127 up are passed through, so the upper half of
// the character set stays visible in run lines.
TEST(VisibleChar, ControlCharactersBecomeSpaces) {
  EXPECT_EQ(VisibleChar(0), ' ');
  EXPECT_EQ(VisibleChar(7), ' ');
  EXPECT_EQ(VisibleChar(31), ' ');
  EXPECT_EQ(VisibleChar(32), ' ');
  EXPECT_EQ(VisibleChar('A'), 'A');
  EXPECT_EQ(VisibleChar(127), 127);
  EXPECT_EQ(VisibleChar(255), 255);
}

}  // namespace
