// docpack's byte level: code page 437 both ways, UTF-8 decoding, the optimal letter-group parse
// against greedy and against an exhaustive search, the screen rule, run fields and the choice
// of line kind, each checked against the viewer's own DecodeLine where the viewer reads it.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "doc/decode.h"
#include "doc/document.h"
#include "docpack/encode/encode.h"
#include "support/pc_test.h"
#include "support/test_doc.h"

using namespace std::string_literals;

namespace {

std::string utf8(char32_t c) {
  std::string s;
  append_utf8(s, c);
  return s;
}

// The stored line as the viewer decodes it, with controls kept.
std::string viewer_decode(const std::string& stored, bool compressed) {
  reset_pc();
  TestDoc doc;
  doc.lines = {stored};
  doc.compressed = compressed ? 1 : 0;
  load_test_doc(doc);
  return DecodeLine(1, true);
}

// The fewest bytes any parse of `text` takes, by trying every parse.
size_t exhaustive_size(const std::string& text, size_t from = 0) {
  if (from == text.size()) return 0;
  size_t best = 1 + exhaustive_size(text, from + 1);
  for (int code = word_code_first; code <= word_code_last; ++code) {
    const WordEntry& g = word_for(uint8_t(code));
    if (text.compare(from, g.length, g.text, g.length) == 0)
      best = std::min(best, 1 + exhaustive_size(text, from + g.length));
  }
  return best;
}

TEST(DocpackCp437, EveryByteComesBackFromItsUnicodeForm) {
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(cp437_from_unicode(cp437_unicode[size_t(b)]), b) << "byte " << b;
    const Utf8Line line = decode_utf8(utf8(cp437_unicode[size_t(b)]));
    ASSERT_EQ(line.bad_column, 0);
    ASSERT_EQ(line.chars.size(), 1u);
  }
}

TEST(DocpackCp437, FormsAndRefusals) {
  struct Case {
    char32_t ch;
    int byte;
  };
  const Case cases[] = {
      {U'A', 'A'},  {U'é', 0x82}, {U'░', 0xB0},   {U'═', 0xCD},  {U'☺', 0x01}, {U'♪', 0x0D},
      {U'←', 0x1B}, {U'⌂', 0x7F}, {0x00A0, 0xFF}, {U'β', 0xE1},  {U'ß', 0xE1}, {U'€', -1},
      {U'ŝ', -1},   {0x0007, -1}, {0x007F, -1},   {0x1F600, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(cp437_from_unicode(c.ch), c.byte) << std::hex << uint32_t(c.ch);
}

TEST(DocpackUtf8, MalformedSequencesNameTheirColumn) {
  struct Case {
    std::string bytes;
    int column;
  };
  const Case cases[] = {
      {"plain", 0},
      {"ab\xC3\xA9"
       "c",
       0},
      {"ab\x80", 3},          // a continuation byte alone
      {"a\xC3", 2},           // cut short at the end
      {"\xC0\xAF", 1},        // overlong "/"
      {"xy\xED\xA0\x80", 3},  // a surrogate
      {"\xE2\x82", 1},        // three-byte form cut short
      {"ok\xF8\x88\x80\x80", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_utf8(c.bytes).bad_column, c.column) << c.bytes;
}

TEST(DocpackCompress, OptimalBeatsGreedyOnTheseLines) {
  struct Case {
    const char* text;
    size_t greedy, optimal;
  };
  // Greedy takes the longest group at each point and pays for it later: in " the of " it takes
  // " the " and leaves "of " as three bytes, where " th" + "e of " is two.
  const Case cases[] = {
      {" the of ", 4, 2},    {"ing the", 3, 2}, {"all the", 3, 2},   {" is it ", 3, 2},
      {" in the", 3, 2},     {" thence", 3, 2}, {" lifeless", 4, 3}, {"tion of the", 4, 3},
      {"one of them", 5, 4}, {"   the", 3, 2},
  };
  for (const Case& c : cases) {
    const std::string greedy = compress_greedy(c.text), optimal = compress_optimal(c.text);
    EXPECT_EQ(greedy.size(), c.greedy) << c.text;
    EXPECT_EQ(optimal.size(), c.optimal) << c.text;
    EXPECT_EQ(expand_codes(optimal), c.text);
    EXPECT_EQ(expand_codes(greedy), c.text);
  }
}

TEST(DocpackCompress, OptimalEqualsExhaustiveSearchAndDecodesBack) {
  // Fragments of the table's groups, so that groups overlap and compete.
  const std::vector<std::string> pieces = {" ", "the", "e", " of", "s", "in", "g", "here", " to",
                                           "o", "th",  ".", "  ",  "a", "n",  "d", "r",    "ation"};
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int n = 1 + int(random() % 6);
    for (int i = 0; i < n; ++i) text += pieces[random() % pieces.size()];
    const std::string optimal = compress_optimal(text);
    ASSERT_EQ(optimal.size(), exhaustive_size(text)) << '"' << text << '"';
    ASSERT_LE(optimal.size(), compress_greedy(text).size());
    ASSERT_EQ(viewer_decode(optimal, true), text);
  }
}

// Column of each stored byte on the unscrolled page, and whether every group drawn there fits.
bool groups_fit_first_screen(const std::string& stored, int margin) {
  int column = margin + 1;
  for (char c : stored) {
    const uint8_t b = uint8_t(c);
    if (column > screen_columns) return true;  // the drawing has stopped
    if (in_code_set(b)) {
      if (column + word_for(b).length - 1 > screen_columns) return false;
      column += word_for(b).length;
    } else {
      column += b == tab_byte ? 8 : in_control_set(b) ? 0 : 1;
    }
  }
  return true;
}

TEST(DocpackCompress, NoGroupCrossesTheRightEdgeOfTheFirstScreen) {
  const std::string words = "the other thing is that you will have the time of your life, and there ";
  bool plain_parse_crosses = false;  // so that the rule is seen at work
  for (int margin : {0, 3, 7}) {
    for (size_t shift = 0; shift < 12; ++shift) {
      const std::string text = std::string(shift, 'x') + words + words + words;
      const std::string stored = compress_for_screen(text, margin);
      EXPECT_TRUE(groups_fit_first_screen(stored, margin)) << "margin " << margin << " shift " << shift;
      plain_parse_crosses = plain_parse_crosses || !groups_fit_first_screen(compress_optimal(text), margin);
      EXPECT_EQ(expand_codes(stored), text);
      // The rule costs at most a few bytes at the edge.
      EXPECT_LE(stored.size(), compress_optimal(text).size() + 5);
    }
  }
  EXPECT_TRUE(plain_parse_crosses);
  // Lines that end before the edge are not touched by it.
  EXPECT_EQ(compress_for_screen("all the things of the world", 0),
            compress_optimal("all the things of the world"));
}

TEST(DocpackRunFields, LineEndsAndEscapeStartsAreEscaped) {
  for (int v = 0; v < 256; ++v) {
    std::string out;
    append_run_field(out, uint8_t(v));
    const bool escaped = v == 0 || v == 9 || v == 10 || v == 13 || v == 26 || v == 27;
    EXPECT_EQ(out.size(), escaped ? 3u : 1u) << v;
    if (escaped) {
      EXPECT_EQ(out.substr(0, 2), "\0\0"s);
    }
  }
}

TEST(DocpackRunFields, TheViewerReadsEveryEscapedValueBack) {
  // Characters and counts that need escapes, in both run kinds.
  std::vector<RunGroup> groups;
  for (int v : {0, 9, 10, 13, 26, 27, 65})
    groups.push_back({uint8_t(v), uint8_t(v == 65 ? 'A' : v), uint8_t(v == 0 ? 1 : v)});
  for (bool attrs : {false, true}) {
    const std::string stored = encode_run_line(groups, attrs);
    EXPECT_EQ(stored.find('\r'), std::string::npos);
    reset_pc();
    TestDoc doc;
    doc.lines = {stored};
    load_test_doc(doc);
    uint32_t pos = LineStarts(1);
    ClassifyLine(pos);
    ASSERT_TRUE(line_kind.LineIsRun);
    EXPECT_EQ(line_kind.RunWithAttrs, attrs);
    ++pos;
    for (const RunGroup& g : groups) {
      ReadRun(pos);
      if (attrs) {
        EXPECT_EQ(line_kind.RunAttr, g.attr);
      }
      EXPECT_EQ(line_kind.RunChar, g.ch);
      EXPECT_EQ(line_kind.RunCount, g.count);
    }
    EXPECT_EQ(doc_byte(pos), 0x0D);
    std::vector<RunGroup> back;
    ASSERT_TRUE(read_run_groups(stored, back));
    ASSERT_EQ(back.size(), groups.size());
    for (size_t i = 0; i < groups.size(); ++i) EXPECT_EQ(back[i].count, groups[i].count);
  }
}

TEST(DocpackLineKinds, LiteralOnlyWhereTheLineNeedsIt) {
  struct Case {
    std::string text;
    bool compressed;
    bool literal;
  };
  const Case cases[] = {
      {"the plain text of the line", true, false},
      {"caf\x82 au lait", true, true},    // é is 130, a code in ordinary lines
      {"\x7F house", true, true},         // 127 is a code too
      {"\x01 smiles first", true, true},  // would be read as the literal marker
      {"a \x01 inside", true, false},
      {"\xFF is never a code", true, false},
      {"caf\x82 au lait", false, false},  // uncompressed: every byte is itself
      {"\x01 smiles first", false, false},
  };
  for (const Case& c : cases) {
    std::string stored, problem;
    ASSERT_TRUE(encode_text_line(c.text, c.compressed, 0, stored, problem)) << problem;
    EXPECT_EQ(line_kind_of(stored, c.compressed) == LineKind::literal, c.literal) << c.text;
    EXPECT_EQ(text_of_line(stored, c.compressed), c.text);
    EXPECT_EQ(viewer_decode(stored, c.compressed), c.text);
    EXPECT_EQ(line_kind.LiteralFlag, c.literal);
  }
}

TEST(DocpackLineKinds, LinesThatWouldReadAsPicturesAreRefused) {
  for (bool compressed : {true, false}) {
    for (const std::string& text : {"\x1B arrow first"s, "\0 nul first"s,
                                    "\x1B"
                                    "caf\x82"s}) {
      std::string stored, problem;
      EXPECT_FALSE(encode_text_line(text, compressed, 0, stored, problem));
      EXPECT_NE(problem.find("picture row"), std::string::npos) << problem;
    }
    std::string stored, problem;
    EXPECT_TRUE(encode_text_line("an arrow \x1B inside", compressed, 0, stored, problem));
    EXPECT_NE(line_kind_of(stored, compressed), LineKind::attr_run);
  }
}

}  // namespace
