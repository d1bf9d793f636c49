// Rectangles on the text screen: saving and restoring the cells under them, recolouring,
// filling and blanking them, frames in five styles or of one character, panels, text at a place
// or centred, and the stack of pop-up windows. A window's record and its saved cells are heap
// blocks in the address space, owned by the stack until the window closes.
#include "screen/windows.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/dos.h"
#include "platform/pc/machine.h"
#include "screen/video.h"

// Windows open and close as a stack: OpenWindow copies the cells it will cover and the cursor into
// heap blocks, draws the panel over them, and CloseWindow puts both back, newest window first.
// Drawing goes through the Put calls of the video layer and block copies through copy_row, and
// both leave cells outside text memory alone. InitWindows picks the cursor's start line from
// video.VideoSegment, so the adapter has to be detected before it runs.
WindowState windows;

void reset_windows() { windows = WindowState{}; }

namespace {

struct FrameChars {
  uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};
constexpr FrameChars frame_styles[] = {
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20}, {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA}, {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA},
    {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3},
};
constexpr int frame_style_count = int(std::size(frame_styles));
// Style 7, for example, is frame 2 with a shadow. Only OpenWindow takes this offset off; DrawBox
// given 7 directly frames with character 7.
constexpr int shadow_style_offset = 5;  // OpenWindow: styles 5..9 are 0..4 with a shadow

constexpr size_t max_write_chars = 80;
constexpr int max_repeat_count = 80;
constexpr int max_string_chars = 255;
constexpr uint8_t blank = ' ';

// A style outside 0..4 is itself the character to frame with, cut to its low byte: style 42 draws
// the whole frame in asterisks.
FrameChars frame_for(int style) {
  if (style >= 0 && style < frame_style_count) return frame_styles[style];
  const uint8_t ch = uint8_t(style);
  return {ch, ch, ch, ch, ch, ch};
}

std::string one_char(uint8_t ch) { return std::string(1, char(ch)); }

// The record as it lies in its heap block: the far pointer to the cells, then eight bytes.
constexpr uint32_t window_record_bytes = 12;

// The low word of the far pointer goes first, then the bytes at offsets 4 to 11. Their order must
// match the offsets load_record reads.
void store_record(uint32_t record_far, const WindowRecord& r) {
  const uint32_t a = far_to_linear(record_far);
  poke_word(a, uint16_t(r.cells));
  poke_word(a + 2, uint16_t(r.cells >> 16));
  const uint8_t bytes[] = {r.x1, r.y1, r.x2, r.y2, r.cursor_x, r.cursor_y, r.cursor_top, r.cursor_bottom};
  for (uint32_t i = 0; i < sizeof bytes; ++i) poke_byte(a + 4 + i, bytes[i]);
}

WindowRecord load_record(uint32_t record_far) {
  const uint32_t a = far_to_linear(record_far);
  WindowRecord r;
  r.cells = uint32_t(peek_word(a)) | (uint32_t(peek_word(a + 2)) << 16);
  r.x1 = peek_byte(a + 4);
  r.y1 = peek_byte(a + 5);
  r.x2 = peek_byte(a + 6);
  r.y2 = peek_byte(a + 7);
  r.cursor_x = peek_byte(a + 8);
  r.cursor_y = peek_byte(a + 9);
  r.cursor_top = peek_byte(a + 10);
  r.cursor_bottom = peek_byte(a + 11);
  return r;
}

// Corners are inclusive and a cell takes two bytes: (10, 5) to (20, 8) is 11 by 4 cells, 88 bytes.
// An empty or reversed rectangle gives 0, which OpenWindow and CloseWindow take as no cell block
// at all.
uint32_t area_bytes(int x1, int y1, int x2, int y2) {
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  return (w > 0 && h > 0) ? uint32_t(w) * uint32_t(h) * 2 : 0;
}

// Compares against the space left after start, because start + bytes could wrap round in 32 bits
// and pass.
bool linear_range_fits(uint32_t start, uint32_t bytes) {
  return start < address_space_bytes && bytes <= address_space_bytes - start;
}

enum class Direction { from_screen, to_screen };

// One row of w cells between the screen at (x, y) and the buffer: a block move, or cell by cell
// inside a retrace when the adapter shows snow. Cells beyond text memory are left alone on the
// screen side and in the buffer.
void copy_row(int x, int y, int w, uint32_t buffer, Direction dir) {
  // Cell indexes along a row are consecutive, so checking both ends covers the cells between them.
  const bool whole_row_on_screen = cell_on_screen(x, y) && cell_on_screen(x + w - 1, y);
  const uint32_t screen = CellOffset(x, y);
  const uint32_t bytes = uint32_t(w) * 2;
  if (!video.SnowCheck && whole_row_on_screen && linear_range_fits(buffer, bytes)) {
    if (dir == Direction::from_screen) {
      std::memmove(memory_at(buffer), memory_at(screen), bytes);
    } else {
      std::memmove(memory_at(screen), memory_at(buffer), bytes);
    }
    return;
  }
  for (int i = 0; i < w; ++i) {
    // A skipped cell still keeps its slot in the buffer, so the cells after it stay in place and a
    // restore finds them at the same offsets.
    if (!cell_on_screen(x + i, y)) continue;
    const uint32_t s = screen + uint32_t(i) * 2;
    const uint32_t b = buffer + uint32_t(i) * 2;
    if (video.SnowCheck) begin_snow_safe_access();
    if (dir == Direction::from_screen) {
      const uint8_t ch = peek_byte(s), attr = peek_byte(s + 1);
      poke_byte(b, ch);
      poke_byte(b + 1, attr);
    } else {
      poke_byte(s, peek_byte(b));
      poke_byte(s + 1, peek_byte(b + 1));
    }
    if (video.SnowCheck) end_snow_safe_access();
  }
}

// Rows are packed without gaps: at a width of 11 the third row starts at byte 44. A restore
// therefore needs the same width as the save, or its rows shear.
void copy_area(int x1, int y1, int x2, int y2, uint32_t cells_linear, Direction dir) {
  const int w = x2 - x1 + 1;
  if (w <= 0) return;
  for (int y = y1; y <= y2; ++y) {
    copy_row(x1, y, w, cells_linear + uint32_t(y - y1) * uint32_t(w) * 2, dir);
  }
}

}  // namespace

void InitWindows() {
  windows.WindowDepth = 0;
  windows.unsaved_opens = 0;
  video.shadow_fore = 3;
  video.shadow_back = 0;
  video.CursorTopLine = video.VideoSegment == mono_text_segment ? 12 : 6;
}

void SaveArea(int x1, int y1, int x2, int y2, uint32_t cells_linear) {
  copy_area(x1, y1, x2, y2, cells_linear, Direction::from_screen);
}

void RestoreArea(int x1, int y1, int x2, int y2, uint32_t cells_linear) {
  copy_area(x1, y1, x2, y2, cells_linear, Direction::to_screen);
}

void ReadCell(int x, int y, uint8_t& attr, uint8_t& ch) {
  // The results for a cell outside text memory, set first so that the early return leaves both
  // outputs defined.
  ch = blank;
  attr = 0;
  if (!cell_on_screen(x, y)) return;
  const uint32_t a = CellOffset(x, y);
  if (video.SnowCheck) begin_snow_safe_access();
  ch = peek_byte(a);
  attr = peek_byte(a + 1);
  if (video.SnowCheck) end_snow_safe_access();
}

uint8_t CharAt(int x, int y) {
  uint8_t attr, ch;
  ReadCell(x, y, attr, ch);
  return ch;
}

void ColourArea(int x1, int y1, int x2, int y2, int fore, int back) {
  const int w = x2 - x1 + 1;
  const uint8_t attr = MakeAttr(fore, back);
  for (int y = y1; y <= y2; ++y) PutAttrs(x1, y, attr, w);
}

void FillArea(int x1, int y1, int x2, int y2, int fore, int back, uint8_t ch) {
  // The colours and the characters of each row in one pass: the screen ends the same as
  // colouring the area first and writing the characters after.
  const uint8_t attr = MakeAttr(fore, back);
  const std::string row = RepeatChar(x2 - x1 + 1, ch);
  for (int y = y1; y <= y2; ++y) PutString(x1, y, attr, row);
}

void ClearArea(int x1, int y1, int x2, int y2, int fore, int back) {
  // Cells past column 80 would land at the start of the next row. For x1 of 1 or more the cut also
  // keeps the width within the 80 that RepeatChar repeats in full.
  x2 = std::min(x2, text_columns);
  const uint8_t attr = MakeAttr(fore, back);
  const std::string row = RepeatChar(x2 - x1 + 1, blank);
  for (int y = y1; y <= y2; ++y) PutString(x1, y, attr, row);
}

void DrawBox(int x1, int y1, int x2, int y2, int fore, int back, int style) {
  const FrameChars f = frame_for(style);
  const uint8_t attr = MakeAttr(fore, back);
  // The corners are written separately, so the line is two shorter than the box: columns 10 to 20
  // take 9 characters, from 11 to 19.
  const std::string line = RepeatChar(x2 - x1 - 1, f.horizontal);
  const std::string vertical = one_char(f.vertical);
  PutString(x1, y1, attr, one_char(f.top_left));
  PutString(x1 + 1, y1, attr, line);
  PutString(x2, y1, attr, one_char(f.top_right));
  for (int y = y1 + 1; y <= y2 - 1; ++y) {
    PutString(x1, y, attr, vertical);
    PutString(x2, y, attr, vertical);
  }
  PutString(x1, y2, attr, one_char(f.bottom_left));
  PutString(x1 + 1, y2, attr, line);
  PutString(x2, y2, attr, one_char(f.bottom_right));
}

// With the margin the frame stands one column in from each side: a panel over columns 10 to 40 has
// its verticals at 11 and 39, with blanks outside them. Without it only the inside is cleared,
// since the frame covers the edge cells.
void DrawPanel(int x1, int y1, int x2, int y2, int fore, int back, int style) {
  if (windows.PanelMargin) {
    ClearArea(x1, y1, x2, y2, fore, back);
    DrawBox(x1 + 1, y1, x2 - 1, y2, fore, back, style);
  } else {
    ClearArea(x1 + 1, y1 + 1, x2 - 1, y2 - 1, fore, back);
    DrawBox(x1, y1, x2, y2, fore, back, style);
  }
}

void WriteAt(int x, int y, int fore, int back, std::string_view text) {
  PutString(x, y, MakeAttr(fore, back), text.substr(0, max_write_chars));
}

void WriteCentred(int left, int right, int y, int fore, int back, std::string_view text) {
  text = text.substr(0, max_write_chars);
  const int w = right - left + 1;
  const int n = int(text.size());
  // Eleven characters in columns 1 to 80 start at 1 + 69 / 2 = 35, the odd cell going to the
  // right. Text as wide as the field or wider starts at left and may run past right.
  const int x = n >= w ? left : left + (w - n) / 2;
  WriteAt(x, y, fore, back, text);
}

std::string RepeatChar(int count, uint8_t ch) {
  if (count <= 0) return "";
  // A count above 80 gives one character, not 80; CharString is the one that clamps, at 255.
  if (count > max_repeat_count) count = 1;
  return std::string(size_t(count), char(ch));
}

std::string CharString(uint8_t ch, int count) {
  count = std::clamp(count, 0, max_string_chars);
  return std::string(size_t(count), char(ch));
}

void OpenWindow(int x1, int y1, int x2, int y2, int fore, int back, int style) {
  const bool shadow_style = style >= shadow_style_offset && style < shadow_style_offset + frame_style_count;
  const bool shadow = shadow_style && x1 > 1;
  // With x1 = 1 there is no column for the shadow: the frame of the style is drawn alone.
  const int frame_style = shadow_style ? style - shadow_style_offset : style;

  if (windows.WindowDepth >= max_windows) {
    // No room on the stack: the window is drawn but nothing is saved, and its CloseWindow
    // only balances this open, so the windows below keep their own closes.
    ++windows.unsaved_opens;
    DrawPanel(x1, y1, x2, y2, fore, back, frame_style);
    return;
  }

  const uint32_t record_far = AllocBlock(window_record_bytes);
  ++windows.WindowDepth;
  windows.WindowStack[windows.WindowDepth] = record_far;

  WindowRecord r;
  const int save_x1 = shadow ? x1 - 1 : x1;
  const int save_y2 = shadow ? y2 + 1 : y2;
  const uint32_t bytes = area_bytes(save_x1, y1, x2, save_y2);
  r.cells = bytes ? AllocBlock(bytes) : 0;
  if (bytes) SaveArea(save_x1, y1, x2, save_y2, far_to_linear(r.cells));
  r.x1 = uint8_t(save_x1);
  r.y1 = uint8_t(y1);
  r.x2 = uint8_t(x2);
  r.y2 = uint8_t(save_y2);
  int cx, cy, top, bottom;
  ReadCursor(cx, cy, top, bottom);
  r.cursor_x = uint8_t(cx);
  r.cursor_y = uint8_t(cy);
  r.cursor_top = uint8_t(top);
  r.cursor_bottom = uint8_t(bottom);
  store_record(record_far, r);

  DrawPanel(x1, y1, x2, y2, fore, back, frame_style);

  if (shadow) {
    for (int y = y1 + 1; y <= y2 + 1; ++y) {
      WriteAt(x1 - 1, y, video.shadow_fore, video.shadow_back, one_char(CharAt(x1 - 1, y)));
    }
    for (int x = x1; x <= x2 - 1; ++x) {
      WriteAt(x, y2 + 1, video.shadow_fore, video.shadow_back, one_char(CharAt(x, y2 + 1)));
    }
  }
}

void CloseWindow() {
  // Opens beyond the limit are the newest, so their closes come first. After twelve opens, two
  // closes only count down and the third restores window 10.
  if (windows.unsaved_opens > 0) {
    --windows.unsaved_opens;
    return;
  }
  if (windows.WindowDepth == 0) return;
  const uint32_t record_far = windows.WindowStack[windows.WindowDepth];
  const WindowRecord r = load_record(record_far);
  // Worked out again from the stored corners, which already include the shadow, so FreeBlock gets
  // the size that was allocated.
  const uint32_t bytes = area_bytes(r.x1, r.y1, r.x2, r.y2);
  if (bytes) RestoreArea(r.x1, r.y1, r.x2, r.y2, far_to_linear(r.cells));
  PlaceCursor(r.cursor_x, r.cursor_y);
  SetCursorShape(r.cursor_top, r.cursor_bottom);
  if (bytes) FreeBlock(r.cells, bytes);
  FreeBlock(record_far, window_record_bytes);
  windows.WindowStack[windows.WindowDepth] = 0;
  --windows.WindowDepth;
}
