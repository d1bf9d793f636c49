// Tag grammar, which lines count as tag lines, and the reader's choice among the tags of a page.
#include <gtest/gtest.h>

#include <algorithm>

#include "launch_fixture.h"

namespace {

struct ParseCase {
  const char* line;
  const char* program;
  const char* arguments;
  bool skip_pause;
  bool no_swap;
};

constexpr ParseCase parse_cases[] = {
    {"[X:prog]Caption", "PROG", "", false, false},
    {"[X-P:prog]", "PROG", "", true, false},
    {"[X-S:prog]", "PROG", "", false, true},
    {"[X -s  -p:prog]", "PROG", "", true, true},  // blanks before each slot, lower case
    {"[X-Q:prog]", "PROG", "", false, false},     // an unknown letter sets nothing
    {"[X-P-Q-S:prog]", "PROG", "", true, false},  // a third option is passed over
    {"[X-Pxyz:prog]", "PROG", "", true, false},   // text before the colon is passed over
    {"[X:prog -P]", "PROG", "-P", false, false},  // options after the colon are arguments
    {"[X:Prog   Arg One  ]x", "PROG", "Arg One  ", false, false},
    {"[X: prog arg]", "", "prog arg", false, false},  // a blank right after the colon
    {"[X:]]caption", "]", "", false, false},          // "]" right after the colon is command
    {"[X:a]", "A", "", false, false},
    {"[X:c:\\bin\\t.exe  x]y]", "C:\\BIN\\T.EXE", "x", false, false},
    {"[X:echo a:b]", "ECHO", "a:b", false, false},
    // Malformed: no colon after the slots, no "]" from the second character after the colon.
    {"[X prog]", "", "", false, false},
    {"[X:prog", "", "", false, false},
    {"[X:]", "", "", false, false},
    {"[X-:prog]", "", "", false, false},  // the slot's letter was the colon
    {"[x:prog]", "", "", false, false},
};

TEST(ParseExecTag, TableOfTags) {
  for (const ParseCase& c : parse_cases) {
    std::string program = "stale", arguments = "stale";
    tags.SkipPause = !c.skip_pause;
    tags.NoSwap = !c.no_swap;
    ParseExecTag(c.line, program, arguments);
    EXPECT_EQ(program, c.program) << c.line;
    EXPECT_EQ(arguments, c.arguments) << c.line;
    EXPECT_EQ(tags.SkipPause, c.skip_pause) << c.line;
    EXPECT_EQ(tags.NoSwap, c.no_swap) << c.line;
  }
}

TEST(ParseExecTag, ArgumentsKeepEveryByteAfterTheirLeadingBlanks) {
  std::string program, arguments;
  ParseExecTag("[X:run  \x06Hi\x04 \"a b\" ~]cap", program, arguments);
  EXPECT_EQ(program, "RUN");
  EXPECT_EQ(arguments, "\x06Hi\x04 \"a b\" ~");
}

class TagLineTest : public LaunchTest {};

TEST_F(TagLineTest, WhichLinesAreTags) {
  const std::string run_line = std::string("\x00", 1) +
                               "[\x01X\x01:\x01"
                               "a\x01]\x01";
  const std::string attr_run_line =
      "\x1B\x07[\x01\x07X\x01\x07:\x01\x07"
      "a\x01\x07]\x01";
  start({
      "[X:prog]Caption",      // 1 ordinary
      "\x01[X:prog]Literal",  // 2 literal line
      run_line,               // 3 run line whose text is "[X:a]"
      attr_run_line,          // 4 attribute run line, same text
      "[x:prog]lower",        // 5
      " [X:prog]",            // 6 not at position 1
      "[X prog]",             // 7 no colon
      "[X:prog",              // 8 no closing bracket
      "[X:]]ok",              // 9 "]" right after the colon
      "\t[X:prog]",           // 10 a tab decodes to blanks first
  });
  const bool expected[] = {true, true, false, false, false, false, false, false, true, false};
  for (uint16_t line = 1; line <= 10; ++line)
    EXPECT_EQ(IsTagLine(line), expected[line - 1]) << "line " << line;
  EXPECT_FALSE(IsTagLine(0));
  EXPECT_FALSE(IsTagLine(11));  // beyond LineCount
}

// The page as the viewer draws it: rows 2.. show lines TopLine + 1 ...
std::vector<std::string> lines_with_tags_at(int count, std::vector<int> tag_lines) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) {
    bool tag = std::find(tag_lines.begin(), tag_lines.end(), i) != tag_lines.end();
    lines.push_back(tag ? "[X:NOPROG" + std::to_string(i) + "]Run " + std::to_string(i)
                        : "Line " + std::to_string(i));
  }
  return lines;
}

constexpr char prompt[] = " Select program to execute with arrow keys, Press Enter or X to execute, or Esc ";

class SelectTest : public LaunchTest {
 protected:
  // Runs SelectRunTag until it waits for a key that is not there; true when it did wait.
  bool select_until_keys_run_out() {
    try {
      SelectRunTag();
    } catch (const KeysExhausted&) {
      return true;
    }
    return false;
  }
  bool row_highlighted(int row) {
    for (int x = 1; x <= 80; ++x)
      if (cell_attr(x, row) != 0x30) return false;
    return true;
  }
  int highlighted_row() {
    for (int row = 2; row <= 24; ++row)
      if (row_highlighted(row)) return row;
    return 0;
  }
};

TEST_F(SelectTest, PageWithoutTagsOnlyRedraws) {
  start(lines_with_tags_at(60, {1, 40}));  // tags above and below the page are not offered
  viewer.TopLine = 1;
  viewer.CurrentLine = 2;
  DrawStatusRows();
  DrawPage();
  const std::string before = dump_screen(25);
  PutString(1, 25, 0x4E, "scribble");
  EXPECT_FALSE(select_until_keys_run_out());
  EXPECT_EQ(dump_screen(25), before);
}

TEST_F(SelectTest, SingleTagRunsAtOnceWithoutPrompt) {
  start(lines_with_tags_at(30, {17}));
  EXPECT_TRUE(select_until_keys_run_out());  // waiting on the launcher's message
  EXPECT_NE(row_text(10).find("NOPROG17 not found.  Press any key."), std::string::npos) << dump_screen(25);
}

TEST_F(SelectTest, PromptAndHighlightOnTheFirstTag) {
  start(lines_with_tags_at(40, {3, 10, 20}));
  EXPECT_TRUE(select_until_keys_run_out());
  EXPECT_EQ(row_text(25), prompt);
  EXPECT_EQ(cell_attr(1, 25), 0x4E);
  EXPECT_EQ(highlighted_row(), 4);  // line 3 on row 4
  // Characters stay as drawn; only the colours change.
  EXPECT_EQ(row_text(4).substr(0, 5), "Run 3");
}

TEST_F(SelectTest, StepsMoveTheOneHighlight) {
  start(lines_with_tags_at(40, {3, 10, 20}));
  key_ext(scan::down);
  key_ext(scan::right);
  EXPECT_TRUE(select_until_keys_run_out());
  EXPECT_EQ(highlighted_row(), 21);
  EXPECT_FALSE(row_highlighted(4));
  EXPECT_FALSE(row_highlighted(11));
  EXPECT_EQ(row_text(11).substr(0, 6), "Run 10");  // redrawn in its normal colours
  EXPECT_EQ(cell_attr(1, 11), viewer.NormalAttr);

  start(lines_with_tags_at(40, {3, 10, 20}));
  key_ext(scan::down);
  key_ext(scan::down);
  key_ext(scan::down);  // past the last tag: back to the first
  EXPECT_TRUE(select_until_keys_run_out());
  EXPECT_EQ(highlighted_row(), 4);

  start(lines_with_tags_at(40, {3, 10, 20}));
  key_ext(scan::up);  // before the first tag: to the last
  EXPECT_TRUE(select_until_keys_run_out());
  EXPECT_EQ(highlighted_row(), 21);

  start(lines_with_tags_at(40, {3, 10, 20}));
  key_ext(scan::left);
  key_ext(scan::left);
  EXPECT_TRUE(select_until_keys_run_out());
  EXPECT_EQ(highlighted_row(), 11);
}

TEST_F(SelectTest, EnterXAndLowerXChooseTheHighlightedTag) {
  for (const char* choose : {"\r", "X", "x"}) {
    start(lines_with_tags_at(40, {3, 10}));
    key_ext(scan::down);
    keys(choose);
    EXPECT_TRUE(select_until_keys_run_out());
    EXPECT_NE(row_text(10).find("NOPROG10 not found."), std::string::npos) << "key " << int(choose[0]) << "\n"
                                                                           << dump_screen(25);
  }
}

TEST_F(SelectTest, EscLeavesThePageAsItWas) {
  start(lines_with_tags_at(40, {3, 10}));
  const std::string before = dump_screen(25);
  key_ext(scan::down);
  keys("\x1b");
  EXPECT_FALSE(select_until_keys_run_out());
  EXPECT_EQ(dump_screen(25), before);
  EXPECT_EQ(machine.keys.size(), 0u);
}

TEST_F(SelectTest, OtherKeysNeitherChooseNorEnd) {
  start(lines_with_tags_at(40, {3, 10}));
  const uint8_t extended_like_choices[] = {13, 27, 88, 120};  // 120 folds to "X"
  for (uint8_t scan_code : extended_like_choices) key_ext(scan_code);
  keys("q 1");
  key_ext(scan::f1);
  EXPECT_TRUE(select_until_keys_run_out());
  EXPECT_EQ(row_text(25), prompt);  // still choosing, nothing ran
  EXPECT_EQ(highlighted_row(), 4);
}

TEST_F(SelectTest, MonochromeColours) {
  start(lines_with_tags_at(40, {3, 10}), AdapterKind::mda);
  EXPECT_TRUE(select_until_keys_run_out());
  EXPECT_EQ(cell_attr(1, 25), 0x70);
  EXPECT_EQ(cell_attr(1, 4), 0x70);
  EXPECT_EQ(cell_attr(80, 4), 0x70);
}

}  // namespace
