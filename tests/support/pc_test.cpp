// The per-test emulated PC and the screen readers for tests.
#include "pc_test.h"

#include <cstdio>

#include "reset_all.h"

void reset_pc(AdapterKind adapter, int rows) {
  reset_all(adapter, rows);
  // Throwing unwinds out of the program's key wait into the test, which would otherwise never get
  // control back.
  machine.on_starved = [] { throw KeysExhausted{}; };
  machine.on_exit = [](int code) { throw ProgramExited{code}; };
}

void keys(const std::string& text) { push_text(text); }
void key_ext(uint8_t scan) { push_extended(scan); }

// A cell is two bytes, character then attribute, and a row is 160: column 3 of row 2 has its
// character at offset 164 and its attribute at 165.
uint8_t cell_char(int x, int y) { return peek_byte(text_memory_linear() + (y - 1) * 160 + (x - 1) * 2); }
uint8_t cell_attr(int x, int y) { return peek_byte(text_memory_linear() + (y - 1) * 160 + (x - 1) * 2 + 1); }

std::string row_text(int y) { return row_text(y, 1, 80); }
std::string row_text(int y, int x1, int x2) {
  std::string s;
  for (int x = x1; x <= x2; ++x) s += char(cell_char(x, y));
  return s;
}

std::string row_attrs(int y) {
  std::string s;
  char buf[3];
  for (int x = 1; x <= 80; ++x) {
    // Always two digits, so column x starts at index (x - 1) * 2 of the result.
    std::snprintf(buf, sizeof buf, "%02X", cell_attr(x, y));
    s += buf;
  }
  return s;
}

std::vector<std::string> screen_lines(int rows) {
  std::vector<std::string> out;
  for (int y = 1; y <= rows; ++y) {
    std::string s = row_text(y);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    // A blank row stays as an empty string, so row y is always at index y - 1.
    out.push_back(s);
  }
  return out;
}

std::string dump_screen(int rows) {
  std::string s;
  char buf[16];
  for (int y = 1; y <= rows; ++y) {
    std::snprintf(buf, sizeof buf, "%3d|", y);
    s += buf;
    for (int x = 1; x <= 80; ++x) {
      const uint8_t c = cell_char(x, y);
      s += (c >= 32 && c < 127) ? char(c) : '.';
    }
    s += "|\n    ";
    s += row_attrs(y);
    s += "\n";
  }
  return s;
}

// The BIOS keeps the column in the low byte and the row in the next, both counted from 0.
int cursor_x() { return peek_byte(bda_cursor_pos) + 1; }
int cursor_y() { return peek_byte(bda_cursor_pos + 1) + 1; }
bool cursor_hidden() {
  const uint16_t shape = peek_word(bda_cursor_shape);
  // Bit 5 of the start scan line, in the high byte, turns the cursor off.
  return (shape & 0x2000) != 0 || shape == 0;
}
