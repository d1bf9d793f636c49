// The first screen of a line is the same whether docpack stored it with letter groups or as
// plain bytes: every character and the "more to the right" mark, at every left margin. The
// lines are coded by docpack's own encoder and drawn by the page drawing.
#include <random>

#include "docpack/encode/encode.h"
#include "viewer_fixture.h"

namespace {

class CompressedPageTest : public ViewerTest {
 protected:
  // The row that line `text` gives at `margin`, stored compressed or not.
  std::string drawn(const std::string& text, int margin, bool compressed) {
    TestDoc doc;
    std::string stored, problem;
    EXPECT_TRUE(encode_text_line(text, compressed, margin, stored, problem)) << problem;
    doc.lines = {stored};
    doc.left_margin = uint8_t(margin);
    doc.compressed = compressed ? 1 : 0;
    prepare_drawing(doc);
    DrawLine(1, 2);
    return row_text(2);
  }

  void expect_same_row(const std::string& text, int margin) {
    EXPECT_EQ(drawn(text, margin, true), drawn(text, margin, false))
        << "margin " << margin << ": \"" << text << "\"";
  }
};

TEST_F(CompressedPageTest, AGroupWhollyBeyondTheEdgeKeepsTheCutMark) {
  // 80 characters at margin 2 end in columns 81 and 82 with "al", a letter group.
  const std::string text = repeat(78, 'x') + "al";
  EXPECT_EQ(drawn(text, 2, false).back(), '\xAF');
  expect_same_row(text, 2);
  // The same where the last character alone crosses the edge, and where a tab takes the line there.
  expect_same_row(repeat(77, 'x') + "al", 2);
  expect_same_row(repeat(72, 'x') + "\tal", 2);
  expect_same_row(repeat(78, 'x') + "the thing", 0);
}

TEST_F(CompressedPageTest, RandomLinesAtEveryMargin) {
  // Words rich in letter groups, blanks, tabs, highlights and tildes, so that groups meet the
  // edge in every way.
  const std::vector<std::string> pieces = {"the ", " will ", "thing", "al",     "ation", "s of ",
                                           "  ",   "    ",   "a",     "e",      "\t",    "\x06",
                                           "\x05", "~",      "ing ",  ", and ", "x"};
  std::mt19937 random(13);
  for (int margin = 0; margin <= 80; ++margin) {
    for (int n = 0; n < 12; ++n) {
      std::string text;
      const size_t length = 60 + random() % 60;
      while (text.size() < length) text += pieces[random() % pieces.size()];
      if (text[0] == '\x05') text[0] = 'y';
      expect_same_row(text, margin);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
