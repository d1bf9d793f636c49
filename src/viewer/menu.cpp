// The section menu: the entries made even at start, the full-screen menu in one, two or three
// columns with its header rows, border pieces and colour sets, the keys that move the bar, and
// the quit box.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "dialogs/key_input.h"
#include "dialogs/prompts.h"
#include "doc/document.h"
#include "platform/pc/console.h"
#include "platform/pc/dos.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "viewer/display/display.h"
#include "viewer/viewer.h"

namespace {

struct MenuColourSet {
  uint8_t frame, bar;
};
// Sets 2..10 by number; set 1 takes the document's own two colours.
constexpr std::array<MenuColourSet, 11> menu_colour_sets = {{
    {0x00, 0x00},  // unused
    {0x00, 0x00},  // 1: from the document
    {0x07, 0x30},
    {0x07, 0x40},
    {0x4F, 0x30},
    {0x2F, 0x02},
    {0x02, 0x70},
    {0x02, 0x20},
    {0x6F, 0xE0},
    {0x9F, 0x0F},
    {0x9F, 0xF0},
}};

constexpr int three_column_width = 22;  // x2 - x1 - 2 of the three-column layout
// Between border pieces of 20 and 19 characters this fills an 80-column row.
constexpr int header_rule_width = 41;
constexpr int yellow = 14;

uint8_t frame_attr() { return MakeAttr(viewer.menu_fore, viewer.menu_back); }

std::string pieces(int count, uint8_t ch) { return std::string(size_t(count), char(ch)); }

// Entries count from 1, so menu_y0 is the row above the first one. Earlier columns take the larger
// share: 35 entries give a = 12 and r = 23, so column 2 ends at 12 + 11 + 1 = 24 and column 3
// holds 11. Each x is a column's centre less half of MenuWidth, which must be set before.
void compute_layout() {
  const int n = MenuCount();
  const int w = viewer.MenuWidth;
  if (n <= 16) {
    viewer.menu_columns = 1;
    viewer.menu_column1_entries = n;
    viewer.menu_column2_last = n;
    viewer.menu_x1 = 41 - w / 2;
    viewer.menu_y0 = 14 - n / 2 - (n < 7 ? 1 : 0) + (n == 16 ? 1 : 0);
  } else if (n <= 32) {
    const int a = n - n / 2;
    viewer.menu_columns = 2;
    viewer.menu_column1_entries = a;
    viewer.menu_column2_last = n;
    viewer.menu_x1 = 21 - w / 2;
    viewer.menu_x2 = 61 - w / 2;
    viewer.menu_y0 = 14 - a / 2 + (n > 30 ? 1 : 0);
  } else {
    const int a = n / 3 + (n % 3 != 0 ? 1 : 0);
    const int r = n - a;
    viewer.menu_columns = 3;
    viewer.menu_column1_entries = a;
    viewer.menu_column2_last = a + r / 2 + (r % 2 != 0 ? 1 : 0);
    viewer.menu_x1 = 17 - w / 2;
    viewer.menu_x2 = 41 - w / 2;
    viewer.menu_x3 = 65 - w / 2;
    viewer.menu_y0 = 14 - a / 2;
  }
}

void lay_out_menu() {
  compute_layout();
  if (viewer.menu_columns != 3) return;
  bool cut = false;
  for (int k = 1; k <= MenuCount(); ++k) {
    const std::string entry = MenuEntries(k);
    if (int(entry.size()) > three_column_width) {
      // This shortens the stored entry, not just what is drawn. PrepareMenuEntries made the
      // entries equally wide, so when one is cut all are.
      set_menu_entry(k, entry.substr(0, three_column_width));
      cut = true;
    }
  }
  if (cut) {
    viewer.MenuWidth = three_column_width;
    // The x positions depend on MenuWidth: when it drops from 30 to 22, menu_x1 goes from 2 to 6.
    compute_layout();
  }
}

int column_of(int i) {
  if (i <= viewer.menu_column1_entries) return 1;
  if (viewer.menu_columns == 3 && i > viewer.menu_column2_last) return 3;
  return 2;
}

// In columns 2 and 3 the entries of the columns before are taken off i, so that each column starts
// at menu_y0 + 1. With 35 entries menu_y0 is 8, and entry 25 stands in row 8 + 25 - 24 = 9.
void entry_place(int i, int& x, int& y) {
  switch (column_of(i)) {
    case 1:
      x = viewer.menu_x1;
      y = viewer.menu_y0 + i;
      break;
    case 2:
      x = viewer.menu_x2;
      y = viewer.menu_y0 + i - viewer.menu_column1_entries;
      break;
    default:
      x = viewer.menu_x3;
      y = viewer.menu_y0 + i - viewer.menu_column2_last;
      break;
  }
}

void draw_entry(int i, uint8_t attr) {
  int x = 0, y = 0;
  entry_place(i, x, y);
  PutString(x, y, attr, MenuEntries(i));
}

// The header takes rows 1 to count + 2 and overwrites the box's top edge, so draw_menu calls this
// after DrawBox. In each row the blanks go down before the centred text, which they would
// otherwise wipe out.
void draw_header_rows() {
  const int count = HeaderCount();
  if (count == 0) return;
  const std::string left = MenuBorderText(1);
  const std::string right = MenuBorderText(2);
  const uint8_t attr = frame_attr();
  PutString(1, 1, attr, left + pieces(header_rule_width, 0xDF) + right);
  for (int k = 1; k <= count; ++k) {
    PutString(1, k + 1, attr, left + pieces(header_rule_width, ' ') + right);
    WriteCentred(1, text_columns, k + 1, yellow, viewer.menu_back, HeaderLines(k));
  }
  PutString(1, count + 2, attr, left + pieces(header_rule_width, 0xDC) + right);
}

// Steps 1 to 5 of the menu: layout, frame, header rows, entries with the bar, the key line.
void draw_menu() {
  lay_out_menu();
  DrawBox(1, 1, text_columns, viewer.ScreenRows, viewer.menu_fore, viewer.menu_back, 1);
  draw_header_rows();
  for (int i = 1; i <= MenuCount(); ++i) draw_entry(i, frame_attr());
  DrawMenuBar();
  console.ConsoleAttr = frame_attr();
  WriteCentredAttr(1, text_columns, viewer.ScreenRows, frame_attr(),
                   " Select with arrow keys, Enter to accept, <C>ancel, Escape or \"Q\" to quit ");
}

void fill_menu_screen() {
  FillArea(1, 1, text_columns, viewer.ScreenRows, viewer.menu_fore, viewer.menu_back, ' ');
}

void move_bar(uint8_t key) {
  const int n = MenuCount();
  const int a = viewer.menu_column1_entries;
  const int m = viewer.menu_column2_last;
  int i = viewer.MenuSelection;
  const int column = column_of(i);
  switch (key) {
    case pc_scan::up: i = i == 1 ? n : i - 1; break;
    case pc_scan::down: i = i == n ? 1 : i + 1; break;
    case pc_scan::home: i = 1; break;
    case pc_scan::end: i = n; break;
    case pc_scan::left:
    case pc_scan::right:
      if (viewer.menu_columns == 2) {
        // Left and right do the same with two columns. Column 2 can be one entry shorter, hence
        // the limit: of 17 entries, 9 goes to min(18, 17) = 17.
        i = i > a ? i - a : std::min(i + a, n);
      } else if (viewer.menu_columns == 3 && key == pc_scan::left) {
        // Left from column 1 wraps to column 3: with a = 12, m = 24 and n = 35, entry 12 goes to
        // min(36, 35) = 35. From column 3, entry 25 goes to 25 - 24 + 12 = 13.
        i = column == 1 ? std::min(i + m, n) : (column == 2 ? i - a : i - m + a);
      } else if (viewer.menu_columns == 3) {
        i = column == 1 ? i + a : (column == 2 ? std::min(i - a + m, n) : i - m);
      }
      break;
    default: break;
  }
  viewer.MenuSelection = uint8_t(i);
}

// Returns true when the reader confirmed; the box is blanked again otherwise.
bool quit_box_confirmed() {
  int r = viewer.ScreenRows / 2;
  if (HeaderCount() < 3) --r;
  FillArea(21, r - 1, 61, r + 5, viewer.menu_fore, viewer.menu_back, ' ');
  DrawBox(21, r - 1, 61, r + 5, viewer.menu_fore, viewer.menu_back, 2);
  PutString(35, r + 2, frame_attr(), "Quit ? (Y/N)");
  const ShowingScreen showing(ScreenShown::quit_box, {21, r - 1, 61, r + 5});
  for (;;) {
    const uint8_t key = upper_key(GetKey());
    if (key == 'Q' || key == 'Y') return true;
    if (key == key_esc || key == 'N') break;
  }
  // This also blanks the entries under the box; RunMenu draws the menu again after a refusal.
  FillArea(21, r - 1, 61, r + 5, viewer.menu_fore, viewer.menu_back, ' ');
  return false;
}

// Leaves from inside the menu, before ViewerMain gets to its own Shutdown, so the screen is put
// back here first.
void end_viewer() {
  Shutdown();
  EndProgram(0);
}

void take_new_screen_size() {
  machine.resized = false;
  adopt_screen_size();
  fill_menu_screen();
  draw_menu();
}

}  // namespace

int menu_entry_at(int x, int y) {
  // The layout fields keep their values after the menu closes; without this test a click on the
  // page could match an entry.
  if (viewer.shown != ScreenShown::section_menu) return 0;
  for (int i = 1; i <= MenuCount(); ++i) {
    int ex = 0, ey = 0;
    entry_place(i, ex, ey);
    if (y == ey && x >= ex && x < ex + std::max<int>(1, viewer.MenuWidth)) return i;
  }
  return 0;
}

// One width for all entries keeps the bar even and lets the layout and menu_entry_at work from
// MenuWidth alone. Trailing blanks are dropped before measuring so that they do not widen the
// menu: "Intro" and "Contents" both end up 8 wide.
void PrepareMenuEntries() {
  const int n = MenuCount();
  size_t width = 0;
  for (int k = 1; k <= n; ++k) width = std::max(width, TrimRight(MenuEntries(k)).size());
  viewer.MenuWidth = uint8_t(width);
  for (int k = 1; k <= n; ++k) {
    std::string entry = TrimRight(MenuEntries(k));
    entry.append(width - entry.size(), ' ');
    set_menu_entry(k, entry);
  }
}

// The left piece is 20 characters wide and the right one 19. Styles up to 10 are graded and
// mirrored, higher ones repeat one character chosen by tens: style 23 gives 0xB1 here and colour
// set 3 in SectionMenu.
std::string MenuBorderText(int side) {
  const int style = MenuStyle();
  if (style <= 10) {
    if (side == 1) return pieces(11, 0xB0) + pieces(5, 0xB1) + pieces(3, 0xB2) + pieces(1, 0xDB);
    return pieces(1, 0xDB) + pieces(3, 0xB2) + pieces(5, 0xB1) + pieces(10, 0xB0);
  }
  const uint8_t ch = style <= 20 ? 0xB0 : style <= 30 ? 0xB1 : style <= 40 ? 0xB2 : 0xDB;
  return pieces(side == 1 ? 20 : 19, ch);
}

void menu_entry_place(int k, int& x, int& y) { entry_place(k, x, y); }

int EntryColumn() {
  int x = 0, y = 0;
  entry_place(viewer.MenuSelection, x, y);
  return x;
}

int EntryRow() {
  int x = 0, y = 0;
  entry_place(viewer.MenuSelection, x, y);
  return y;
}

void DrawMenuEntry() { draw_entry(viewer.MenuSelection, frame_attr()); }

void DrawMenuBar() { draw_entry(viewer.MenuSelection, viewer.menu_bar_attr); }

void RunMenu() {
  if (viewer.MenuSelection < 1 || viewer.MenuSelection > MenuCount()) viewer.MenuSelection = 1;
  const ShowingScreen showing(ScreenShown::section_menu, {1, 1, text_columns, viewer.ScreenRows});
  draw_menu();
  for (;;) {
    if (machine.resized) take_new_screen_size();
    input.wake_on_resize = true;
    const uint8_t key = upper_key(GetKey());
    input.wake_on_resize = false;
    if (machine.resized) take_new_screen_size();
    // A wake-up for a new size is no key press and must not move the bar or close the menu.
    if (woke_for_resize(key, input.ExtendedKey)) continue;
    if (input.ExtendedKey) {
      // The old entry must lose the bar before move_bar changes MenuSelection, which both drawing
      // calls read.
      DrawMenuEntry();
      move_bar(key);
      DrawMenuBar();
      continue;
    }
    if (key == key_enter || key == 'C') {
      // SectionMenu reads this after the return: 0 moves to the chosen section, key_esc, set for
      // C, leaves the current line where it was.
      prompts.LastExitKey = key == key_enter ? 0 : key_esc;
      HideCursor();
      return;
    }
    if (key == 'Q') end_viewer();
    if (key == key_esc) {
      if (quit_box_confirmed()) end_viewer();
      draw_menu();
    }
  }
}

void SectionMenu() {
  SetBrightBackgrounds(viewer.DisplayKind);
  if (IsColourDisplay()) {
    if (MenuStyle() > 50) set_menu_style(1);
    // The last digit picks the colours, with 0 standing for set 10: style 27 uses set 7, style 50
    // set 10.
    int set = MenuStyle() % 10;
    if (set == 0) set = 10;
    const uint8_t frame = set == 1 ? MenuFrameAttr() : menu_colour_sets[size_t(set)].frame;
    viewer.menu_bar_attr = set == 1 ? MenuBarAttr() : menu_colour_sets[size_t(set)].bar;
    // The low half of the byte is the foreground and the high half the background: 0x4F gives 15
    // on 4.
    viewer.menu_fore = frame & 0x0F;
    viewer.menu_back = frame >> 4;
  } else {
    viewer.menu_fore = 15;
    viewer.menu_back = 0;
    viewer.menu_bar_attr = 0x70;
  }
  fill_menu_screen();
  RunMenu();
  if (prompts.LastExitKey != key_esc) {
    // The chosen section's first line becomes the top line of the page; TopLine is the number of
    // lines above it.
    viewer.CurrentLine = SectionStarts(viewer.MenuSelection);
    viewer.TopLine = uint16_t(viewer.CurrentLine - 1);
  }
  DrawStatusRows();
  DrawPage();
}
