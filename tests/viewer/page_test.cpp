// The page and the status rows: how one document line fills one screen row, the sideways
// window, the one-line scrolls, the position indicator and the section name.
#include <fstream>
#include <random>
#include <sstream>

#include "docpack/encode/encode.h"
#include "viewer_fixture.h"

namespace {

// Draws lines of small made-up documents on a text screen and compares the characters and colours
// that land in its cells. A test fills a TestDoc, hands it to prepare_drawing, sets the position
// in the shared viewer state and then calls a drawing routine, in that order, because drawing
// reads what the earlier steps left. The first tests feed DrawLine a table of line forms; later
// ones check whole pages, scrolls, the two status rows and the writing helpers. The last group
// stores the same text plain and with letter groups and requires equal rows at each sideways
// offset.
std::string row80(const std::string& text) {
  std::string s = text.substr(0, 80);
  // The cut to 80 has to come first: size() is unsigned, so a longer string would make 80 -
  // s.size() wrap to a huge count.
  s.append(80 - s.size(), ' ');
  return s;
}

// One stored line with the settings it is drawn under. The bytes are a std::string because run
// lines begin with a zero byte, which a plain C string would take as its end.
struct LineCase {
  const char* name;
  std::string bytes;
  int left_margin;
  int horiz_offset;
  uint8_t compressed;
  std::string expected;  // the row's 80 characters, blanks added
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LineCase. It puts the case's name in the test output in place of a dump of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class DrawLineTest : public ViewerTest, public ::testing::WithParamInterface<LineCase> {};

// Draws one line on row 2 and compares the full 80 columns, so blanks missing after a short line
// fail as surely as wrong text does.
TEST_P(DrawLineTest, RowShowsTheLine) {
  const LineCase& c = GetParam();
  TestDoc doc;
  doc.lines = {c.bytes};
  doc.left_margin = uint8_t(c.left_margin);
  doc.compressed = c.compressed;
  prepare_drawing(doc);
  viewer.HorizOffset = uint8_t(c.horiz_offset);
  // With '#' in all 80 columns beforehand, a column that DrawLine leaves untouched shows up in the
  // comparison.
  PutString(1, 2, 0x4F, repeat(80, '#'));  // whatever was there before
  DrawLine(1, 2);
  EXPECT_EQ(row_text(2), row80(c.expected)) << c.name << "\n" << dump_screen(3);
}

const std::string a75 = repeat(75, 'a');
// Stands in column 80 when more than one further character lies to the right of the window.
const std::string more = "\xAF";
// Stands in column 1 when the window has moved right, in place of the character that would be
// there.
const std::string less = "\xAE";

// Right edge: 78 characters after a margin of 3 need 81 columns and show no marker, since just the
// last one is lost; 79 need 82, so 76 are drawn and the marker takes column 80. Left edge: with
// margin 3 and offset 8, column 1 would show f, the ninth column of the line; the marker covers it
// and g to j follow. Runs count the same way: 12 a and 5 b at offset 10 leave the second of two
// visible a and all five b. The margin shifts text lines but not run lines.
INSTANTIATE_TEST_SUITE_P(
    Lines, DrawLineTest,
    ::testing::Values(
        LineCase{"plain", "Hello", 0, 0, 1, "Hello"}, LineCase{"margin", "Hello", 3, 0, 1, "   Hello"},
        LineCase{"exactly 80 columns with the margin", repeat(77, 'a'), 3, 0, 1, "   " + repeat(77, 'a')},
        LineCase{"the one character that does not fit is the last", repeat(78, 'a'), 3, 0, 1,
                 "   " + repeat(77, 'a')},
        LineCase{"two more characters", repeat(79, 'a'), 3, 0, 1, "   " + repeat(76, 'a') + more},
        LineCase{"81 characters", repeat(81, 'b'), 0, 0, 1, repeat(80, 'b')},
        LineCase{"82 characters", repeat(82, 'b'), 0, 0, 1, repeat(79, 'b') + more},
        LineCase{"tab at column 76", a75 + "\tb", 0, 0, 1, a75},
        LineCase{"tab at column 76, more after", a75 + "\tbc", 0, 0, 1, a75 + "    " + more},
        LineCase{"tab is 8 blanks", "a\tb", 0, 0, 1, "a        b"},
        LineCase{"letter group", "a\x84z", 0, 0, 1, "a the z"},
        LineCase{"letter group across the right edge",
                 repeat(76, 'a') + "\x7F"
                                   "b",
                 0, 0, 1, repeat(76, 'a') + " wi" + more},
        LineCase{"letter group whose last letter does not fit, at the end", repeat(75, 'a') + "\x7F", 0, 0, 1,
                 repeat(75, 'a') + " will"},
        LineCase{"letter group across the left edge",
                 "\t\x80"
                 "x",
                 0, 10, 1, less + "ur x"},
        LineCase{"letter group ending at column 80", repeat(74, 'a') + "\x7F", 0, 0, 1,
                 repeat(74, 'a') + " will "},
        LineCase{"literal line",
                 "\x01"
                 "a\xC8z",
                 0, 0, 1, "a\xC8z"},
        LineCase{"uncompressed document",
                 "\x01"
                 "a\xC8z",
                 0, 0, 0,
                 "\x01"
                 "a\xC8z"},
        LineCase{"literal line keeps the margin",
                 "\x01"
                 "ab",
                 2, 0, 1, "  ab"},
        LineCase{"hidden -C-", "-C-hello", 0, 0, 1, "hello"},
        LineCase{"hidden -C- after the literal marker", "\x01-C-hello", 0, 0, 1, "hello"},
        LineCase{"hidden tag", "[X:prog arg]Caption", 2, 0, 1, "  Caption"},
        LineCase{"tag without its bracket hides only its own line", "[Xprog", 0, 0, 1, ""},
        LineCase{"-C- only at the start", "a-C-b", 0, 0, 1, "a-C-b"},
        LineCase{"tilde and form feed",
                 "a~b\x0C"
                 "c",
                 0, 0, 1, "ab c"},
        LineCase{"tilde past the edge stops", repeat(80, 'a') + "~b", 0, 0, 1, repeat(79, 'a') + more},
        LineCase{"tilde past the edge at the end", repeat(80, 'a') + "~", 0, 0, 1, repeat(80, 'a')},
        LineCase{"colour switches take no room",
                 "a\x06"
                 "b\x04"
                 "c",
                 0, 0, 1, "abc"},
        LineCase{"offset 8 with margin 3", "abcdefghij", 3, 8, 1, less + "ghij"},
        LineCase{"line left of the window", "abc", 0, 8, 1, less},
        LineCase{"tab across the left edge", "\tabc", 0, 4, 1, less + "   abc"},
        LineCase{"offset past a letter group", "\x84xyz", 0, 5, 1, less + "yz"},
        LineCase{"run line ignores the margin, cut at 80", std::string("\x00=\x64", 3), 3, 0, 1,
                 repeat(80, '=')},
        LineCase{"run line with an escaped count",
                 std::string("\x00*\x00\x00"
                             "3"
                             "-\x02",
                             7),
                 0, 0, 1, repeat(13, '*') + "--"},
        LineCase{"run line, control glyphs", std::string("\x00\x07\x03", 3), 0, 0, 1, "\x07\x07\x07"},
        LineCase{"run across the left edge",
                 std::string("\x00"
                             "a\x0C"
                             "b\x05",
                             5),
                 0, 10, 1, less + "a" + "bbbbb"},
        LineCase{"run longer than the row across the left edge", std::string("\x00=\xC8", 3), 0, 10, 1,
                 less + repeat(79, '=')},
        LineCase{"run line left of the window", std::string("\x00=\x05", 3), 0, 8, 1, less},
        LineCase{"literal marker before a run line", std::string("\x01\x00=\x03", 4), 2, 0, 1, "==="},
        LineCase{"empty line", "", 4, 0, 1, ""}));

TEST_F(ViewerTest, LineBeyondTheDocumentIsBlankInNormalColours) {
  TestDoc doc = numbered_doc(2);
  prepare_drawing(doc);
  // Scheme 10 has 0x1F as its normal colour, so the old 0x4F cells cannot pass for freshly blanked
  // ones.
  ApplyColourScheme(10);
  PutString(1, 5, 0x4F, repeat(80, '#'));
  DrawLine(3, 5);
  EXPECT_EQ(row_text(5), repeat(80, ' '));
  for (int x = 1; x <= 80; ++x) ASSERT_EQ(cell_attr(x, 5), 0x1F) << x;
}

TEST_F(ViewerTest, HighlightsAndTheirEnd) {
  TestDoc doc;
  doc.lines = {
      "ab\x06"
      "cd",
      "\x10x\x03y\x05z\x11w\x06q\x04r", "\x06" + repeat(90, 'h')};
  prepare_drawing(doc);
  DrawLine(1, 2);
  EXPECT_EQ(cell_attr(2, 2), 0x07);
  EXPECT_EQ(cell_attr(3, 2), 0x0E);
  EXPECT_EQ(cell_attr(4, 2), 0x0E);
  EXPECT_EQ(cell_attr(80, 2), 0x0E);  // the open highlight runs to the right edge
  DrawLine(2, 3);
  EXPECT_EQ(row_text(3, 1, 6), "xyzwqr");
  const uint8_t expected[] = {0x0A, 0x0F, 0x07, 0x07, 0x0E, 0x07};
  for (int x = 1; x <= 6; ++x) EXPECT_EQ(cell_attr(x, 3), expected[x - 1]) << x;
  EXPECT_EQ(cell_attr(80, 3), 0x07);
  // With 90 characters the line passes the right edge by more than one, so the marker replaces the
  // 80th h and keeps the highlight that is still open.
  DrawLine(3, 4);
  EXPECT_EQ(cell_char(80, 4), 0xAF);
  EXPECT_EQ(cell_attr(80, 4), 0x0E);  // the marker in the colour in force
}

TEST_F(ViewerTest, MarginIsNormalColourAndScrolledMarkerTakesTheColourInForce) {
  TestDoc doc;
  doc.lines = {
      "\x06"
      "abcdefghijkl"};
  doc.left_margin = 2;
  prepare_drawing(doc);
  ApplyColourScheme(10);
  DrawLine(1, 2);
  EXPECT_EQ(cell_attr(1, 2), 0x1F);
  EXPECT_EQ(cell_attr(3, 2), 0x1E);
  // Colour switches in the hidden part are passed over: the visible text starts normal.
  viewer.HorizOffset = 4;
  // Margin 2 puts a in column 3, so at offset 4 column 1 falls on c. The marker covers c and d, e,
  // f follow. The \x06 lies in the hidden part, which is why both the marker and the text are now
  // 0x1F.
  DrawLine(1, 2);
  EXPECT_EQ(row_text(2, 1, 4),
            "\xAE"
            "def");
  EXPECT_EQ(cell_attr(2, 2), 0x1F);
  EXPECT_EQ(cell_attr(1, 2), 0x1F);
}

TEST_F(ViewerTest, AttributeRunsKeepTheirOwnColours) {
  TestDoc doc;
  // After the leading \x1B come groups of attribute, character and count. The two counts of 0x32
  // ask for 50 columns each, 100 in all, so the second run is cut after 30. The explicit lengths
  // keep the zero byte that opens the second line.
  doc.lines = {std::string("\x1B\x4EX\x32\x1FY\x32", 7), std::string("\x00Z\x03", 3)};
  prepare_drawing(doc);
  // Scheme 12 makes 0x1F the normal colour, so the 0x4E of the X run can only have come from the
  // line itself.
  ApplyColourScheme(12);
  DrawLine(1, 2);
  EXPECT_EQ(row_text(2), repeat(50, 'X') + repeat(30, 'Y'));
  EXPECT_EQ(cell_attr(1, 2), 0x4E);
  EXPECT_EQ(cell_attr(50, 2), 0x4E);
  EXPECT_EQ(cell_attr(51, 2), 0x1F);
  EXPECT_EQ(cell_attr(80, 2), 0x1F);
  DrawLine(2, 3);
  EXPECT_EQ(cell_attr(1, 3), 0x1F);   // runs without attributes in the scheme's normal colour
  EXPECT_EQ(cell_attr(10, 3), 0x1F);  // and the rest of the row as well
}

TEST_F(ViewerTest, PageNearTheEndAndTallScreens) {
  start(AdapterKind::vga, 43);
  prepare_drawing(numbered_doc(50));
  EXPECT_EQ(viewer.ScreenRows, 43);
  viewer.TopLine = 20;
  viewer.CurrentLine = 21;
  // A marked bottom row reveals a page that draws or clears one row too many.
  PutString(1, 43, 0x70, repeat(80, 'S'));
  DrawPage();
  EXPECT_EQ(TrimRight(row_text(2)), "Line 21");
  EXPECT_EQ(TrimRight(row_text(31)), "Line 50");
  EXPECT_EQ(row_text(32), repeat(80, ' '));
  EXPECT_EQ(row_text(42), repeat(80, ' '));
  EXPECT_EQ(row_text(43), repeat(80, 'S'));  // the bottom status row is not a text row
}

// With 25 rows there are 23 text rows, so 30 lines allow TopLine to grow to 30 - 23 = 7 at most.
// Both directions are pushed ten times, beyond their limits, to check that they stop there and do
// not scroll in blank rows.
TEST_F(ViewerTest, LineScrollsMoveTheTextRowsOnly) {
  prepare_drawing(numbered_doc(30));
  DrawStatusRows();
  DrawPage();
  // Both status rows are kept before any scroll, because the scrolls must leave them exactly as
  // they are.
  const std::string top = row_text(1), bottom = row_text(25);
  LineForward();
  EXPECT_EQ(viewer.TopLine, 1);
  EXPECT_EQ(viewer.CurrentLine, 2);
  EXPECT_EQ(TrimRight(row_text(2)), "Line 2");
  EXPECT_EQ(TrimRight(row_text(24)), "Line 24");
  EXPECT_EQ(row_text(1), top);
  EXPECT_EQ(row_text(25), bottom);
  for (int i = 0; i < 10; ++i) LineForward();
  EXPECT_EQ(viewer.TopLine, 7);  // the last line stands on the last text row
  EXPECT_EQ(TrimRight(row_text(24)), "Line 30");
  LineBack();
  EXPECT_EQ(viewer.TopLine, 6);
  EXPECT_EQ(TrimRight(row_text(2)), "Line 7");
  EXPECT_EQ(TrimRight(row_text(24)), "Line 29");
  for (int i = 0; i < 10; ++i) LineBack();
  EXPECT_EQ(viewer.TopLine, 0);
  EXPECT_EQ(TrimRight(row_text(2)), "Line 1");
  EXPECT_EQ(row_text(1), top);
  EXPECT_EQ(row_text(25), bottom);
  // The console window has to cover the whole screen again after the scrolls; a window left on the
  // text rows would confine later output to them.
  EXPECT_EQ(console.window_top, 1);
  EXPECT_EQ(console.window_bottom, 25);
}

// The number is TopLine + 23, held to the line count. For 281 lines and TopLine 270 that gives
// 293, cut to 281 and shown as 100%. At the top, 23 of 184 is 12.5%, shown as 13.
TEST_F(ViewerTest, PositionShowsTheLastShownLineAndItsPercentage) {
  struct Case {
    int lines, top_line;
    const char* shown;
  };
  const Case cases[] = {
      {281, 0, "   23   8%"},   {184, 0, "   23  13%"},  // 12.5 rounds away from zero
      {200, 0, "   23  12%"},                            // 11.5
      {281, 270, "  281 100%"}, {10, 0, "   10 100%"},  {16800, 16790, "16800 100%"},
  };
  for (const Case& c : cases) {
    start();
    TestDoc doc;
    // Empty lines are enough, as the position depends on the number of lines and not on their
    // text.
    doc.lines.assign(size_t(c.lines), "");
    prepare_drawing(doc);
    viewer.TopLine = uint16_t(c.top_line);
    viewer.CurrentLine = uint16_t(c.top_line + 1);
    DrawStatusRows();
    EXPECT_EQ(row_text(25, 4, 13), c.shown) << c.lines << " lines";
  }
}

// Value 1 offers printing, 2 adds output to a file, and 3 shows the same blanks as 0. The hints
// are padded to equal length so that <Q>uit keeps its column.
TEST_F(ViewerTest, BottomRowHints) {
  const char* const hints[] = {"                   ", "<P>rint,           ", "<P>rint, <T>o file,",
                               "                   "};
  for (int rights = 0; rights <= 3; ++rights) {
    start();
    TestDoc doc = numbered_doc(281);
    doc.output_rights = uint8_t(rights);
    prepare_drawing(doc);
    DrawStatusRows();
    const std::string expected = std::string(" L:   23   8% \x18/\x19, PgUp/Dn,Hm,End, <F>ind, <R>epeat, ") +
                                 hints[rights] + " <Q>uit ";
    // Checks the test's own string first: if a hint had the wrong width, the comparison below
    // would fail for a reason unrelated to the viewer.
    ASSERT_EQ(expected.size(), 80u);
    EXPECT_EQ(row_text(25), expected) << rights;
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(cell_attr(x, 25), 0x70) << x;
  }
}

TEST_F(ViewerTest, TopRowWithoutMenu) {
  TestDoc doc = numbered_doc(30);
  doc.title = "My title";
  prepare_drawing(doc);
  DrawStatusRows();
  // The hints take 16 columns, which leaves 64 for the title and its blanks. A document without a
  // menu offers <H>elp where one with sections offers <M>enu.
  EXPECT_EQ(row_text(1), row80("My title").substr(0, 64) + " <H>elp, <I>nfo ");
  EXPECT_EQ(cell_attr(1, 1), 0x70);
  EXPECT_EQ(cell_attr(80, 1), 0x70);
}

TEST_F(ViewerTest, TopRowNamesTheCurrentSection) {
  TestDoc doc = sectioned_doc(90, 3);  // sections at 1, 31, 61
  doc.section_starts = {5, 31, 61};
  prepare_drawing(doc);
  PrepareMenuEntries();
  viewer.TopLine = 40;
  viewer.CurrentLine = 41;
  DrawStatusRows();
  // Title "Test document" (13): bounds 16 and 65; the name is centred between them.
  EXPECT_EQ(row_text(1, 1, 13), "Test document");
  EXPECT_EQ(row_text(1, 14, 34), repeat(21, ' '));
  EXPECT_EQ(row_text(1, 35, 45), "\x15-Section 2");
  EXPECT_EQ(row_text(1, 46, 64), repeat(19, ' '));
  EXPECT_EQ(row_text(1, 66, 80), "<M>enu, <I>nfo ");
  // Lines before the first section count as section 1 here.
  viewer.TopLine = 0;
  viewer.CurrentLine = 1;
  // ShowPosition alone must replace the section name, since the status rows are not drawn again
  // after a move.
  ShowPosition();
  EXPECT_EQ(row_text(1, 35, 45), "\x15-Section 1");
  viewer.TopLine = 80;
  viewer.CurrentLine = 81;
  ShowPosition();
  EXPECT_EQ(row_text(1, 35, 45), "\x15-Section 3");
}

TEST_F(ViewerTest, TopRowWithHelpHint) {
  TestDoc doc = sectioned_doc(90, 3);
  prepare_drawing(doc);
  // The F1 hint widens the right-hand text from 15 to 20 columns, which pulls the name's right
  // bound from 65 to 60. The 11 characters then start at 16 + (45 - 11) / 2 = 33.
  viewer.HelpFound = true;
  DrawStatusRows();
  EXPECT_EQ(row_text(1, 61, 80), " F1, <M>enu, <I>nfo ");
  // Bounds 16 and 60: the sign and the name centred from 33.
  EXPECT_EQ(row_text(1, 33, 43), "\x15-Section 1");
}

TEST_F(ViewerTest, LongestTitleAndEntryStayOnTheTopRow) {
  TestDoc doc = sectioned_doc(90, 2);
  doc.title = repeat(30, 'T');
  // The sign, the dash and 40 characters need 42 columns, but only 33 are free from column 32 to
  // the blank at 65. So 31 characters of the name are left.
  doc.menu = {repeat(40, '\xFF'), repeat(40, 'E')};
  prepare_drawing(doc);
  PrepareMenuEntries();
  DrawStatusRows();
  DrawPage();
  ShowPosition();
  EXPECT_EQ(row_text(1, 1, 30), repeat(30, 'T'));
  // The name runs from 32 and stops one blank short of the hints, which stay whole.
  EXPECT_EQ(row_text(1, 32, 65), "\x15-" + repeat(31, '\xFF') + " ");
  EXPECT_EQ(row_text(1, 66, 80), "<M>enu, <I>nfo ");
  EXPECT_EQ(TrimRight(row_text(2)), "Line 1");
}

// The hints start at column 66, or at 61 with F1. Whatever the lengths of title and name, the
// title and the hints must stay whole and the column before the hints blank, so the name is the
// part that gives way.
TEST_F(ViewerTest, ALongSectionNameNeverRunsOverTheKeyHints) {
  struct Case {
    int title_chars, name_chars;
    bool help;
  };
  const Case cases[] = {{30, 40, false}, {30, 40, true}, {9, 58, false}, {9, 58, true}, {0, 58, true}};
  for (const Case& c : cases) {
    TestDoc doc = sectioned_doc(90, 2);
    doc.title = repeat(c.title_chars, 'T');
    doc.menu = {repeat(c.name_chars, 'N'), "Two"};
    prepare_drawing(doc);
    PrepareMenuEntries();
    viewer.HelpFound = c.help;
    DrawStatusRows();
    const std::string hints = c.help ? " F1, <M>enu, <I>nfo " : "<M>enu, <I>nfo ";
    const std::string where = std::to_string(c.title_chars) + "/" + std::to_string(c.name_chars);
    EXPECT_EQ(row_text(1, int(81 - hints.size()), 80), hints) << where;
    EXPECT_EQ(row_text(1, 1, c.title_chars), repeat(c.title_chars, 'T')) << where;
    EXPECT_EQ(cell_char(int(80 - hints.size()), 1), ' ') << where;  // a blank before the hints
    // The name may be cut but not dropped: the sign, the dash and at least four characters have to
    // remain.
    EXPECT_NE(row_text(1).find("\x15-NNNN"), std::string::npos) << where;
  }
}

// Halves move away from zero on both sides, so 1 of 8 gives 13 and -1 of 8 gives -13. The result
// can also reach 100 before the end: 16799 of 16800 is 99.99%.
TEST(Percent, RoundsHalvesAwayFromZeroExactly) {
  struct Case {
    long part, whole, percent;
  };
  const Case cases[] = {
      {23, 281, 8}, {281, 281, 100}, {0, 5, 0},    {1, 8, 13},  // 12.5
      {1, 40, 3},  // 2.5, which floating point comes near from either side
      {3, 40, 8},  // 7.5
      {1, 3, 33},   {2, 3, 67},      {-1, 8, -13}, {16799, 16800, 100}, {1, 16800, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rounded_percent(c.part, c.whole), c.percent) << c.part << "/" << c.whole;
}

TEST_F(ViewerTest, WritingHelpers) {
  prepare_drawing(numbered_doc(3));
  // Columns 10 to 70 are 61 wide, so 20 characters start at 10 + (61 - 20) / 2 = 30. Text wider
  // than the range starts at 10 and runs on past 70 uncut, as the 70 characters on row 7 do.
  WriteCentredAttr(10, 70, 5, 0x1E, repeat(20, 'a'));
  EXPECT_EQ(row_text(5, 30, 49), repeat(20, 'a'));
  EXPECT_EQ(cell_attr(30, 5), 0x1E);
  WriteCentredAttr(10, 70, 6, 0x1E, repeat(61, 'b'));
  EXPECT_EQ(row_text(6, 10, 70), repeat(61, 'b'));
  WriteCentredAttr(10, 70, 7, 0x1E, repeat(70, 'c'));
  EXPECT_EQ(row_text(7, 10, 79), repeat(70, 'c'));

  EXPECT_EQ(FormatNumber(5, 3), "  5");
  // The width is a minimum: a longer number is written whole and not cut to fit.
  EXPECT_EQ(FormatNumber(12345, 3), "12345");
  EXPECT_EQ(FormatNumber(0, 0), "0");
  EXPECT_EQ(TrimRight("ab  "), "ab");
  EXPECT_EQ(TrimRight("   "), "");
  EXPECT_EQ(TrimRight(" a b"), " a b");

  // WriteAtCursor takes no colour of its own but uses ConsoleAttr, and it leaves the cursor after
  // the text: 5 + 3 = 8.
  console.ConsoleAttr = 0x4E;
  ConsoleGoto(5, 3);
  WriteAtCursor("xyz");
  EXPECT_EQ(row_text(3, 5, 7), "xyz");
  EXPECT_EQ(cell_attr(5, 3), 0x4E);
  EXPECT_EQ(cursor_x(), 8);
  EXPECT_EQ(cursor_y(), 3);
}

}  // namespace

// ---- Coded and uncoded forms of a line give the same screen ----

namespace {

// Each line's row (characters and colours) at every sideways offset the window reaches.
constexpr int widest_offset = 193;

// Draws each line on the same row 2 and keeps 160 bytes for it, 80 characters and then their 80
// attributes. The offset is the outer loop, so the row of a line is at offset * lines + line - 1;
// expect_same_screens relies on this order.
std::vector<std::string> rows_at_every_offset(const TestDoc& doc) {
  std::vector<std::string> rows;
  for (int offset = 0; offset <= widest_offset; ++offset) {
    viewer.HorizOffset = uint8_t(offset);
    for (int line = 1; line <= int(doc.lines.size()); ++line) {
      DrawLine(line, 2);
      std::string row = row_text(2);
      for (int x = 1; x <= 80; ++x) row += char(cell_attr(x, 2));
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

class CodedLinesTest : public ViewerTest {
 protected:
  // `plain` holds text lines as an uncompressed document stores them; `coded` the same lines
  // with letter groups.
  void expect_same_screens(const TestDoc& plain, const TestDoc& coded, const char* what) {
    // Rows are compared by index, so both documents need the same number of lines; otherwise an
    // index would mean different lines in the two lists.
    ASSERT_EQ(plain.lines.size(), coded.lines.size());
    prepare_drawing(plain);
    // The plain rows must all be collected before the coded document is prepared, because both are
    // drawn through the same viewer state.
    const std::vector<std::string> expected = rows_at_every_offset(plain);
    prepare_drawing(coded);
    const std::vector<std::string> got = rows_at_every_offset(coded);
    const size_t lines = plain.lines.size();
    // Stops after five differences, as one mistake in drawing can spoil thousands of rows.
    int faults = 0;
    for (size_t i = 0; i < expected.size() && faults < 5; ++i) {
      if (expected[i] == got[i]) continue;
      ++faults;
      ADD_FAILURE() << what << ": line " << i % lines + 1 << " at offset " << i / lines
                    << "\n  plain: " << expected[i].substr(0, 80) << "\n  coded: " << got[i].substr(0, 80);
    }
  }
};

// A random choice among the letter groups that match at each position, or none: groups land
// across both edges at one offset or another.
std::string code_at_random(const std::string& text, std::mt19937& rng) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    std::vector<int> fits;
    for (int code = word_code_first; code <= word_code_last; ++code) {
      const WordEntry& w = word_for(uint8_t(code));
      // Near the end of the text compare sees fewer than w.length characters and reports a
      // difference, so no group can reach past the end.
      if (text.compare(i, w.length, w.text, w.length) == 0) fits.push_back(code);
    }
    // Where groups fit, about one position in four still stays plain, which shifts where the later
    // groups begin.
    if (!fits.empty() && rng() % 4 != 0) {
      const int code = fits[rng() % fits.size()];
      out += char(code);
      i += word_for(uint8_t(code)).length;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string random_text_line(std::mt19937& rng) {
  // Tabs, blanks made from tildes and form feeds, and colour switches are the characters whose
  // width or effect is special. \x01 is left out because it marks a literal line in a compressed
  // document but is an ordinary character in an uncompressed one.
  static const char extras[] = {'\t',   '~',    '\x0C', '\x06', '\x05', '\x10',
                                '\x11', '\x03', '\x04', 'x',    'Q',    '.'};
  std::string text;
  const size_t target = rng() % 230;
  while (text.size() < target) {
    if (rng() % 3 == 0) {
      text += extras[rng() % sizeof extras];
    } else {
      const WordEntry& w = WordTable[rng() % WordTable.size()];
      text.append(w.text, w.length);
    }
  }
  // The last group added may overshoot the target, so the text is cut back to it, possibly in the
  // middle of a word.
  return text.substr(0, target);
}

TEST_F(CodedLinesTest, RandomLinesLookTheSameCodedOrNot) {
  // The fixed seed gives the same lines on each run, so a failure can be repeated.
  std::mt19937 rng(8);
  for (int margin : {0, 3}) {
    TestDoc plain, coded;
    // Only the plain document is marked as uncompressed; the coded one has to be expanded while it
    // is drawn.
    plain.compressed = 0;
    plain.left_margin = coded.left_margin = uint8_t(margin);
    for (int i = 0; i < 120; ++i) {
      const std::string text = random_text_line(rng);
      plain.lines.push_back(text);
      coded.lines.push_back(code_at_random(text, rng));
    }
    expect_same_screens(plain, coded, margin ? "random lines, margin 3" : "random lines");
  }
}

// Real prose, coded as docpack codes it.
TEST_F(CodedLinesTest, RealTextsLookTheSameCodedOrNot) {
  const std::string corpus = std::string(DOCVIEW_SOURCE_DIR) + "/tests/docpack/corpus/text/";
  const std::string sources[] = {corpus + "GPL-3", corpus + "Apache-2.0",
                                 std::string(DOCVIEW_SOURCE_DIR) + "/docs/HELP.DOC",
                                 std::string(DOCVIEW_SOURCE_DIR) + "/README.md"};
  int tried = 0;
  for (const std::string& path : sources) {
    std::ifstream in(path, std::ios::binary);
    // A missing file is passed over here so that the others are still checked; the count after the
    // loop then fails the test.
    if (!in) continue;
    ++tried;
    TestDoc plain, coded;
    plain.compressed = 0;
    plain.left_margin = coded.left_margin = 2;
    std::string line;
    size_t bytes = 0;
    while (std::getline(in, line) && bytes < 60000) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Bytes that the two forms would read differently become '?'. In a compressed document
      // values such as 0x84 stand for letter groups, while an uncompressed one shows them as they
      // are. The limit of 125 also removes the tilde, which is drawn as a blank.
      for (char& c : line)
        if (uint8_t(c) < 32 && c != '\t' ? true : uint8_t(c) > 125) c = '?';
      if (line.size() > 200) line.resize(200);
      const std::string packed = compress_optimal(line);
      // Counts the line break too, so that a long run of empty lines also uses up the 60000 bytes.
      bytes += line.size() + 1;
      plain.lines.push_back(line);
      coded.lines.push_back(packed);
    }
    expect_same_screens(plain, coded, path.c_str());
  }
  EXPECT_EQ(tried, 4);
}

}  // namespace
