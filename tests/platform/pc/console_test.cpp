// The console's line scrolls: InsertLine and DeleteLine move exactly the window's rows below the
// cursor by one, blank the row that opens in the console attribute, and leave every cell outside
// the window as it was, for full-width and narrow windows, on colour and monochrome text memory.
#include <gtest/gtest.h>

#include <vector>

#include "platform/pc/console.h"
#include "platform/pc/machine.h"
#include "support/pc_test.h"

namespace {

struct Cell {
  uint8_t ch, attr;
  bool operator==(const Cell&) const = default;
};
using Screen = std::vector<Cell>;  // 80 x 50, row by row

constexpr int columns = 80, rows = 50;

uint32_t text_base(AdapterKind adapter) { return adapter == AdapterKind::mda ? 0xB0000 : 0xB8000; }

Screen read_screen(AdapterKind adapter) {
  Screen s;
  for (int i = 0; i < columns * rows; ++i)
    s.push_back({peek_byte(text_base(adapter) + uint32_t(2 * i)),
                 peek_byte(text_base(adapter) + uint32_t(2 * i + 1))});
  return s;
}

// What a line scroll gives, worked out cell by cell.
Screen scrolled(Screen s, int x1, int y1, int x2, int y2, int cursor_row, bool insert, uint8_t attr) {
  auto at = [&](int x, int y) -> Cell& { return s[size_t((y - 1) * columns + x - 1)]; };
  const int top = y1 + cursor_row - 1;
  if (insert) {
    for (int y = y2; y > top; --y)
      for (int x = x1; x <= x2; ++x) at(x, y) = at(x, y - 1);
    for (int x = x1; x <= x2; ++x) at(x, top) = {' ', attr};
  } else {
    for (int y = top; y < y2; ++y)
      for (int x = x1; x <= x2; ++x) at(x, y) = at(x, y + 1);
    for (int x = x1; x <= x2; ++x) at(x, y2) = {' ', attr};
  }
  return s;
}

struct ScrollCase {
  const char* what;
  int x1, y1, x2, y2, cursor_row;
};

TEST(Console, LineScrollsMoveTheWindowRowsBelowTheCursor) {
  const ScrollCase cases[] = {
      {"full width, the text rows", 1, 2, 80, 49, 1},
      {"full width, cursor lower down", 1, 2, 80, 49, 30},
      {"full width, the whole screen", 1, 1, 80, 50, 1},
      {"narrow window", 5, 3, 60, 20, 1},
      {"narrow window, cursor lower down", 5, 3, 60, 20, 7},
      {"one column", 80, 1, 80, 50, 1},
      {"cursor on the last row", 1, 2, 80, 49, 48},
      {"one-row window", 10, 10, 20, 10, 1},
  };
  for (const AdapterKind adapter : {AdapterKind::vga, AdapterKind::mda}) {
    for (const ScrollCase& c : cases) {
      for (const bool insert : {true, false}) {
        SCOPED_TRACE(std::string(c.what) + (insert ? ", insert" : ", delete") +
                     (adapter == AdapterKind::mda ? ", mono" : ""));
        reset_pc(adapter, rows);
        init_console();
        for (int i = 0; i < columns * rows; ++i) {
          poke_byte(text_base(adapter) + uint32_t(2 * i), uint8_t('!' + i % 90));
          poke_byte(text_base(adapter) + uint32_t(2 * i + 1), uint8_t(i / columns));
        }
        console.ConsoleAttr = 0x1E;
        SetTextWindow(c.x1, c.y1, c.x2, c.y2);
        ConsoleGoto(1, c.cursor_row);
        const Screen expected =
            scrolled(read_screen(adapter), c.x1, c.y1, c.x2, c.y2, c.cursor_row, insert, 0x1E);
        if (insert)
          InsertLine();
        else
          DeleteLine();
        const Screen got = read_screen(adapter);
        for (int i = 0; i < columns * rows; ++i)
          ASSERT_EQ(got[size_t(i)], expected[size_t(i)])
              << "column " << i % columns + 1 << ", row " << i / columns + 1;
      }
    }
  }
}

}  // namespace
