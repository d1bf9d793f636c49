// The console: a text window on the emulated screen with its own attribute and cursor,
// clearing, line insert and delete, text output with scrolling, and the keyboard and delay
// services that sit on the BIOS. Coordinates are 1-based and relative to the window.
#pragma once

#include <cstdint>
#include <string_view>

struct ConsoleState {
  uint8_t ConsoleAttr = 0x07;
  uint16_t ConsoleMode = 3;       // low byte the video mode; +256 asks for the 8-by-8 font
  bool ConsoleSnowCheck = false;  // output waits for the retrace (CGA text modes)
  // The window, absolute screen coordinates, both corners included.
  int window_left = 1, window_top = 1, window_right = 80, window_bottom = 25;
  bool scan_code_owed = false;  // ReadKeyChar returned 0 and owes the scan code
  uint8_t owed_scan_code = 0;
};
extern ConsoleState console;

// Start-up: window = whole screen, ConsoleAttr = attribute under the cursor with bit 7 cleared,
// ConsoleMode = the mode in force (mode 3 is set when it is neither 7 nor 0 to 3).
void init_console();

void SetTextMode(uint16_t mode);
void SetTextWindow(int x1, int y1, int x2, int y2);
void ClearWindow();
void InsertLine();
void DeleteLine();
void ConsoleGoto(int x, int y);
int ConsoleColumn();
int ConsoleRow();
void SetTextColour(int colour);
bool KeyWaiting();
char ReadKeyChar();
void Pause(uint32_t ms);
void ConsoleOut(std::string_view text);

// The rows of the screen as the BIOS reports them (rows byte + 1; 25 when the byte is 0).
int console_screen_rows();
