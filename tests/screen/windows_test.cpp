// Rectangles, frames, panels, centred text and the window stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/dos.h"
#include "platform/pc/machine.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "support/pc_test.h"

namespace {

// Tests with several cases call this for each one, so that screen contents, window depth and
// cursor from one case cannot influence the next.
void start_screen(AdapterKind adapter = AdapterKind::vga, int rows = 25) {
  reset_pc(adapter, rows);
  reset_video();
  reset_windows();
  InitVideo();
  InitWindows();
}

// Every cell of the 25 rows gets its own character and attribute, so that a misplaced or
// missing restore shows.
void fill_pattern() {
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      // The remainder is 0 to 89, so the character lies between "!" and "z" and is never a space;
      // cell 1,1 gets code 33 + 8 = 41. A cell blanked by mistake therefore always differs.
      const char ch = char('!' + (x + y * 7) % 90);
      PutString(x, y, uint8_t((x * 3 + y) & 0x7F), std::string(1, ch));
    }
  }
}

// Copies every row of text memory, not just the 25 on screen, so that a stray write below the
// visible part shows up in a comparison as well.
std::vector<uint8_t> text_memory() {
  const uint32_t base = screen_base_linear();
  return std::vector<uint8_t>(memory_at(base), memory_at(base) + max_text_rows * 160);
}

// The defaulted comparison covers all four values, so position and shape are checked together.
struct CursorState {
  int x, y, top, bottom;
  bool operator==(const CursorState&) const = default;
};
CursorState cursor_state() {
  CursorState c{};
  ReadCursor(c.x, c.y, c.top, c.bottom);
  return c;
}

TEST(Areas, SaveAreaLayoutAndRoundTrip) {
  for (AdapterKind adapter : {AdapterKind::vga, AdapterKind::cga, AdapterKind::mda}) {
    SCOPED_TRACE(int(adapter));
    start_screen(adapter);
    PutString(5, 2, 0x1E, "abc");
    PutString(5, 3, 0x2F, "def");
    // Two columns by three rows at two bytes a cell make 12 bytes. They lie row by row without
    // gaps, character before attribute.
    const uint32_t buf = far_to_linear(AllocBlock(12));
    SaveArea(5, 2, 6, 4, buf);
    const uint8_t expected[] = {'a', 0x1E, 'b', 0x1E, 'd', 0x2F, 'e', 0x2F, ' ', 0x07, ' ', 0x07};
    for (uint32_t i = 0; i < sizeof expected; ++i) EXPECT_EQ(peek_byte(buf + i), expected[i]) << i;

    // Attribute 70h marks everything that was cleared, so the checks below can tell restored cells
    // from their neighbours: column 4 must still be 70h, while the blank at 6,4 gets its old 07h
    // back.
    ClearArea(1, 1, 80, 5, 0, 7);
    RestoreArea(5, 2, 6, 4, buf);
    EXPECT_EQ(row_text(2, 4, 7), " ab ");
    EXPECT_EQ(row_text(3, 4, 7), " de ");
    EXPECT_EQ(cell_attr(5, 3), 0x2F);
    EXPECT_EQ(cell_attr(4, 3), 0x70);
    EXPECT_EQ(cell_attr(6, 4), 0x07);
    EXPECT_EQ(machine.interrupts_off, 0);
    EXPECT_FALSE(machine.interrupts_left_off);
  }
}

// Ten columns by two rows are 20 cells, hence 40 bytes and at least one status read for each cell
// in either direction.
TEST(Areas, CgaAreaCopiesWaitForTheRetrace) {
  start_screen(AdapterKind::cga);
  const uint32_t buf = far_to_linear(AllocBlock(40));
  uint32_t reads = machine.status_port_reads;
  SaveArea(1, 1, 10, 2, buf);
  EXPECT_GE(machine.status_port_reads, reads + 20);
  reads = machine.status_port_reads;
  RestoreArea(1, 1, 10, 2, buf);
  EXPECT_GE(machine.status_port_reads, reads + 20);
  EXPECT_EQ(machine.interrupts_off, 0);
  EXPECT_FALSE(machine.interrupts_left_off);
}

// With the first row below the last there is nothing to copy. The marker 55h must survive the
// save, and had the restore copied a cell, a "U" could appear on row 2.
TEST(Areas, RowsInTheWrongOrderCopyNothing) {
  start_screen();
  const uint32_t buf = far_to_linear(AllocBlock(8));
  poke_byte(buf, 0x55);
  SaveArea(1, 3, 2, 2, buf);
  EXPECT_EQ(peek_byte(buf), 0x55);
  RestoreArea(1, 3, 2, 2, buf);
  EXPECT_EQ(cell_char(1, 2), ' ');
}

TEST(Areas, ReadCellAndCharAt) {
  for (AdapterKind adapter : {AdapterKind::vga, AdapterKind::cga}) {
    start_screen(adapter);
    PutString(80, 25, 0xCE, "z");
    uint8_t attr = 0, ch = 0;
    // The attribute comes before the character in the parameter list. Both are bytes, so swapping
    // them would still compile.
    ReadCell(80, 25, attr, ch);
    EXPECT_EQ(ch, 'z');
    EXPECT_EQ(attr, 0xCE);
    EXPECT_EQ(CharAt(80, 25), 'z');
    EXPECT_EQ(machine.interrupts_off, 0);
  }
}

TEST(Areas, ColourFillAndClear) {
  start_screen();
  PutString(3, 2, 0x07, "hello");
  // Only attributes change here: 14 on 1 gives 1Eh and the text stays. FillArea below replaces
  // both bytes, and ClearArea writes spaces in the given colours.
  ColourArea(3, 2, 5, 3, 14, 1);
  EXPECT_EQ(row_text(2, 3, 7), "hello");
  EXPECT_EQ(cell_attr(3, 2), 0x1E);
  EXPECT_EQ(cell_attr(5, 3), 0x1E);
  EXPECT_EQ(cell_attr(6, 2), 0x07);

  FillArea(3, 2, 5, 3, 15, 4, '#');
  EXPECT_EQ(row_text(2, 2, 7), " ###lo");
  EXPECT_EQ(row_text(3, 2, 6), " ### ");
  EXPECT_EQ(cell_attr(4, 3), 0x4F);

  // Columns 1 to 4 are cleared, so of the three "#" in columns 3 to 5 only the last is left, with
  // its 4Fh.
  ClearArea(1, 2, 4, 2, 0, 3);
  EXPECT_EQ(row_text(2, 1, 6), "    #l");
  EXPECT_EQ(cell_attr(4, 2), 0x30);
  EXPECT_EQ(cell_attr(5, 2), 0x4F);
}

TEST(Areas, ClearAreaStopsAtColumn80) {
  start_screen();
  PutString(70, 1, 0x1F, std::string(20, 'x'));  // runs on to column 9 of row 2
  // The right edge of 90 is cut to 80. Without the cut the clear would run on into the first ten
  // columns of row 2, which the last two checks guard.
  ClearArea(75, 1, 90, 1, 0, 7);
  EXPECT_EQ(row_text(1, 70, 80), "xxxxx      ");
  for (int x = 75; x <= 80; ++x) EXPECT_EQ(cell_attr(x, 1), 0x70);
  EXPECT_EQ(cell_attr(74, 1), 0x1F);
  EXPECT_EQ(row_text(2, 1, 10), "xxxxxxxxx ");
  EXPECT_EQ(cell_attr(1, 2), 0x1F);
}

TEST(Boxes, DoubleFrame) {
  start_screen();
  // The dots show what DrawBox leaves alone: the inside of the frame and the cells beside and
  // below it.
  FillArea(1, 1, 12, 4, 7, 0, '.');
  DrawBox(1, 1, 10, 3, 7, 0, 2);
  EXPECT_EQ(row_text(1, 1, 11), "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB.");
  EXPECT_EQ(row_text(2, 1, 11), "\xBA........\xBA.");
  EXPECT_EQ(row_text(3, 1, 11), "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC.");
  EXPECT_EQ(row_text(4, 1, 11), "...........");
}

TEST(Boxes, StylesAndSmallBoxes) {
  struct Case {
    int x1, y1, x2, y2, style;
    std::vector<std::string> rows;  // columns x1-1 .. x2+1 of rows y1 .. y2
  };
  // Style 0 draws the frame in spaces, 1 in single lines, 2 in double ones; 3 has double sides
  // with single top and bottom, and 4 the reverse. Style 176 is B0h, and that character itself
  // forms the whole frame.
  const Case cases[] = {
      {3, 2, 6, 4, 0, {".    .", ". .. .", ".    ."}},
      {3, 2, 6, 4, 1, {".\xDA\xC4\xC4\xBF.", ".\xB3..\xB3.", ".\xC0\xC4\xC4\xD9."}},
      {3, 2, 6, 4, 3, {".\xD6\xC4\xC4\xB7.", ".\xBA..\xBA.", ".\xD3\xC4\xC4\xBD."}},
      {3, 2, 6, 4, 4, {".\xD5\xCD\xCD\xB8.", ".\xB3..\xB3.", ".\xD4\xCD\xCD\xBE."}},
      {3, 2, 6, 4, 176, {".\xB0\xB0\xB0\xB0.", ".\xB0..\xB0.", ".\xB0\xB0\xB0\xB0."}},
      {3, 2, 4, 4, 1, {".\xDA\xBF.", ".\xB3\xB3.", ".\xC0\xD9."}},    // two wide: corners only across
      {3, 2, 6, 3, 2, {".\xC9\xCD\xCD\xBB.", ".\xC8\xCD\xCD\xBC."}},  // two high: no verticals
      {3, 2, 4, 3, 2, {".\xC9\xBB.", ".\xC8\xBC."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    start_screen();
    FillArea(1, 1, 20, 10, 7, 0, '.');
    DrawBox(c.x1, c.y1, c.x2, c.y2, 14, 1, c.style);
    for (size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(row_text(c.y1 + int(i), c.x1 - 1, c.x2 + 1), c.rows[i]) << "row " << c.y1 + int(i);
    }
    EXPECT_EQ(row_text(c.y2 + 1, 1, 20), std::string(20, '.'));
    EXPECT_EQ(cell_attr(c.x1, c.y1), 0x1E);
    EXPECT_EQ(cell_attr(c.x2, c.y2), 0x1E);
    EXPECT_EQ(cell_attr(c.x1 - 1, c.y1), 0x07);
  }
}

TEST(Boxes, PanelWithAndWithoutMargin) {
  start_screen();
  FillArea(1, 1, 80, 25, 7, 0, '.');
  // With the margin, columns 8 and 72 stay blank in the panel's colours and the frame moves in to
  // 9 and 71, leaving 71 - 9 - 1 = 61 columns inside. Rows have no margin: the frame's top is on
  // row 6 itself.
  DrawPanel(8, 6, 72, 20, 15, 1, 1);
  for (int y = 6; y <= 20; ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(cell_char(7, y), '.');
    EXPECT_EQ(cell_char(8, y), ' ');
    EXPECT_EQ(cell_char(72, y), ' ');
    EXPECT_EQ(cell_char(73, y), '.');
    EXPECT_EQ(cell_attr(8, y), 0x1F);
    EXPECT_EQ(cell_attr(72, y), 0x1F);
  }
  EXPECT_EQ(cell_char(9, 6), 0xDA);
  EXPECT_EQ(cell_char(71, 6), 0xBF);
  EXPECT_EQ(cell_char(9, 20), 0xC0);
  EXPECT_EQ(cell_char(71, 20), 0xD9);
  EXPECT_EQ(cell_char(9, 13), 0xB3);
  EXPECT_EQ(row_text(13, 10, 70), std::string(61, ' '));
  EXPECT_EQ(row_text(5, 1, 80), std::string(80, '.'));
  EXPECT_EQ(row_text(21, 1, 80), std::string(80, '.'));

  start_screen();
  FillArea(1, 1, 80, 25, 7, 0, '.');
  // This has to follow start_screen, after which the margin is on again. Without it the frame sits
  // on the given corners and the inside is 63 columns wide.
  windows.PanelMargin = false;
  DrawPanel(8, 6, 72, 20, 15, 1, 2);
  EXPECT_EQ(cell_char(8, 6), 0xC9);
  EXPECT_EQ(cell_char(72, 20), 0xBC);
  EXPECT_EQ(cell_char(7, 10), '.');
  EXPECT_EQ(row_text(10, 9, 71), std::string(63, ' '));
  EXPECT_EQ(cell_attr(9, 10), 0x1F);
}

TEST(Text, WriteCentredPlacements) {
  struct Case {
    int length;
    int column;
  };
  // The area from 10 to 70 is 61 columns wide, and half the free space, rounded down, goes on the
  // left: 20 characters start at 10 + 41 / 2 = 30. A text wider than the area, such as 70, starts
  // at its left edge and runs past the right one.
  constexpr Case cases[] = {{20, 30}, {21, 30}, {61, 10}, {70, 10}, {1, 40}, {60, 10}};
  for (const Case& c : cases) {
    start_screen();
    WriteCentred(10, 70, 5, 0, 7, std::string(size_t(c.length), 'w'));
    const std::string row = row_text(5);
    EXPECT_EQ(int(row.find('w')) + 1, c.column) << c.length;
    EXPECT_EQ(int(row.rfind('w')) + 1, c.column + c.length - 1) << c.length;
    EXPECT_EQ(cell_attr(c.column, 5), 0x70);
  }
}

// The cut at 80 characters keeps long text from running on to the next row, as it would with
// PutString.
TEST(Text, WritesAreCutTo80Characters) {
  start_screen();
  WriteAt(1, 1, 15, 0, std::string(81, 'a') + "b");
  EXPECT_EQ(row_text(1), std::string(80, 'a'));
  EXPECT_EQ(row_text(2, 1, 2), "  ");
  WriteCentred(1, 80, 3, 15, 0, std::string(100, 'c'));
  EXPECT_EQ(row_text(3), std::string(80, 'c'));
  EXPECT_EQ(cell_char(1, 4), ' ');
}

// RepeatChar gives the full count up to 80, a single character for 81 and an empty string for 0 or
// -1. CharString covers longer strings, up to 255 here.
TEST(Text, RepeatCharAndCharString) {
  EXPECT_EQ(RepeatChar(0, 'x'), "");
  EXPECT_EQ(RepeatChar(1, 'x'), "x");
  EXPECT_EQ(RepeatChar(80, 'x'), std::string(80, 'x'));
  EXPECT_EQ(RepeatChar(81, 'x'), "x");
  EXPECT_EQ(RepeatChar(-1, 'x'), "");
  EXPECT_EQ(CharString('y', 0), "");
  EXPECT_EQ(CharString('y', 200), std::string(200, 'y'));
  EXPECT_EQ(CharString('y', 255), std::string(255, 'y'));
  EXPECT_EQ(CharString(0xB0, 3), "\xB0\xB0\xB0");
}

class WindowTest : public ::testing::TestWithParam<AdapterKind> {};

TEST_P(WindowTest, OpenDrawCloseRestoresScreenAndCursor) {
  for (int style : {1, 6, 2}) {
    SCOPED_TRACE(style);
    start_screen(GetParam());
    fill_pattern();
    PlaceCursor(33, 17);
    SetCursorShape(3, 5);
    const std::vector<uint8_t> before = text_memory();
    const CursorState cursor_before = cursor_state();
    // OpenWindow takes memory for the saved area; the heap top must be back at this value after
    // the close, or every window would cost memory.
    const uint32_t heap_before = heap_top_linear();

    OpenWindow(8, 6, 72, 20, 15, 1, style);
    EXPECT_EQ(windows.WindowDepth, 1);
    WriteAt(12, 10, 14, 1, "inside the window");
    // Moving and hiding the cursor while the window is open makes the comparison below prove that
    // CloseWindow restores both position and shape.
    PlaceCursor(1, 1);
    HideCursor();
    CloseWindow();

    EXPECT_EQ(windows.WindowDepth, 0);
    // Compared inside EXPECT_TRUE so that a failure prints the screen and not two long lists of
    // bytes.
    EXPECT_TRUE(text_memory() == before) << dump_screen(25);
    EXPECT_EQ(cursor_state(), cursor_before);
    EXPECT_EQ(heap_top_linear(), heap_before);
    EXPECT_EQ(machine.interrupts_off, 0);
    EXPECT_FALSE(machine.interrupts_left_off);
  }
}

INSTANTIATE_TEST_SUITE_P(Adapters, WindowTest,
                         ::testing::Values(AdapterKind::vga, AdapterKind::cga, AdapterKind::mda));

TEST(Windows, HiddenCursorStaysHiddenAfterClose) {
  start_screen();
  HideCursor();
  OpenWindow(10, 5, 30, 10, 7, 0, 1);
  // Makes the cursor visible inside the window, so only CloseWindow can have hidden it again.
  NormalCursor();
  CloseWindow();
  EXPECT_TRUE(cursor_hidden());
}

// Each window saves what lay beneath it when it opened, including parts of earlier windows, so
// closing has to go in reverse order. After the first close the screen must match the copy with
// the first window's text still on it.
TEST(Windows, TwoWindowsCloseInReverse) {
  start_screen();
  fill_pattern();
  const std::vector<uint8_t> start = text_memory();
  OpenWindow(5, 3, 40, 15, 15, 1, 1);
  WriteAt(8, 5, 15, 1, "first");
  const std::vector<uint8_t> with_first = text_memory();
  PlaceCursor(20, 9);
  OpenWindow(20, 8, 60, 18, 0, 7, 7);  // overlaps the first, with a shadow
  EXPECT_EQ(windows.WindowDepth, 2);
  CloseWindow();
  EXPECT_TRUE(text_memory() == with_first);
  EXPECT_EQ(cursor_x(), 20);
  EXPECT_EQ(cursor_y(), 9);
  CloseWindow();
  EXPECT_TRUE(text_memory() == start);
  EXPECT_EQ(windows.WindowDepth, 0);
  // Both windows' memory blocks have been given back by now.
  EXPECT_TRUE(dos.blocks.empty());

  CloseWindow();  // none open
  EXPECT_TRUE(text_memory() == start);
  EXPECT_EQ(windows.WindowDepth, 0);
}

TEST(Windows, ShadowFallsLeftAndBelow) {
  start_screen();
  FillArea(1, 1, 80, 25, 7, 4, '.');
  OpenWindow(10, 5, 30, 10, 15, 1, 6);
  // The frame of style 1 inside the margin.
  EXPECT_EQ(cell_char(11, 5), 0xDA);
  EXPECT_EQ(cell_char(29, 10), 0xD9);
  // Column 9, rows 6..11, and row 11, columns 10..29: own characters in the shadow colours.
  for (int y = 6; y <= 11; ++y) {
    EXPECT_EQ(cell_char(9, y), '.') << y;
    EXPECT_EQ(cell_attr(9, y), 0x03) << y;
  }
  for (int x = 10; x <= 29; ++x) {
    EXPECT_EQ(cell_char(x, 11), '.') << x;
    EXPECT_EQ(cell_attr(x, 11), 0x03) << x;
  }
  // These four cells lie just outside the shadow, above it, right of it, left of it and below it,
  // and keep 7 on 4, which is 47h.
  EXPECT_EQ(cell_attr(9, 5), 0x47);
  EXPECT_EQ(cell_attr(30, 11), 0x47);
  EXPECT_EQ(cell_attr(8, 8), 0x47);
  EXPECT_EQ(cell_attr(10, 12), 0x47);

  // The stack counts from 1, so entry 1 is the first window. Its record holds the saved rectangle
  // in bytes 4 to 7 as x1, y1, x2, y2, widened by the shadow so that closing restores those cells
  // too.
  const uint32_t record = far_to_linear(windows.WindowStack[1]);
  EXPECT_EQ(peek_byte(record + 4), 9);  // x1 widened
  EXPECT_EQ(peek_byte(record + 5), 5);
  EXPECT_EQ(peek_byte(record + 6), 30);
  EXPECT_EQ(peek_byte(record + 7), 11);  // y2 widened
  CloseWindow();
  for (int y = 5; y <= 11; ++y) EXPECT_EQ(row_attrs(y), row_attrs(1)) << y;
}

// A window at column 1 has no column to its left for the shadow, so the row below is dropped as
// well and the saved rectangle stays at the given corners. Style 7 then looks like style 2 with a
// margin.
TEST(Windows, ShadowStyleAtColumnOneDrawsTheFrameAlone) {
  start_screen();
  FillArea(1, 1, 80, 25, 7, 4, '.');
  const std::vector<uint8_t> before = text_memory();
  OpenWindow(1, 5, 30, 10, 15, 1, 7);
  EXPECT_EQ(cell_char(2, 5), 0xC9);  // style 2 frame
  EXPECT_EQ(cell_char(29, 10), 0xBC);
  EXPECT_EQ(row_attrs(11), row_attrs(1));  // no shadow row
  const uint32_t record = far_to_linear(windows.WindowStack[1]);
  EXPECT_EQ(peek_byte(record + 4), 1);
  EXPECT_EQ(peek_byte(record + 7), 10);
  CloseWindow();
  EXPECT_TRUE(text_memory() == before);
}

TEST(Windows, OpensBeyondTheStackAreDrawnButSaveNothing) {
  start_screen();
  fill_pattern();
  const std::vector<uint8_t> start = text_memory();
  for (int i = 0; i < max_windows; ++i) OpenWindow(10 + i, 3 + i, 50 + i, 15 + i, 15, 1, 1);
  EXPECT_EQ(windows.WindowDepth, max_windows);
  const size_t blocks = dos.blocks.size();
  OpenWindow(30, 12, 40, 14, 0, 7, 2);
  EXPECT_EQ(windows.WindowDepth, max_windows);
  // No memory may be taken for a window that has no place on the stack, since no record would be
  // left to free it by.
  EXPECT_EQ(dos.blocks.size(), blocks);
  EXPECT_EQ(cell_char(31, 12), 0xC9);

  CloseWindow();  // the extra one: nothing to restore, the tenth stays open
  EXPECT_EQ(windows.WindowDepth, max_windows);
  EXPECT_EQ(cell_char(31, 12), 0xC9);
  // The extra window, columns 30 to 40 and rows 12 to 14, lies within the first one's 10 to 50 and
  // 3 to 15. Restoring that area last is what removes it.
  for (int i = 0; i < max_windows; ++i) CloseWindow();
  EXPECT_EQ(windows.WindowDepth, 0);
  EXPECT_TRUE(dos.blocks.empty());
  EXPECT_TRUE(text_memory() == start);
}

TEST(Windows, InitWindowsLeavesNoWindowOpen) {
  start_screen();
  OpenWindow(10, 5, 30, 10, 7, 0, 1);
  InitWindows();
  EXPECT_EQ(windows.WindowDepth, 0);
  // Shadow colours 3 on 0 give the attribute 03h that the shadow test expects.
  EXPECT_EQ(video.shadow_fore, 3);
  EXPECT_EQ(video.shadow_back, 0);
}

}  // namespace
