// The console services, written on the emulated text memory and the video and keyboard BIOS.
#include "platform/pc/console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pc/machine.h"

// Provides a text window on the emulated screen, with keyboard reading and pauses. Characters and
// attributes go straight into text memory, while the cursor belongs to the video BIOS: services
// read it from there and set it there, and no copy is kept here. The shared console state holds
// the window edges, in screen coordinates counted from 1 and inclusive, the current attribute and
// a scan code still owed to the reader. A pending break is acted on only when a key is polled or
// read or text is written.
ConsoleState console;

namespace {

void act_on_break() {
  if (!machine.break_pending) return;
  // Cleared before the handler runs, so a handler that itself writes or reads keys here is not
  // called again for the same break.
  machine.break_pending = false;
  if (machine.on_break) {
    machine.on_break();
  } else if (machine.on_exit) {
    machine.on_exit(255);
  } else {
    std::exit(255);
  }
}

void bios_cursor(int& x, int& y) {
  RegisterRecord r;
  r.ax = 0x0300;
  CallInterrupt(0x10, r);
  x = r.dl() + 1;
  y = r.dh() + 1;
}

void bios_goto(int x, int y) {
  RegisterRecord r;
  r.ax = 0x0200;
  // The BIOS counts from 0 and takes the row in the high byte: column 5, row 3 becomes 0204h.
  r.dx = uint16_t(((y - 1) << 8) | (x - 1));
  CallInterrupt(0x10, r);
}

// A row is 80 cells of two bytes, character then attribute, so column 3 of row 2 lies 164 bytes
// in.
uint32_t cell_address(int x, int y) { return text_memory_linear() + uint32_t((y - 1) * 160 + (x - 1) * 2); }

// Returns at once during vertical retrace (bit 3). Otherwise it lets a horizontal retrace already
// under way (bit 0) pass and waits for the next to begin, so that the write gets a whole one.
// Interrupts are left disabled; write_cell enables them again after the write.
void wait_for_retrace() {
  disable_interrupts();
  for (;;) {
    const uint8_t s = port_in(0x3DA);
    if (s & 0x08) return;
    if (!(s & 0x01)) break;
  }
  while (!(port_in(0x3DA) & 0x01)) {
  }
}

void write_cell(int x, int y, uint8_t ch, uint8_t attr) {
  if (console.ConsoleSnowCheck) wait_for_retrace();
  const uint32_t a = cell_address(x, y);
  poke_byte(a, ch);
  poke_byte(a + 1, attr);
  if (console.ConsoleSnowCheck) enable_interrupts();
}

void blank_row(int y, int x1, int x2) {
  if (console.ConsoleSnowCheck) {
    for (int x = x1; x <= x2; ++x) write_cell(x, y, ' ', console.ConsoleAttr);
    return;
  }
  uint8_t* cell = memory_at(cell_address(x1, y));
  for (int x = x1; x <= x2; ++x, cell += 2) {
    cell[0] = ' ';
    cell[1] = console.ConsoleAttr;
  }
}

// Rows from_y .. from_y + count - 1 of the window's columns move to start at row to_y, as one
// block when the window is the full width (its rows then lie end to end in text memory), else
// one row span at a time. Overlapping moves are safe.
void move_rows(int from_y, int to_y, int count) {
  if (count <= 0) return;
  const uint32_t base = text_memory_linear();
  const size_t span = size_t(console.window_right - console.window_left + 1) * 2;
  auto row_at = [&](int y) {
    return memory_at(base + uint32_t((y - 1) * 160 + (console.window_left - 1) * 2));
  };
  if (span == 160) {
    std::memmove(row_at(to_y), row_at(from_y), span * size_t(count));
    return;
  }
  if (to_y < from_y) {
    for (int i = 0; i < count; ++i) std::memmove(row_at(to_y + i), row_at(from_y + i), span);
  } else {
    for (int i = count - 1; i >= 0; --i) std::memmove(row_at(to_y + i), row_at(from_y + i), span);
  }
}

// Rows from `top` to the window's bottom move up by one; the bottom row becomes blank.
void scroll_up_from(int top) {
  move_rows(top + 1, top, console.window_bottom - top);
  blank_row(console.window_bottom, console.window_left, console.window_right);
}

void scroll_down_from(int top) {
  move_rows(top, top + 1, console.window_bottom - top);
  blank_row(top, console.window_left, console.window_right);
}

}  // namespace

int console_screen_rows() {
  const int b = peek_byte(bda_rows_minus_one);
  // A zero in the BIOS data area is taken as 25 rows; otherwise 49, for example, means 50 rows.
  return b == 0 ? 25 : b + 1;
}

void init_console() {
  const uint8_t mode = current_video_mode();
  if (!(mode == 7 || mode <= 3)) {
    RegisterRecord r;
    r.ax = 0x0003;
    CallInterrupt(0x10, r);
  }
  console = ConsoleState{};
  console.ConsoleMode = current_video_mode();
  console.window_bottom = console_screen_rows();
  int x, y;
  bios_cursor(x, y);
  console.ConsoleAttr = uint8_t(peek_byte(cell_address(x, y) + 1) & 0x7F);
}

void SetTextMode(uint16_t mode) {
  RegisterRecord r;
  r.ax = uint16_t(mode & 0xFF);
  CallInterrupt(0x10, r);
  if (mode & 0x100) {
    r = RegisterRecord{};
    r.ax = 0x1112;  // load the 8-by-8 font: 43 rows on an EGA, 50 on a VGA
    CallInterrupt(0x10, r);
  }
  console.ConsoleMode = uint16_t((mode & 0x100) | current_video_mode());
  console.ConsoleAttr = 0x07;
  console.window_left = 1;
  console.window_top = 1;
  console.window_right = 80;
  // Read only after the font load above, which changes the number of rows.
  console.window_bottom = console_screen_rows();
}

// A window that does not fit the screen is ignored whole, leaving the old window and cursor in
// place.
void SetTextWindow(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x2 > 80 || y2 > console_screen_rows() || x1 > x2 || y1 > y2) return;
  console.window_left = x1;
  console.window_top = y1;
  console.window_right = x2;
  console.window_bottom = y2;
  bios_goto(x1, y1);
}

void ClearWindow() {
  for (int y = console.window_top; y <= console.window_bottom; ++y)
    blank_row(y, console.window_left, console.window_right);
  bios_goto(console.window_left, console.window_top);
}

void InsertLine() {
  int x, y;
  bios_cursor(x, y);
  if (y < console.window_top || y > console.window_bottom) return;
  scroll_down_from(y);
}

void DeleteLine() {
  int x, y;
  bios_cursor(x, y);
  if (y < console.window_top || y > console.window_bottom) return;
  scroll_up_from(y);
}

// Takes window coordinates: with the left edge at 10, column 5 is screen column 14. Positions
// outside the window leave the cursor where it was.
void ConsoleGoto(int x, int y) {
  const int ax = console.window_left + x - 1;
  const int ay = console.window_top + y - 1;
  if (x < 1 || y < 1 || ax > console.window_right || ay > console.window_bottom) return;
  bios_goto(ax, ay);
}

int ConsoleColumn() {
  int x, y;
  bios_cursor(x, y);
  return x - console.window_left + 1;
}

int ConsoleRow() {
  int x, y;
  bios_cursor(x, y);
  return y - console.window_top + 1;
}

void SetTextColour(int colour) {
  // Keeps the background and clears blink, which colours from 16 up set again: colour 20 on
  // attribute 1Eh gives 94h.
  uint8_t attr = uint8_t((console.ConsoleAttr & 0x70) | (colour & 0x0F));
  if (colour >= 16) attr |= 0x80;
  console.ConsoleAttr = attr;
}

bool KeyWaiting() {
  act_on_break();
  return console.scan_code_owed || key_available();
}

char ReadKeyChar() {
  act_on_break();
  if (console.scan_code_owed) {
    console.scan_code_owed = false;
    return char(console.owed_scan_code);
  }
  RegisterRecord r;
  r.ax = 0x0000;
  CallInterrupt(0x16, r);
  act_on_break();
  // An extended key takes two calls: this one returns 0, the next the scan code. F1 thus arrives
  // as 0 and then 3Bh, and KeyWaiting reports true in between.
  if (r.al() == 0) {
    console.scan_code_owed = true;
    console.owed_scan_code = r.ah();
  }
  return char(r.al());
}

void Pause(uint32_t ms) {
  // Only the emulated clock advances here; real waiting is left to the hook.
  machine.clock_ms += ms;
  if (machine.on_pause) machine.on_pause(ms);
}

void ConsoleOut(std::string_view text) {
  act_on_break();
  int x, y;
  // The position is tracked in x and y through the whole text, and the BIOS cursor moves once at
  // the end.
  bios_cursor(x, y);
  for (char c : text) {
    const uint8_t ch = uint8_t(c);
    switch (ch) {
      case 7:
        if (machine.on_beep) machine.on_beep();
        break;
      case 8:
        if (x > console.window_left) --x;
        break;
      case 10:
        // A line feed keeps the column, so a new line at the left edge also needs a carriage
        // return.
        if (y == console.window_bottom)
          scroll_up_from(console.window_top);
        else
          ++y;
        break;
      case 13: x = console.window_left; break;
      default:
        write_cell(x, y, ch, console.ConsoleAttr);
        // Wrapping happens as soon as the last column is filled, so a character in the bottom
        // right cell scrolls the window at once.
        if (++x > console.window_right) {
          x = console.window_left;
          if (y == console.window_bottom)
            scroll_up_from(console.window_top);
          else
            ++y;
        }
        break;
    }
  }
  bios_goto(x, y);
}
