// Rectangles on the text screen: saved and restored areas, fills, boxes in five styles and
// character frames, panels, writing at a place or centred, and the stack of pop-up windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct WindowRecord {
  uint32_t cells = 0;  // far pointer to the saved cells (AllocBlock)
  uint8_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  uint8_t cursor_x = 0, cursor_y = 0;
  uint8_t cursor_top = 0, cursor_bottom = 0;
};

constexpr int max_windows = 10;

struct WindowState {
  uint32_t WindowStack[max_windows + 1] = {};  // far pointers to WindowRecords; entry 1 the oldest
  uint8_t WindowDepth = 0;
  bool PanelMargin = true;
  // Opens made while the stack was full: drawn, nothing saved; their closes do nothing.
  uint8_t unsaved_opens = 0;
};
extern WindowState windows;
void reset_windows();

// Cells are saved as rows of (character, attribute) pairs at a linear address.
void SaveArea(int x1, int y1, int x2, int y2, uint32_t cells_linear);
void RestoreArea(int x1, int y1, int x2, int y2, uint32_t cells_linear);
void ReadCell(int x, int y, uint8_t& attr, uint8_t& ch);
uint8_t CharAt(int x, int y);
void ColourArea(int x1, int y1, int x2, int y2, int fore, int back);
void FillArea(int x1, int y1, int x2, int y2, int fore, int back, uint8_t ch);
void ClearArea(int x1, int y1, int x2, int y2, int fore, int back);
void DrawBox(int x1, int y1, int x2, int y2, int fore, int back, int style);
void DrawPanel(int x1, int y1, int x2, int y2, int fore, int back, int style);
void WriteAt(int x, int y, int fore, int back, std::string_view text);
void WriteCentred(int left, int right, int y, int fore, int back, std::string_view text);
std::string RepeatChar(int count, uint8_t ch);
std::string CharString(uint8_t ch, int count);
void OpenWindow(int x1, int y1, int x2, int y2, int fore, int back, int style);
void CloseWindow();
