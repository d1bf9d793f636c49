// The key loop: page, line and sideways moves with their limits, the keys that share a code,
// the section keys, the colour key, the quit question, the repeat by Enter, and a change of
// the terminal's height.
#include "platform/terminal/style.h"
#include "viewer_fixture.h"

namespace {

// Queues the key without running anything; the loop sees it at the next go(), so several moves can
// be lined up first.
void press_ext(uint8_t code, int times = 1) {
  for (int i = 0; i < times; ++i) key_ext(code);
}

// Keys are queued first, then the viewer runs until it has used them up and waits for another. At
// that point the run comes back to the test, which reads the viewer's fields and the screen, and
// go() continues from the same place.
class KeyLoopTest : public ViewerTest {
 protected:
  // Starts the viewer on the document and runs the keys queued so far.
  void open(const TestDoc& doc) { ASSERT_EQ(run_viewer(doc).kind, RunEnd::waiting_for_key) << screen(); }
  // A failed ASSERT leaves just this helper, and the calling test goes on with its next line.
  void go() { ASSERT_EQ(resume().kind, RunEnd::waiting_for_key) << screen(); }
  // TopLine counts the lines above the page, so with TopLine 22 the first line shown is 23. It
  // stands on row 2, under the top status row. The text check expects the lines of numbered_doc,
  // not moved sideways.
  void expect_top(int top_line) {
    EXPECT_EQ(viewer.TopLine, top_line);
    EXPECT_EQ(viewer.CurrentLine, top_line + 1);
    if (top_line + 1 <= LineCount()) {
      EXPECT_EQ(TrimRight(row_text(2)), "Line " + std::to_string(top_line + 1));
    }
  }
};

TEST_F(KeyLoopTest, PageMoves) {
  open(numbered_doc(281));
  // On 25 rows the page has 23 lines, rows 2 to 24, and a page move goes 22, keeping one line in
  // view. The status row gives the last line shown, 22 + 23 = 45, and 45 of 281 is 16%.
  press_ext(scan::pgdn);
  go();
  expect_top(22);
  EXPECT_EQ(row_text(25, 4, 13), "   45  16%");  // the position follows every key
  press_ext(scan::pgup);
  go();
  expect_top(0);
  press_ext(scan::down, 9);
  go();
  expect_top(9);
  press_ext(scan::pgup);  // from line 10 lands on line 1
  go();
  expect_top(0);
  press_ext(scan::pgup);  // refused at the top
  go();
  expect_top(0);
  // Thirty lines down and one page up: 30 - 22 = 8. The earlier PgUp from 9 had less than a page
  // above it and stopped at 0.
  press_ext(scan::down, 30);
  press_ext(scan::pgup);
  go();
  expect_top(8);
  // End puts the last line on the last text row: 281 - 23 = 258.
  press_ext(scan::end);
  go();
  expect_top(258);
  EXPECT_EQ(TrimRight(row_text(24)), "Line 281");
  EXPECT_EQ(row_text(25, 4, 13), "  281 100%");
  press_ext(scan::pgdn);  // refused on the last page
  press_ext(scan::down);
  go();
  expect_top(258);
  press_ext(scan::home);
  go();
  expect_top(0);
  press_ext(scan::up);
  go();
  expect_top(0);
}

TEST_F(KeyLoopTest, PageForwardNearTheEndLeavesBlankRows) {
  open(numbered_doc(30));
  press_ext(scan::pgdn);
  go();
  expect_top(22);
  EXPECT_EQ(TrimRight(row_text(9)), "Line 30");
  EXPECT_EQ(TrimRight(row_text(10)), "");
  press_ext(scan::pgdn);
  go();
  expect_top(22);
}

TEST_F(KeyLoopTest, EndDoesNothingWhenTheDocumentFitsOnOnePage) {
  // 23 lines fill rows 2 to 24 exactly, the largest document with nowhere to move.
  open(numbered_doc(23));
  press_ext(scan::end);
  press_ext(scan::pgdn);
  keys(" ");
  go();
  expect_top(0);
}

TEST_F(KeyLoopTest, SpaceMovesOneLine) {
  open(numbered_doc(281));
  keys("   ");
  go();
  expect_top(3);
}

struct SameCodeCase {
  const char* name;
  uint8_t code;
  int start_top;
  int start_offset;
  int expected_top;
  int expected_offset;
};
// googletest finds this by argument-dependent lookup and shows the key's name in place of the
// struct's raw bytes.
void PrintTo(const SameCodeCase& c, std::ostream* os) { *os << c.name; }

class SameCodeTest : public KeyLoopTest, public ::testing::WithParamInterface<SameCodeCase> {};

TEST_P(SameCodeTest, KeysWithTheSameCodeActAlike) {
  const SameCodeCase& c = GetParam();
  open(numbered_doc(281));
  // The start position is set after open(), which begins a new run. The two line fields go
  // together, because the loop keeps CurrentLine one above TopLine. The page is not redrawn here,
  // so the test checks fields and not rows.
  viewer.TopLine = uint16_t(c.start_top);
  viewer.CurrentLine = uint16_t(c.start_top + 1);
  viewer.HorizOffset = uint8_t(c.start_offset);
  key_ext(c.code);
  go();
  EXPECT_EQ(viewer.TopLine, c.expected_top) << c.name;
  EXPECT_EQ(viewer.CurrentLine, c.expected_top + 1) << c.name;
  EXPECT_EQ(viewer.HorizOffset, c.expected_offset) << c.name;
}

// Pages move 22 lines (50 to 28 or 72) and End goes to 258. Sideways steps are 1 or 8 columns and
// stop at 0 on the left. On the right the limit is tested before the step: from 185 a step is
// still taken, to 186 or 193, and from 186 it is refused.
INSTANTIATE_TEST_SUITE_P(
    Keys, SameCodeTest,
    ::testing::Values(
        SameCodeCase{"Up", 0x48, 50, 0, 49, 0}, SameCodeCase{"Alt-F1", 0x68, 50, 0, 49, 0},
        SameCodeCase{"Down", 0x50, 50, 0, 51, 0}, SameCodeCase{"Alt-F9", 0x70, 50, 0, 51, 0},
        SameCodeCase{"PgUp", 0x49, 50, 0, 28, 0}, SameCodeCase{"Alt-F2", 0x69, 50, 0, 28, 0},
        SameCodeCase{"PgDn", 0x51, 50, 0, 72, 0}, SameCodeCase{"Alt-F10", 0x71, 50, 0, 72, 0},
        SameCodeCase{"Home", 0x47, 50, 0, 0, 0}, SameCodeCase{"Ctrl-F10", 0x67, 50, 0, 0, 0},
        SameCodeCase{"Ctrl-PgUp", 0x84, 50, 0, 0, 0}, SameCodeCase{"End", 0x4F, 50, 0, 258, 0},
        SameCodeCase{"Alt-F8", 0x6F, 50, 0, 258, 0}, SameCodeCase{"Ctrl-PgDn", 0x76, 50, 0, 258, 0},
        SameCodeCase{"Shift-F3", 0x56, 50, 0, 258, 0}, SameCodeCase{"Left", 0x4B, 0, 5, 0, 4},
        SameCodeCase{"Alt-F4", 0x6B, 0, 5, 0, 4}, SameCodeCase{"Left at 0", 0x4B, 0, 0, 0, 0},
        SameCodeCase{"Right", 0x4D, 0, 5, 0, 6}, SameCodeCase{"Alt-F6", 0x6D, 0, 5, 0, 6},
        SameCodeCase{"Right at 185", 0x4D, 0, 185, 0, 186},
        SameCodeCase{"Right at 186", 0x4D, 0, 186, 0, 186}, SameCodeCase{"Del", 0x53, 0, 20, 0, 12},
        SameCodeCase{"Ctrl-Left", 0x73, 0, 20, 0, 12}, SameCodeCase{"Shift-Tab", 0x0F, 0, 5, 0, 0},
        SameCodeCase{"Shift-Tab at 8", 0x0F, 0, 8, 0, 0}, SameCodeCase{"Shift-F1", 0x54, 0, 20, 0, 28},
        SameCodeCase{"Ctrl-Right", 0x74, 0, 20, 0, 28},
        SameCodeCase{"Ctrl-Right at 186", 0x74, 0, 186, 0, 186},
        SameCodeCase{"Ctrl-Right at 185", 0x74, 0, 185, 0, 193},
        SameCodeCase{"unknown key", 0x3C, 50, 5, 50, 5}),
    [](const auto& test) {
      // googletest accepts letters, digits and underscores in these names, so "Ctrl-F10" becomes
      // "Ctrl_F10". Two cases whose names differ just in punctuation would collide.
      std::string s = test.param.name;
      for (char& ch : s)
        if (!isalnum(uint8_t(ch))) ch = '_';
      return s;
    });

TEST_F(KeyLoopTest, SidewaysLimits) {
  TestDoc doc = numbered_doc(30);
  doc.lines[0] = repeat(250, 'x') + "END";
  open(doc);
  press_ext(scan::right, 200);
  go();
  EXPECT_EQ(viewer.HorizOffset, 186);
  EXPECT_EQ(row_text(2, 1, 1), "\xAE");
  // The offset is 186 after the Right keys, one too many for Tab, so all thirty are refused.
  keys(std::string(30, '\t'));
  go();
  EXPECT_EQ(viewer.HorizOffset, 186);  // Tab needs 185 or less
  // Back at 0, Tab reaches 184 after 23 steps, which is still within 185, so one more step is
  // taken to 192.
  press_ext(scan::shift_tab, 30);
  keys(std::string(30, '\t'));
  go();
  EXPECT_EQ(viewer.HorizOffset, 192);  // steps of 8 from 0
  // Starting from 1, 23 steps give 185, the last offset that allows a step, and the next one
  // reaches 193, the furthest right this test gets.
  press_ext(scan::shift_tab, 30);
  press_ext(scan::right);
  keys(std::string(30, '\t'));
  go();
  EXPECT_EQ(viewer.HorizOffset, 193);
  // At offset 193 column 1 would show character 194, but the mark covers it. Columns 2 to 57 show
  // characters 195 to 250, the last 56 x's, and END follows.
  EXPECT_EQ(row_text(2, 1, 64), "\xAE" + repeat(56, 'x') + "END" + repeat(4, ' '));
  // 193 - 3 = 190, and one step of 8 back gives 182.
  press_ext(scan::left, 3);
  press_ext(scan::shift_tab);
  go();
  EXPECT_EQ(viewer.HorizOffset, 182);
  press_ext(scan::shift_tab, 30);
  go();
  EXPECT_EQ(viewer.HorizOffset, 0);
  EXPECT_EQ(row_text(2, 1, 3), "xxx");
}

TEST_F(KeyLoopTest, PlainKeysIgnoreTheirExtendedTwins) {
  // Alt-Q (extended 0x10) is no key of the loop, and PgDn's code is the letter "Q".
  open(numbered_doc(281));
  key_ext(0x10);
  // If the loop took this code for the letter, the run would return and go() would fail; instead
  // the page moves to 22.
  key_ext(0x51);  // PgDn shares its code with "Q"
  go();
  expect_top(22);
  keys("Q");
  EXPECT_EQ(resume().kind, RunEnd::returned);
}

TEST_F(KeyLoopTest, LowerCaseLettersActAsCapitals) {
  open(numbered_doc(281));
  keys("q");
  EXPECT_EQ(resume().kind, RunEnd::returned);
}

class SectionKeyTest : public KeyLoopTest {
 protected:
  // 100 lines, a title page, sections at 10, 40 and 70; no menu.
  TestDoc doc() {
    TestDoc d = numbered_doc(100);
    d.section_starts = {10, 40, 70};
    return d;
  }
  void at(int line) {
    viewer.TopLine = uint16_t(line - 1);
    viewer.CurrentLine = uint16_t(line);
    DrawPage();
  }
};

TEST_F(SectionKeyTest, NextAndPreviousSection) {
  struct Case {
    int from;
    char key;
    int to;
  };
  const Case cases[] = {
      {1, '+', 10},  {5, '+', 10},  {10, '+', 40}, {39, '+', 40},
      {55, '+', 70}, {70, '+', 70}, {95, '+', 95},  // the last section: nothing
      {70, '-', 40}, {40, '-', 10}, {10, '-', 10},  // from a section's first line
      {75, '-', 70}, {41, '-', 40}, {15, '-', 10},  // from inside a section
      {5, '-', 1},   {1, '-', 1},                   // before the first section
  };
  open(doc());
  // The cases share one run; at() gives each its own starting place.
  for (const Case& c : cases) {
    at(c.from);
    keys(std::string(1, c.key));
    go();
    EXPECT_EQ(viewer.TopLine, c.to - 1) << c.key << " from " << c.from;
    EXPECT_EQ(viewer.CurrentLine, c.to) << c.key << " from " << c.from;
    EXPECT_EQ(TrimRight(row_text(2)), "Line " + std::to_string(c.to));
  }
}

TEST_F(SectionKeyTest, OneSectionOrNone) {
  TestDoc one = doc();
  one.section_starts = {10};
  open(one);
  at(50);
  keys("-");
  go();
  expect_top(0);
  at(50);
  keys("+");
  go();
  expect_top(49);
  at(5);
  keys("+");
  go();
  expect_top(9);

  TestDoc none = doc();
  none.section_starts = {};
  open(none);
  at(50);
  keys("+");
  go();
  expect_top(49);
  keys("-");
  go();
  expect_top(0);
}

TEST_F(SectionKeyTest, SectionStartAndEnd) {
  struct Case {
    int line;
    int start, end, section;
  };
  const Case cases[] = {{1, 10, 39, 0},  {9, 10, 39, 0},  {10, 10, 39, 1},
                        {39, 10, 39, 1}, {40, 40, 69, 2}, {100, 70, 100, 3}};
  load_test_doc(doc());
  for (const Case& c : cases) {
    viewer.CurrentLine = uint16_t(c.line);
    // SectionStart also sets CurrentSection from CurrentLine, so the number is checked after this
    // call.
    EXPECT_EQ(SectionStart(), c.start) << c.line;
    EXPECT_EQ(viewer.CurrentSection, c.section) << c.line;
    EXPECT_EQ(SectionEnd(), c.end) << c.line;
  }
  TestDoc one = doc();
  one.section_starts = {10};
  load_test_doc(one);
  viewer.CurrentLine = 3;
  EXPECT_EQ(SectionStart(), 10);
  EXPECT_EQ(SectionEnd(), 100);
  viewer.CurrentLine = 30;
  EXPECT_EQ(SectionStart(), 10);
  EXPECT_EQ(viewer.CurrentSection, 1);
  EXPECT_EQ(SectionEnd(), 100);
  TestDoc none = doc();
  none.section_starts = {};
  load_test_doc(none);
  EXPECT_EQ(SectionStart(), 1);
  EXPECT_EQ(viewer.CurrentSection, 0);
  EXPECT_EQ(SectionEnd(), 100);
}

TEST_F(KeyLoopTest, ColourKeyCyclesTheSchemes) {
  TestDoc doc = numbered_doc(30);
  // Scheme 18 is the last, so starting at 17 takes the key through the step to 18 and the wrap to
  // 0.
  doc.colour_scheme = 17;
  open(doc);
  EXPECT_EQ(cell_attr(1, 2), 0x8F);
  key_ext(scan::alt_c);
  go();
  EXPECT_EQ(ColourScheme(), 18);
  EXPECT_EQ(cell_attr(1, 2), 0xF0);
  EXPECT_EQ(cell_attr(1, 1), 0x70);
  key_ext(scan::alt_c);
  go();
  EXPECT_EQ(ColourScheme(), 0);
  EXPECT_EQ(viewer.NormalAttr, 0x07);
  EXPECT_EQ(cell_attr(1, 2), 0x07);
  EXPECT_EQ(viewer.PromptAttr, 0x1F);
  key_ext(scan::alt_c);
  go();
  EXPECT_EQ(ColourScheme(), 1);
  // Three presses queued together each count: 1 to 4.
  for (int i = 0; i < 3; ++i) key_ext(scan::alt_c);
  go();
  EXPECT_EQ(ColourScheme(), 4);
  EXPECT_EQ(viewer.PromptAttr, 0x0F);
  EXPECT_EQ(cell_attr(1, 25), 0x1E);
}

// On a terminal of eight colours (no bright backgrounds, bold for bright text) every scheme
// keeps its text apart from its background, and its status rows apart from its page.
TEST_F(KeyLoopTest, EverySchemeStaysReadableOnEightColours) {
  open(numbered_doc(30));
  const StyleContext eight{false, false, 8};
  auto background = [](uint8_t attr) { return attr >> 4; };
  // 0 to 18 are the schemes the colour key cycles through.
  for (int n = 0; n <= 18; ++n) {
    set_colour_scheme(uint8_t(n));
    ApplyColourScheme(n);
    SetPromptAttr();
    const uint8_t attrs[] = {viewer.NormalAttr, viewer.High1Attr,  viewer.High2Attr, viewer.High3Attr,
                             viewer.StatusAttr, viewer.PromptAttr, viewer.MatchAttr};
    for (uint8_t attr : attrs) {
      const CellStyle s = style_for_attribute(attr, eight);
      // Dropping from sixteen colours to eight can make different halves equal: in 0x08 the text
      // is colour 8 and the background 0, and without the bright bit both are 0. The style has to
      // keep such pairs apart. Attributes whose halves are equal from the start are left out.
      if ((attr & 0x0F) != background(attr)) {
        EXPECT_NE(s.fg, s.bg) << "scheme " << n << " attribute " << int(attr);
      }
    }
    // A scheme whose status rows share the page's background has nothing to keep apart.
    if (background(viewer.StatusAttr) != background(viewer.NormalAttr)) {
      EXPECT_NE(style_for_attribute(viewer.StatusAttr, eight).bg,
                style_for_attribute(viewer.NormalAttr, eight).bg)
          << "scheme " << n;
    }
  }
}

TEST_F(KeyLoopTest, ColourKeyDoesNothingOnMonochrome) {
  // The adapter has to be chosen before open(), so that the viewer starts on it.
  start(AdapterKind::vga_mono);
  TestDoc doc = numbered_doc(30);
  doc.colour_scheme = 5;
  open(doc);
  key_ext(scan::alt_c);
  go();
  EXPECT_EQ(ColourScheme(), 5);
  EXPECT_EQ(viewer.NormalAttr, 0x07);
}

TEST_F(KeyLoopTest, QuitQuestionAndItsAnswers) {
  struct Case {
    std::string answer;
    bool quits;
  };
  const Case cases[] = {{"\r", true}, {"y", true},     {"Y", true},
                        {"n", false}, {"\x1b", false}, {"xzN", false}};
  for (const Case& c : cases) {
    // A quitting answer ends the run, so each case starts afresh.
    start();
    TestDoc doc = numbered_doc(30);
    doc.menu = {"Only"};
    doc.section_starts = {1};
    open(doc);
    const std::string bottom = row_text(25);
    keys("\x1b");
    bool asked = false;
    // Registered before resume() and run once the Escape has been used up and the viewer waits for
    // the answer, which is queued after these checks. In "xzN" the first two keys are ignored and
    // the N decides.
    at_wait(
        [&] {
          asked = true;
          EXPECT_EQ(row_text(25, 1, 17), "  Quit? (Y/N) Y  ");
          // The question covers 17 columns and the rest of the row stays. substr counts from 0, so
          // 17 is column 18.
          EXPECT_EQ(row_text(25, 18, 80), bottom.substr(17));
          EXPECT_EQ(cell_attr(1, 25), 0x07);
          EXPECT_EQ(cell_attr(17, 25), 0x07);
          EXPECT_EQ(cell_attr(18, 25), 0x70);
          // Column 15 holds the Y offered as the answer, the one Enter accepts.
          EXPECT_EQ(cursor_x(), 15);
          EXPECT_EQ(cursor_y(), 25);
          EXPECT_FALSE(cursor_hidden());
        },
        c.answer);
    const RunEnd end = resume();
    // Without this, a run that did not reach the question would skip the checks above unnoticed.
    EXPECT_TRUE(asked);
    if (c.quits) {
      EXPECT_EQ(end.kind, RunEnd::exited) << c.answer;
      EXPECT_EQ(end.exit_code, 0);
      EXPECT_TRUE(machine.blink_enabled);  // the shutdown ran
      EXPECT_EQ(TrimRight(row_text(2)), "");
    } else {
      EXPECT_EQ(end.kind, RunEnd::waiting_for_key) << c.answer;
      // Refusing puts the row back as it was, text and colour, and hides the cursor again.
      EXPECT_EQ(row_text(25), bottom);
      EXPECT_EQ(cell_attr(1, 25), 0x70);
      EXPECT_TRUE(cursor_hidden());
    }
  }
}

TEST_F(KeyLoopTest, QuitQuestionIgnoresOtherKeys) {
  open(numbered_doc(30));
  keys(
      "\x1b"
      "a");
  key_ext(scan::pgdn);
  // The question is still up after the letter and PgDn. The page at 0 afterwards shows that PgDn
  // was dropped, not kept for the loop.
  at_wait([] { EXPECT_EQ(row_text(25, 1, 17), "  Quit? (Y/N) Y  "); }, "n");
  go();
  expect_top(0);
}
TEST_F(KeyLoopTest, EnterRepeatsOnlyRightAfterASearch) {
  open(numbered_doc(281));
  // The state a search leaves behind is set by hand, with the text in capitals as its key, so the
  // test needs no search prompt.
  search.SearchText = "Line 150";
  search.SearchKey = "LINE 150";
  search.EnterRepeats = true;
  search.LastMatch = 1;
  viewer.RangeFirst = 1;
  viewer.RangeLast = 281;
  keys("\r");
  go();
  EXPECT_GE(149, viewer.TopLine);
  EXPECT_LE(150, viewer.TopLine + 23) << "the match is on the page";

  // F10 keeps the mode (there is no menu to open here); any other key ends it.
  search.EnterRepeats = true;
  key_ext(scan::f10);
  go();
  EXPECT_TRUE(search.EnterRepeats);
  key_ext(scan::home);
  go();
  EXPECT_FALSE(search.EnterRepeats);
  // With the mode ended, Enter has no search to repeat and the page stays at the top.
  keys("\r");
  go();
  expect_top(0);
}

// A pager's keys, on keys the loop has no other use for: each moves as its PC twin does.
TEST_F(KeyLoopTest, PagerKeysMoveAsTheirTwins) {
  open(numbered_doc(281));
  // Each step starts where the one before ended: 258 - 22 = 236, then 214. The last two are
  // refused at the top.
  const struct {
    const char* typed;
    int top;
  } steps[] = {
      {"jjj", 3}, {"k", 2}, {"J", 3}, {">", 258}, {"b", 236}, {"B", 214}, {"<", 0}, {"K", 0}, {"b", 0},
  };
  for (const auto& step : steps) {
    keys(step.typed);
    go();
    expect_top(step.top);
  }
}

TEST_F(KeyLoopTest, PagerSlashFindsAndNRepeats) {
  open(numbered_doc(281));
  keys("n");  // nothing to repeat yet: nothing happens
  go();
  expect_top(0);
  // The waits are answered in order, so both are lined up before "/" is pressed: the first gets
  // the text and Enter, the second gets g.
  at_wait([] {}, "Line 150\r");
  at_wait([] {}, "g");
  keys("/");
  go();
  EXPECT_EQ(search.SearchText, "Line 150");
  const int first = viewer.TopLine;
  EXPECT_GE(149, first);
  EXPECT_LE(150, first + 23) << "the match is on the page";
  search.SearchText = "Line 2";
  search.SearchKey = "LINE 2";
  keys("N");
  go();
  EXPECT_NE(viewer.TopLine, first) << "N found the next match";
}

TEST_F(KeyLoopTest, QuestionMarkShowsTheHelpAsHDoes) {
  open(numbered_doc(30));
  const std::string page = screen();
  std::string by_h, by_question_mark;
  at_wait([&] { by_h = screen(); }, "\x1b");
  keys("h");
  go();
  at_wait([&] { by_question_mark = screen(); }, "\x1b");
  keys("?");
  go();
  // Equal screens alone would also pass if neither key had opened anything.
  EXPECT_NE(by_h, page);
  EXPECT_EQ(by_question_mark, by_h);
}

TEST_F(KeyLoopTest, ResizeWhileWaitingIsLaidOutWithoutAKey) {
  TestDoc doc = numbered_doc(281);
  // While the loop waits, the display grows to 40 rows; no key comes.
  at_wait(
      [] {
        set_text_rows(40);
        machine.resized = true;
        search.EnterRepeats = true;
      },
      "");
  at_wait(
      [] {
        EXPECT_TRUE(search.EnterRepeats);  // the wake is no key: the Enter-repeat mode stays
        EXPECT_EQ(viewer.ScreenRows, 40);
        EXPECT_EQ(TrimRight(row_text(39)), "Line 38");
        EXPECT_EQ(row_text(40, 1, 4), " L: ");
      },
      "q");
  EXPECT_EQ(run_viewer(doc).kind, RunEnd::returned);
}

TEST_F(KeyLoopTest, ResizedTerminalIsLaidOutAnew) {
  open(numbered_doc(281));
  press_ext(scan::pgdn);
  go();
  set_text_rows(40);
  machine.resized = true;
  go();
  EXPECT_FALSE(machine.resized);
  EXPECT_EQ(viewer.ScreenRows, 40);
  EXPECT_EQ(console.window_bottom, 40);
  // The resize keeps the top line. The page now has 38 lines, so row 39 shows 22 + 38 = 60, which
  // is 21% of 281.
  expect_top(22);
  EXPECT_EQ(TrimRight(row_text(39)), "Line 60");
  EXPECT_EQ(row_text(40, 1, 4), " L: ");
  EXPECT_EQ(row_text(40, 4, 13), "   60  21%");
  // A page move follows the new height: 38 - 1 = 37 lines, from 22 to 59.
  press_ext(scan::pgdn);
  go();
  expect_top(59);

  set_text_rows(25);
  machine.resized = true;
  // The new height has to be taken up before the queued key: End for 23 lines gives 258, while the
  // old 38 would give 243.
  press_ext(scan::end);
  go();
  EXPECT_EQ(viewer.ScreenRows, 25);
  expect_top(258);
  EXPECT_EQ(row_text(25, 1, 4), " L: ");
}

}  // namespace
