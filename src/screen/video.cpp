// The lowest screen layer: finding the adapter and the text memory, attribute bytes, direct
// writes into text memory (one cell at a time inside a retrace on CGA-class adapters, so the
// display shows no snow), bit 7 as blink or bright background, and the hardware cursor through
// the video BIOS.
#include "screen/video.h"

#include <cstring>

#include "platform/pc/console.h"
#include "platform/pc/machine.h"
#include "screen/windows.h"

VideoState video;

void reset_video() { video = VideoState{}; }

namespace {

constexpr uint16_t cga_status_port = 0x3DA;
constexpr uint16_t cga_mode_control_port = 0x3D8;
constexpr uint8_t status_display_enable_off = 0x01;  // a horizontal (or vertical) retrace is on
constexpr uint8_t status_vertical_retrace = 0x08;
constexpr uint8_t mode_control_text80_no_blink = 0x09;
constexpr uint8_t mode_control_text80_blink = 0x29;

// Display codes of BIOS function 1Ah and the adapter codes they stand for; any code missing
// from the table is taken as a CGA.
struct DisplayCodeEntry {
  uint8_t display_code;
  uint8_t adapter_code;
};
constexpr DisplayCodeEntry display_code_table[] = {
    {0x00, 0}, {0x01, 1}, {0x02, 2}, {0x0B, 3}, {0x0A, 4},
    {0x0C, 4}, {0x05, 5}, {0x04, 6}, {0x07, 7}, {0x08, 8},
};

RegisterRecord video_call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  RegisterRecord r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  CallInterrupt(0x10, r);
  return r;
}

uint8_t active_page() { return video_call(0x0F00).bh(); }

// Text memory holds 100 rows; a cell index outside them is not touched, so a caller's stray
// coordinates cannot reach memory beyond the screen.
constexpr int text_memory_cells = max_text_rows * text_columns;

int cell_index(int x, int y) { return (y - 1) * text_columns + (x - 1); }
bool index_on_screen(int index) { return index >= 0 && index < text_memory_cells; }
uint32_t index_linear(int index) { return screen_base_linear() + uint32_t(index) * 2; }

// Whether count cells from index start lie wholly on the screen with no snow to wait for, so
// that they can be written in one pass from the first cell's address.
bool plain_span(int start, size_t count) {
  return !video.SnowCheck && count > 0 && index_on_screen(start) && index_on_screen(start + int(count) - 1) &&
         index_linear(start) + 2 * count <= address_space_bytes;
}

}  // namespace

uint32_t screen_base_linear() { return linear_address(video.screen_base_segment, video.screen_base_offset); }

bool cell_on_screen(int x, int y) { return index_on_screen(cell_index(x, y)); }

void begin_snow_safe_access() {
  disable_interrupts();
  for (;;) {
    const uint8_t status = port_in(cga_status_port);
    if (status & status_vertical_retrace) return;  // a vertical retrace leaves ample time
    if (!(status & status_display_enable_off)) break;
    // In the middle of a horizontal retrace: too late to start, wait for the next one.
  }
  while (!(port_in(cga_status_port) & status_display_enable_off)) {
  }
}

void end_snow_safe_access() { enable_interrupts(); }

uint8_t GetVideoMode() { return video_call(0x0F00).al(); }

uint8_t DetectAdapter() {
  RegisterRecord r = video_call(0x1A00);
  if (r.al() == 0x1A) {
    for (const DisplayCodeEntry& e : display_code_table) {
      if (e.display_code == r.bl()) return e.adapter_code;
    }
    return 2;
  }
  r = video_call(0x1200, 0x0010);
  if (r.bx == 0x0010) {
    RegisterRecord eq;
    CallInterrupt(0x11, eq);
    return (eq.al() & 0x30) == 0x30 ? 1 : 2;
  }
  r = video_call(0x1200, 0x0010);
  return r.bh() == 0 ? 6 : 5;
}

bool IsColourDisplay() {
  const uint8_t code = DetectAdapter();
  if (code == 1 || code == 3 || code == 5 || code == 7) return false;
  return GetVideoMode() != 2;
}

bool IsEgaVga() {
  if (video_call(0x1C00, 0, 0x0007).al() == 0x1C) return true;
  if (video_call(0x1200, 0x0032).al() == 0x12) return true;
  return video_call(0x1200, 0x0010, 0xFFFF).cx != 0xFFFF;
}

void SetBrightBackgrounds(uint8_t kind) {
  if (kind == 2) {
    port_out(cga_mode_control_port, mode_control_text80_no_blink);
  } else if (kind == 3) {
    video_call(0x1003, 0x0000);
  }
}

void RestoreBlink(uint8_t kind) {
  if (kind == 2) {
    port_out(cga_mode_control_port, mode_control_text80_blink);
  } else if (kind == 3) {
    video_call(0x1003, 0x0001);
  }
}

uint8_t MakeAttr(int fore, int back) { return uint8_t(fore | (back << 4)); }

uint32_t CellOffset(int x, int y) { return screen_base_linear() + uint32_t(cell_index(x, y) * 2); }

void PutString(int x, int y, uint8_t attr, std::string_view text) {
  const int start = cell_index(x, y);
  // The common case, a string wholly on the screen without snow to wait for: one pass over the
  // cells, the screen's base worked out once.
  if (plain_span(start, text.size())) {
    uint8_t* cells = memory_at(index_linear(start));
    for (size_t i = 0; i < text.size(); ++i) {
      // Each cell as one store, the character byte first.
      const uint8_t cell[2] = {uint8_t(text[i]), attr};
      std::memcpy(cells + 2 * i, cell, sizeof cell);
    }
    return;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const int index = start + int(i);
    if (!index_on_screen(index)) continue;
    const uint32_t a = index_linear(index);
    if (video.SnowCheck) begin_snow_safe_access();
    poke_byte(a, uint8_t(text[i]));
    poke_byte(a + 1, attr);
    if (video.SnowCheck) end_snow_safe_access();
  }
}

void PutChars(int x, int y, std::string_view text) {
  const int start = cell_index(x, y);
  if (plain_span(start, text.size())) {
    uint8_t* cells = memory_at(index_linear(start));
    for (size_t i = 0; i < text.size(); ++i) cells[2 * i] = uint8_t(text[i]);
    return;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const int index = start + int(i);
    if (!index_on_screen(index)) continue;
    if (video.SnowCheck) begin_snow_safe_access();
    poke_byte(index_linear(index), uint8_t(text[i]));
    if (video.SnowCheck) end_snow_safe_access();
  }
}

void PutAttrs(int x, int y, uint8_t attr, int count) {
  const int start = cell_index(x, y);
  if (count > 0 && plain_span(start, size_t(count))) {
    uint8_t* cells = memory_at(index_linear(start));
    for (int i = 0; i < count; ++i) cells[2 * i + 1] = attr;
    return;
  }
  for (int i = 0; i < count; ++i) {
    const int index = start + i;
    if (!index_on_screen(index)) continue;
    if (video.SnowCheck) begin_snow_safe_access();
    poke_byte(index_linear(index) + 1, attr);
    if (video.SnowCheck) end_snow_safe_access();
  }
}

void CursorTo(int x, int y) { ConsoleGoto(x, y); }
int CursorX() { return ConsoleColumn(); }
int CursorY() { return ConsoleRow(); }

void ReadCursor(int& x, int& y, int& top, int& bottom) {
  const uint8_t page = active_page();
  const RegisterRecord r = video_call(0x0300, uint16_t(page << 8));
  x = r.dl() + 1;
  y = r.dh() + 1;
  top = r.ch() & 0x0F;
  bottom = r.cl() & 0x0F;
}

void PlaceCursor(int x, int y) {
  const uint8_t page = active_page();
  video_call(0x0200, uint16_t(page << 8), 0, uint16_t(((y - 1) & 0xFF) << 8 | ((x - 1) & 0xFF)));
}

void SetCursorShape(int top, int bottom) {
  // Start line 20h (bit 5 of CH) switches the cursor off on every adapter.
  const uint16_t cx = (top == 0 && bottom == 0) ? 0x2000 : uint16_t((top & 0xFF) << 8 | (bottom & 0xFF));
  video_call(0x0100, 0, cx);
}

void NormalCursor() { SetCursorShape(video.CursorTopLine, video.VideoSegment == mono_text_segment ? 13 : 7); }

void HideCursor() { SetCursorShape(0, 0); }

namespace {

void DetectVideo() {
  if (GetVideoMode() == 7) {
    video.VideoSegment = mono_text_segment;
    video.SnowCheck = false;
  } else {
    video.VideoSegment = colour_text_segment;
    video.SnowCheck = !IsEgaVga();
  }
  video.screen_base_segment = video.VideoSegment;
  video.screen_base_offset = 0;
}

}  // namespace

void InitVideo() {
  DetectVideo();
  windows.PanelMargin = true;
}
