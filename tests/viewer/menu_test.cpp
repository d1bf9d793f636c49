// The section menu: layouts in one, two and three columns, the header rows and border pieces,
// the colour sets and the monochrome look, the keys that move the bar, choosing, cancelling,
// quitting and the quit box.
#include "viewer_fixture.h"

namespace {

// n sections of 3 lines each; entry k is "E" and k in two digits, filled with `fill` to width.
TestDoc menu_doc(int n, int width, char fill = 'x') {
  TestDoc doc = numbered_doc(3 * n + 10);
  for (int k = 1; k <= n; ++k) {
    doc.section_starts.push_back(uint16_t(3 * k - 2));
    std::string entry = "E" + std::string(k < 10 ? "0" : "") + std::to_string(k);
    entry.resize(size_t(width), fill);
    doc.menu.push_back(entry);
  }
  return doc;
}

// The menu takes keys as soon as the viewer starts, so most tests queue theirs before open. For
// tests that choose an entry, open returns with the page on the screen instead of the menu.
class MenuTest : public ViewerTest {
 protected:
  // Opens the viewer, which shows the menu at start, and runs the keys queued so far.
  void open(const TestDoc& doc) { ASSERT_EQ(run_viewer(doc).kind, RunEnd::waiting_for_key) << screen(); }
  std::string entry_text(int k) { return MenuEntries(k); }
  // Where entry k stands now, read back through the layout's own functions.
  void place_of(int k, int& x, int& y) {
    // EntryColumn and EntryRow answer for the selected entry only, so entry k is selected for a
    // moment. The old selection has to be put back, or the viewer would go on with its bar on
    // another entry.
    const uint8_t saved = viewer.MenuSelection;
    viewer.MenuSelection = uint8_t(k);
    x = EntryColumn();
    y = EntryRow();
    viewer.MenuSelection = saved;
  }
};

// Only the first `columns` values of x and per_column are used, and the cases leave the others
// out, which makes them 0. The shown width is less than the given one where the menu cuts its
// entries.
struct LayoutCase {
  int entries, width;
  int columns;
  int x[3];
  int first_row;
  int per_column[3];
  int shown_width;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.entries << " entries of " << c.width; }

class MenuLayoutTest : public MenuTest, public ::testing::WithParamInterface<LayoutCase> {};

// The numbers run down one column before the next begins, so k carries on across both loops. With
// 17 entries the first column holds 1 to 9 and the second 10 to 17. The text on the screen and the
// layout functions are checked against the same places.
TEST_P(MenuLayoutTest, EntriesStandInTheirColumns) {
  const LayoutCase& c = GetParam();
  open(menu_doc(c.entries, c.width));
  EXPECT_EQ(viewer.MenuWidth, c.shown_width);
  EXPECT_EQ(viewer.menu_columns, c.columns);
  int k = 1;
  for (int col = 0; col < c.columns; ++col) {
    for (int r = 0; r < c.per_column[col]; ++r, ++k) {
      const int y = c.first_row + r;
      const int x = c.x[col];
      ASSERT_EQ(entry_text(k).size(), size_t(c.shown_width));
      EXPECT_EQ(row_text(y, x, x + c.shown_width - 1), entry_text(k)) << "entry " << k << "\n" << screen();
      int ex = 0, ey = 0;
      place_of(k, ex, ey);
      EXPECT_EQ(ex, x) << k;
      EXPECT_EQ(ey, y) << k;
      // The bar starts on the first entry, and the others have the colour of the frame.
      EXPECT_EQ(cell_attr(x, y), k == 1 ? 0x30 : 0x07) << k;
    }
    // Nothing of the column below its last entry.
    const int below = c.first_row + c.per_column[col];
    EXPECT_NE(row_text(below, c.x[col], c.x[col] + 2).substr(0, 1), "E") << "column " << col + 1;
  }
  // Also checks the table itself: the column heights of a case must add up to its number of
  // entries.
  EXPECT_EQ(k, c.entries + 1);
}

// Entries are centred on column 41 when there is one column, on 21 and 61 for two, and on 17, 41
// and 65 for three. The start is that centre less half the width: 61 - 20 / 2 = 51. The cases sit
// on both sides of each change, at 16 and 17 entries and at 32 and 33. Entries left over go to the
// earlier columns, as in 14, 13, 13.
INSTANTIATE_TEST_SUITE_P(
    Layouts, MenuLayoutTest,
    ::testing::Values(LayoutCase{2, 10, 1, {36}, 13, {2}, 10},  // fewer than 7: one row up
                      LayoutCase{6, 10, 1, {36}, 11, {6}, 10}, LayoutCase{7, 11, 1, {36}, 12, {7}, 11},
                      LayoutCase{13, 20, 1, {31}, 9, {13}, 20}, LayoutCase{16, 20, 1, {31}, 8, {16}, 20},
                      LayoutCase{17, 20, 2, {11, 51}, 11, {9, 8}, 20},
                      LayoutCase{30, 10, 2, {16, 56}, 8, {15, 15}, 10},
                      LayoutCase{31, 10, 2, {16, 56}, 8, {16, 15}, 10},  // above 30: one row down
                      LayoutCase{32, 40, 2, {1, 41}, 8, {16, 16}, 40},
                      LayoutCase{33, 10, 3, {12, 36, 60}, 10, {11, 11, 11}, 10},
                      LayoutCase{40, 30, 3, {6, 30, 54}, 8, {14, 13, 13}, 22},
                      LayoutCase{56, 22, 3, {6, 30, 54}, 6, {19, 19, 18}, 22}));

TEST_F(MenuTest, EntriesOfAnyBytesStayWithinTheirRows) {
  for (int width : {39, 40}) {
    start();
    TestDoc doc = menu_doc(17, width, '\xFF');
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // A carriage return and a zero must fill a cell like any other character.
    for (auto& e : doc.menu) e.replace(0, 3, "\xDB\x0D\x00", 3);
    open(doc);
    // Both widths end exactly in column 80: 61 - 19 = 42 for 39 characters, and 61 - 20 = 41 for
    // 40. One column more would run over into the next row.
    const int x2 = 61 - width / 2;
    EXPECT_EQ(x2 + width - 1, 80);
    // The second column holds 8 of the 17 entries, in rows 11 to 18, and covers the frame's right
    // side there.
    for (int y = 11; y <= 18; ++y) EXPECT_EQ(cell_char(80, y), 0xFF) << y;
    // The frame under the columns and the key line are whole: nothing ran over into them.
    EXPECT_EQ(cell_char(80, 19), 0xB3);
    EXPECT_EQ(cell_char(80, 20), 0xB3);
    EXPECT_EQ(cell_char(1, 20), 0xB3);
    EXPECT_EQ(cell_char(80, 25), 0xD9);
  }
}

// Two header rows take rows 2 and 3, with an edge above and below them in rows 1 and 4. The border
// pieces are 20 and 19 columns wide and leave 41 between them, which makes 80.
TEST_F(MenuTest, FrameHeaderRowsAndKeyLine) {
  TestDoc doc = menu_doc(5, 12);
  doc.headers = {"Header one", "Second header"};
  doc.menu_style = 2;
  open(doc);
  const std::string left = "\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB1\xB1\xB1\xB1\xB1\xB2\xB2\xB2\xDB";
  const std::string right = "\xDB\xB2\xB2\xB2\xB1\xB1\xB1\xB1\xB1\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0";
  EXPECT_EQ(MenuBorderText(1), left);
  EXPECT_EQ(MenuBorderText(2), right);
  EXPECT_EQ(row_text(1), left + repeat(41, '\xDF') + right);
  EXPECT_EQ(row_text(2), left + repeat(15, ' ') + "Header one" + repeat(16, ' ') + right);
  EXPECT_EQ(row_text(3, 1, 20), left);
  // Header text starts at 1 + (80 - length) / 2 in whole numbers: 13 characters give column 34,
  // and the 10 of the first header give 36.
  EXPECT_EQ(row_text(3, 34, 46), "Second header");
  EXPECT_EQ(row_text(4), left + repeat(41, '\xDC') + right);
  EXPECT_EQ(cell_attr(1, 1), 0x07);
  EXPECT_EQ(cell_attr(36, 2), 0x0E);  // header text yellow on the frame's background
  EXPECT_EQ(cell_attr(35, 2), 0x07);
  // Below the header rows the ordinary frame goes on, from row 5 to its corners in row 25.
  EXPECT_EQ(cell_char(1, 5), 0xB3);
  EXPECT_EQ(cell_char(1, 25), 0xC0);
  const std::string key_line = " Select with arrow keys, Enter to accept, <C>ancel, Escape or \"Q\" to quit ";
  const int x = 1 + (80 - int(key_line.size())) / 2;
  EXPECT_EQ(row_text(25, x, x + int(key_line.size()) - 1), key_line);
  // The key line is laid into the bottom edge, whose line goes on right beside it.
  EXPECT_EQ(cell_char(x - 1, 25), 0xC4);
  EXPECT_EQ(console.ConsoleAttr, 0x07);
}

TEST_F(MenuTest, WithoutHeaderRowsTheFrameIsWhole) {
  open(menu_doc(5, 12));
  // Without headers row 1 is the frame's own top edge: two corners and 78 pieces of line.
  EXPECT_EQ(row_text(1), "\xDA" + repeat(78, '\xC4') + "\xBF");
  EXPECT_EQ(cell_char(1, 2), 0xB3);
  EXPECT_EQ(cell_char(80, 24), 0xB3);
}

// The wanted look of one menu style: the attributes of frame and bar, the border piece, and the
// number that MenuStyle() gives once the menu has been drawn.
struct StyleCase {
  int style;
  uint8_t frame, bar;
  uint8_t border;  // 0: the shaded pattern
  int style_after;
};
void PrintTo(const StyleCase& c, std::ostream* os) { *os << "style " << c.style; }

class MenuStyleTest : public MenuTest, public ::testing::WithParamInterface<StyleCase> {};

// The header is needed because the border pieces are drawn only beside header rows. The document
// brings colours of its own, 0x5E and 0x4A, so a style that uses them can be told from one with
// fixed colours.
TEST_P(MenuStyleTest, StylePicksColoursAndBorders) {
  const StyleCase& c = GetParam();
  TestDoc doc = menu_doc(5, 12);
  doc.headers = {"Head"};
  doc.menu_style = uint8_t(c.style);
  doc.menu_frame_attr = 0x5E;
  doc.menu_bar_attr = 0x4A;
  open(doc);
  EXPECT_EQ(cell_attr(40, 20), c.frame) << "the screen of the menu";
  EXPECT_EQ(cell_attr(1, 1), c.frame);
  EXPECT_EQ(cell_attr(EntryColumn(), EntryRow()), c.bar);
  EXPECT_EQ(cell_attr(EntryColumn(), EntryRow() + 1), c.frame);
  const std::string left = row_text(1, 1, 20), right = row_text(1, 62, 80);
  // For the shaded pattern only the ends are compared. It grows denser towards the middle, so the
  // right piece mirrors the left, with one column less.
  if (c.border == 0) {
    EXPECT_EQ(uint8_t(left[0]), 0xB0);
    EXPECT_EQ(uint8_t(left[19]), 0xDB);
    EXPECT_EQ(uint8_t(right[0]), 0xDB);
    EXPECT_EQ(uint8_t(right[18]), 0xB0);
  } else {
    EXPECT_EQ(left, repeat(20, char(c.border)));
    EXPECT_EQ(right, repeat(19, char(c.border)));
  }
  EXPECT_EQ(MenuStyle(), c.style_after);
}

// Styles 15 and 25 share their colours and differ only in the border piece. Style 1 takes the
// document's colours, and so do 51 and 99, which lie above the last style and are reported as 1
// afterwards.
INSTANTIATE_TEST_SUITE_P(
    Styles, MenuStyleTest,
    ::testing::Values(StyleCase{0, 0x9F, 0xF0, 0, 0}, StyleCase{10, 0x9F, 0xF0, 0, 10},
                      StyleCase{1, 0x5E, 0x4A, 0, 1}, StyleCase{2, 0x07, 0x30, 0, 2},
                      StyleCase{3, 0x07, 0x40, 0, 3}, StyleCase{15, 0x2F, 0x02, 0xB0, 15},
                      StyleCase{25, 0x2F, 0x02, 0xB1, 25}, StyleCase{36, 0x02, 0x70, 0xB2, 36},
                      StyleCase{37, 0x02, 0x20, 0xB2, 37}, StyleCase{48, 0x6F, 0xE0, 0xDB, 48},
                      StyleCase{49, 0x9F, 0x0F, 0xDB, 49}, StyleCase{50, 0x9F, 0xF0, 0xDB, 50},
                      StyleCase{51, 0x5E, 0x4A, 0, 1}, StyleCase{99, 0x5E, 0x4A, 0, 1}));

// On a monochrome display the look is fixed and the style is not touched: 58 stays 58, though in
// colour a number above 50 turns into 1.
TEST_F(MenuTest, MonochromeLook) {
  start(AdapterKind::vga_mono);
  TestDoc doc = menu_doc(5, 12);
  doc.menu_style = 58;
  open(doc);
  EXPECT_EQ(cell_attr(40, 20), 0x0F);
  EXPECT_EQ(cell_attr(EntryColumn(), EntryRow()), 0x70);
  EXPECT_EQ(MenuStyle(), 58);
}

// The bar is brought to `from` by pressing Down from the first entry, so `from` must not be
// greater than the number of entries.
struct MoveCase {
  const char* name;
  int entries;
  int from;
  uint8_t key;
  int to;
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class MenuMoveTest : public MenuTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MenuMoveTest, KeysMoveTheBar) {
  const MoveCase& c = GetParam();
  for (int i = 1; i < c.from; ++i) key_ext(scan::down);
  key_ext(c.key);
  open(menu_doc(c.entries, 10));
  EXPECT_EQ(viewer.MenuSelection, c.to) << c.name;
  EXPECT_EQ(cell_attr(EntryColumn(), EntryRow()), 0x30) << c.name;
  // Counts the entries that look selected. More than one would mean that the old place was not
  // redrawn when the bar moved.
  int bars = 0;
  for (int k = 1; k <= c.entries; ++k) {
    int x = 0, y = 0;
    place_of(k, x, y);
    bars += cell_attr(x, y) == 0x30;
  }
  EXPECT_EQ(bars, 1) << c.name;
}

// Sideways moves keep the row and go round at the edges. 17 entries stand as 9 and 8, so Right
// from 3 gives 3 + 9 = 12, and from 9, with no partner in its row, the last entry, 17. 40 entries
// stand as 1 to 14, 15 to 27 and 28 to 40: Left from 3 gives 27 + 3 = 30, and from 14 it gives 40.
INSTANTIATE_TEST_SUITE_P(
    Moves, MenuMoveTest,
    ::testing::Values(
        MoveCase{"Up_wraps", 5, 1, scan::up, 5}, MoveCase{"Down_wraps", 5, 5, scan::down, 1},
        MoveCase{"Up", 5, 3, scan::up, 2}, MoveCase{"AltF1_is_Up", 5, 3, 0x68, 2},
        MoveCase{"AltF9_is_Down", 5, 3, 0x70, 4}, MoveCase{"Home", 5, 4, scan::home, 1},
        MoveCase{"CtrlF10_is_Home", 5, 4, 0x67, 1}, MoveCase{"End", 5, 2, scan::end, 5},
        MoveCase{"AltF8_is_End", 5, 2, 0x6F, 5}, MoveCase{"Left_one_column", 5, 3, scan::left, 3},
        MoveCase{"Right_one_column", 5, 3, scan::right, 3},
        MoveCase{"other_extended_key", 5, 3, scan::pgdn, 3}, MoveCase{"two_Right", 17, 3, scan::right, 12},
        MoveCase{"two_Right_short", 17, 9, scan::right, 17}, MoveCase{"two_Left", 17, 3, scan::left, 12},
        MoveCase{"two_Left_back", 17, 12, scan::left, 3}, MoveCase{"two_Right_back", 17, 17, scan::right, 8},
        MoveCase{"AltF6_is_Right", 17, 3, 0x6D, 12}, MoveCase{"three_Left_col1", 40, 3, scan::left, 30},
        MoveCase{"three_Left_col1_short", 40, 14, scan::left, 40},
        MoveCase{"three_Left_col2", 40, 20, scan::left, 6},
        MoveCase{"three_Left_col3", 40, 30, scan::left, 17},
        MoveCase{"three_Right_col1", 40, 3, scan::right, 17},
        MoveCase{"three_Right_col2", 40, 20, scan::right, 33},
        MoveCase{"three_Right_col2_short", 40, 27, scan::right, 40},
        MoveCase{"three_Right_col3", 40, 30, scan::right, 3}),
    [](const auto& test) { return std::string(test.param.name); });

// Two Downs select entry 3, whose section starts at 3 * 3 - 2 = 7. An exit key of 0 stands for a
// choice, whereas cancelling leaves 27. The page then has the section's name on its top row.
TEST_F(MenuTest, EnterGoesToTheChosenSection) {
  key_ext(scan::down);
  key_ext(scan::down);
  keys("\r");
  open(menu_doc(5, 10));
  EXPECT_EQ(prompts.LastExitKey, 0);
  EXPECT_EQ(viewer.CurrentLine, 7);
  EXPECT_EQ(viewer.TopLine, 6);
  EXPECT_EQ(TrimRight(row_text(2)), "Line 7");
  EXPECT_EQ(row_text(25, 1, 4), " L: ");
  EXPECT_NE(row_text(1).find("\x15-E03"), std::string::npos);
  EXPECT_TRUE(cursor_hidden());
}

TEST_F(MenuTest, CancelWithC) {
  TestDoc doc = menu_doc(5, 10);
  key_ext(scan::down);
  keys("\r");
  open(doc);
  ASSERT_EQ(viewer.TopLine, 3);
  const std::string page = row_text(2);
  // M, F10 and Esc open the menu; C cancels it.
  keys("m");
  key_ext(scan::down);
  key_ext(scan::down);
  keys("c");
  ASSERT_EQ(resume().kind, RunEnd::waiting_for_key);
  EXPECT_EQ(prompts.LastExitKey, 27);
  EXPECT_EQ(viewer.TopLine, 3);
  EXPECT_EQ(row_text(2), page);
  EXPECT_EQ(viewer.MenuSelection, 4);
  // The next opening, by F10 and then by Esc, shows the bar where it was left.
  const auto bar_on_entry_4 = [] {
    EXPECT_EQ(row_text(EntryRow(), EntryColumn(), EntryColumn() + 2), "E04");
    EXPECT_EQ(cell_attr(EntryColumn(), EntryRow()), 0x30);
    // The frame's corner shows that the menu is really on the screen; the page has its status row
    // there.
    EXPECT_EQ(cell_char(1, 25), 0xC0);
  };
  key_ext(scan::f10);
  at_wait(bar_on_entry_4, "c");
  ASSERT_EQ(resume().kind, RunEnd::waiting_for_key);
  keys("\x1b");
  at_wait(bar_on_entry_4, "c");
  ASSERT_EQ(resume().kind, RunEnd::waiting_for_key);
  EXPECT_EQ(row_text(2), page);
}

// In the menu this key ends the program without a question, and the shutdown shows the cursor
// again and turns blinking back on. On a page without a menu the same key makes the viewer return
// instead.
TEST_F(MenuTest, PlainQuitsAtOnce) {
  keys("q");
  const RunEnd end = run_viewer(menu_doc(5, 10));
  EXPECT_EQ(end.kind, RunEnd::exited);
  EXPECT_EQ(end.exit_code, 0);
  EXPECT_TRUE(machine.blink_enabled);
  EXPECT_FALSE(cursor_hidden());
}

TEST_F(MenuTest, OtherPlainKeysAreIgnored) {
  // "m" opens the menu from a page, but it has no use inside the menu.
  keys("xm ");
  open(menu_doc(5, 10));
  EXPECT_EQ(viewer.MenuSelection, 1);
  EXPECT_EQ(cell_char(1, 25), 0xC0);  // still the menu
}

// Esc in the menu asks in a box, which must leave no trace when the answer is no. In "an" the
// first key is no answer, and the box stays until the second.
TEST_F(MenuTest, QuitBox) {
  struct Case {
    std::string answer;
    bool quits;
    int headers;
  };
  const Case cases[] = {
      {"y", true, 0}, {"Q", true, 0}, {"n", false, 0}, {"\x1b", false, 0}, {"an", false, 3}};
  for (const Case& c : cases) {
    start();
    TestDoc doc = menu_doc(20, 10);
    doc.headers.assign(size_t(c.headers), "Head");
    key_ext(scan::down);
    keys("\x1b");
    // The box stands one row lower when there are three header rows: r is 12 then and 11
    // otherwise. Its edges are in rows r - 1 and r + 5.
    const int r = 12 - (c.headers < 3 ? 1 : 0);
    std::vector<std::string> before;
    at_wait(
        [&] {
          EXPECT_EQ(cell_char(21, r - 1), 0xC9) << dump_screen(25);
          EXPECT_EQ(cell_char(61, r + 5), 0xBC);
          EXPECT_EQ(row_text(r, 22, 60), repeat(39, ' '));
          EXPECT_EQ(row_text(r + 2, 35, 46), "Quit ? (Y/N)");
          EXPECT_EQ(cell_attr(35, r + 2), 0x07);
        },
        c.answer);
    const RunEnd end = run_viewer(doc);
    if (c.quits) {
      EXPECT_EQ(end.kind, RunEnd::exited);
      EXPECT_EQ(end.exit_code, 0);
      EXPECT_TRUE(machine.blink_enabled);
    } else {
      ASSERT_EQ(end.kind, RunEnd::waiting_for_key);
      // The whole menu again, the bar where it was.
      EXPECT_EQ(viewer.MenuSelection, 2);
      // The box spans columns 21 to 61 and so cuts into both columns of entries, at 16 to 25 and
      // 56 to 65. Each entry is therefore compared, both its text and its colour.
      for (int k = 1; k <= 20; ++k) {
        int x = 0, y = 0;
        place_of(k, x, y);
        EXPECT_EQ(row_text(y, x, x + 9), MenuEntries(k)) << k;
        EXPECT_EQ(cell_attr(x, y), k == 2 ? 0x30 : 0x07) << k;
      }
      EXPECT_EQ(row_text(r + 2, 35, 46).find("Quit"), std::string::npos);
      // Column 40 lies between the two columns of entries, so blanks here show that the box's
      // upper and lower edges are gone.
      EXPECT_EQ(cell_char(40, r - 1), ' ');
      EXPECT_EQ(cell_char(40, r + 5), ' ');
    }
  }
}

// Three columns have room for 22 characters, and the longer entries are cut in the stored list
// itself, not just on the screen. They are therefore still short after the menu has closed. "E01"
// and 19 x make 22, and the blank after them rules out a 23rd.
TEST_F(MenuTest, ThreeColumnCutLastsForTheRun) {
  keys("\r");
  open(menu_doc(40, 30));
  EXPECT_EQ(viewer.MenuWidth, 22);
  // The section name on the top row is the cut entry.
  EXPECT_NE(row_text(1).find("\x15-E01" + repeat(19, 'x') + " "), std::string::npos);
  for (int k = 1; k <= 40; ++k) EXPECT_EQ(MenuEntries(k).size(), 22u);
}

TEST_F(MenuTest, ResizeWhileTheMenuWaits) {
  // The resize and a Down come together at the first wait. By the second, the menu has to be laid
  // out for 30 rows and the bar moved to entry 2, so neither may swallow the other.
  at_wait(
      [] {
        set_text_rows(30);
        machine.resized = true;
        key_ext(scan::down);
      },
      "");
  at_wait(
      [] {
        EXPECT_FALSE(machine.resized);
        EXPECT_EQ(viewer.ScreenRows, 30);
        EXPECT_EQ(cell_char(1, 30), 0xC0);
        EXPECT_EQ(cell_char(80, 30), 0xD9);
        // Row 25 held the corner before. Now it is an ordinary part of the frame's side, as the
        // bottom edge has moved to row 30.
        EXPECT_EQ(cell_char(1, 25), 0xB3);
        EXPECT_EQ(viewer.MenuSelection, 2);
        EXPECT_EQ(cell_attr(EntryColumn(), EntryRow()), 0x30);
      },
      "\r");
  open(menu_doc(5, 10));
  // Enter took entry 2, whose section starts at 3 * 2 - 2 = 4. The page uses the new height as
  // well, with its status row in row 30.
  EXPECT_EQ(TrimRight(row_text(2)), "Line 4");
  EXPECT_EQ(row_text(30, 1, 4), " L: ");
}

}  // namespace
