// The lowest screen layer: adapter detection, attribute bytes, direct writes into text memory
// (snow-safe on CGA-class adapters), blink or bright backgrounds, and the hardware cursor.
// Coordinates are 1-based: x the column 1..80, y the row. Writes neither clip nor wrap by rule:
// a write past column 80 goes on at column 1 of the next row.
#pragma once

#include <cstdint>
#include <string_view>

struct VideoState {
  uint16_t VideoSegment = 0xB800;
  uint16_t screen_base_segment = 0xB800;  // ScreenBase: segment and offset
  uint16_t screen_base_offset = 0;
  bool SnowCheck = false;
  uint8_t CursorTopLine = 6;
  uint8_t shadow_fore = 3, shadow_back = 0;  // ShadowAttr
};
extern VideoState video;
void reset_video();

uint8_t GetVideoMode();
uint8_t DetectAdapter();
bool IsColourDisplay();
bool IsEgaVga();
void SetBrightBackgrounds(uint8_t kind);
void RestoreBlink(uint8_t kind);
uint8_t MakeAttr(int fore, int back);
uint32_t CellOffset(int x, int y);  // linear address of cell (x, y)
void PutString(int x, int y, uint8_t attr, std::string_view text);
void PutChars(int x, int y, std::string_view text);
void PutAttrs(int x, int y, uint8_t attr, int count);
void CursorTo(int x, int y);
int CursorX();
int CursorY();
void ReadCursor(int& x, int& y, int& top, int& bottom);
void PlaceCursor(int x, int y);
void SetCursorShape(int top, int bottom);
void NormalCursor();
void HideCursor();
void InitVideo();
void InitWindows();

// Shared by the rectangle operations of windows.cpp.
uint32_t screen_base_linear();      // linear address of ScreenBase
bool cell_on_screen(int x, int y);  // inside the 100 rows of text memory
// Around one cell access when SnowCheck is set: interrupts off and a retrace begun; then on again.
void begin_snow_safe_access();
void end_snow_safe_access();
