// The overlay after a child program: the child gets the main screen with the emulated screen
// as it stood printed on it, and when it ends the program's one-row prompt is drawn over what
// the child printed until a key is taken or the program draws more.

#include "platform/terminal/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>

#include "charset/cp437.h"
#include "charset/utf8.h"
#include "platform/terminal/terminal_parts.h"

namespace terminal_parts {

void return_to_screen() {
  terminal.overlay = false;
  terminal.overlay_base.clear();
  screen_reset_pen(terminal.screen, terminal.caps);
  flush_screen();
  enter_screen();
  adopt_terminal_size();
}

// Draws what the program has written into text memory since the child ended over what the
// child printed. The overlay is for the one-row prompt under the child's output: once a key has
// been taken, or the program draws on more than one row, the program's own screen comes back.
void present_overlay() {
  const int rows = std::min(presented_rows(), int(terminal.overlay_base.size() / text_columns));
  const uint32_t base = text_memory_linear();
  int rows_changed = 0;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < text_columns; ++x) {
      if (text_cell(base, y, x) != terminal.overlay_base[size_t(y * text_columns + x)]) {
        ++rows_changed;
        break;
      }
    }
  }
  if (rows_changed > 1) {
    return_to_screen();
    return;
  }
  ScreenCells cells = current_cells();
  cells.rows = rows;
  screen_draw(terminal.screen, terminal.caps, cells, false);
  const BiosCursor c = bios_cursor(rows);
  screen_cursor(terminal.screen, terminal.caps, c.visible, c.x, c.y);
  flush_screen();
}

// The writer starts the overlay from what text memory held when the child started: the cells
// it has not changed since are the child's to show.
void start_overlay() {
  screen_reset(terminal.screen, terminal.size.rows, terminal.size.columns);
  screen_adopt_cells(terminal.screen, terminal.overlay_base);
  // Past column 80 the child's output stays as it is: those columns are not painted black.
  std::fill(terminal.screen.margin_black.begin(), terminal.screen.margin_black.end(), uint8_t(1));
  terminal.screen.cursor_shown = 1;
}

void hook_child_start() {
  finish_signal_handlers();  // a child never starts with signals held
  const int rows = presented_rows();
  const uint32_t base = text_memory_linear();
  terminal.overlay_base.assign(size_t(rows) * text_columns, 0);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < text_columns; ++x)
      terminal.overlay_base[size_t(y * text_columns + x)] = text_cell(base, y, x);
  leave_screen(TCSADRAIN);

  // The emulated screen as it stands, down to the cursor, so that the child's output follows
  // it as it would on the PC.
  const BiosCursor c = bios_cursor(rows);
  const int last_row = std::min(c.y, rows - 1);
  std::string out = terminal.caps.clear;
  if (out.empty()) out = "\r\n";
  for (int y = 0; y <= last_row; ++y) {
    std::string line;
    const int width = y < last_row ? text_columns : std::min(c.x, text_columns);
    for (int x = 0; x < width; ++x) line += char(uint8_t(text_cell(base, y, x)));
    if (y < last_row) {
      while (!line.empty() && (line.back() == ' ' || line.back() == 0)) line.pop_back();
    }
    for (char ch : line) {
      const uint8_t b = uint8_t(ch);
      append_utf8(out, cp437_cell_glyph(b, terminal.utf8));
    }
    if (y < last_row) out += "\r\n";
  }
  out += terminal.caps.cnorm;
  write_all(out);

  terminal.child_running = true;
  suspend_signal_to_default();
}

void hook_child_end() {
  terminal.child_running = false;
  suspend_signal_to_handler();
  tcsetattr(STDIN_FILENO, TCSADRAIN, &terminal.raw_termios);
  terminal.overlay = true;
  start_overlay();
  terminal.overlay_keys_expected = machine.keys.size();
}

}  // namespace terminal_parts
