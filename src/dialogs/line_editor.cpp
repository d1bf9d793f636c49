// The one-line editor: EditLine edits a field in place on the console, PromptLine frames it
// with its prompt.
#include "dialogs/line_editor.h"

#include "dialogs/key_input.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "screen/video.h"

namespace {

// Edits one line of text in a fixed-width field on the console and hands back the text with the
// key that ended it. PromptLine draws the prompt and the empty field, then calls EditLine, whose
// loop passes each key from GetKey to the helpers. These change the text, pos and the console
// cursor together: the cursor has to stand at first_column + pos - 1, since most steps move it
// relative to its place. Insert mode is in the shared input state and so outlasts the field.
bool is_field_char(uint8_t k) { return k >= 32 && k <= 125; }

void cursor_to_column(int column) { ConsoleGoto(column, ConsoleRow()); }

struct Field {
  int first_column;
  int row;
  int width;
  std::string text;
  int pos;  // 1-based index where the next typed character goes
};

void delete_at_pos(Field& f) {
  const int column = ConsoleColumn();
  if (f.pos <= int(f.text.size())) f.text.erase(size_t(f.pos - 1), 1);
  // The added blank wipes the old last character, which the shortened text no longer covers.
  ConsoleWriteAt(f.first_column, f.row, f.text + " ");
  cursor_to_column(column);
}

void type_char(Field& f, uint8_t k) {
  if (input.InsertMode) {
    if (int(f.text.size()) >= f.width) return;
    const int column = ConsoleColumn();
    f.text.insert(size_t(f.pos - 1), 1, char(k));
    ConsoleWriteAt(f.first_column, f.row, f.text);
    // In the last column pos and cursor stay put: with width 8, typing the eighth character leaves
    // pos at 8.
    if (f.pos == f.width) {
      cursor_to_column(column);
    } else {
      ++f.pos;
      cursor_to_column(column + 1);
    }
  } else {
    if (f.pos <= int(f.text.size())) {
      f.text[size_t(f.pos - 1)] = char(k);
    } else {
      f.text.push_back(char(k));
    }
    ConsoleOut(std::string(1, char(k)));
    if (f.pos == f.width) {
      cursor_to_column(ConsoleColumn() - 1);
    } else {
      ++f.pos;
    }
  }
}

void extended_key(Field& f, uint8_t k) {
  const int length = int(f.text.size());
  switch (k) {
    case pc_scan::del: delete_at_pos(f); break;
    case pc_scan::ins: input.InsertMode = !input.InsertMode; break;
    case pc_scan::left:
      if (f.pos != 1) {
        cursor_to_column(ConsoleColumn() - 1);
        --f.pos;
      }
      break;
    case pc_scan::right:
      if (f.pos < f.width && f.pos < length + 1) {
        cursor_to_column(ConsoleColumn() + 1);
        ++f.pos;
      }
      break;
    case pc_scan::home:
      cursor_to_column(f.first_column);
      f.pos = 1;
      break;
    case pc_scan::end:
      // With width 8, five characters put pos at 6, behind the text; eight put it at 8, on the
      // last one.
      if (length < f.width) {
        cursor_to_column(f.first_column + length);
        f.pos = length + 1;
      } else {
        cursor_to_column(f.first_column + length - 1);
        f.pos = length;
      }
      break;
    default: break;
  }
}

}  // namespace

void ConsoleWriteAt(int column, int row, std::string_view text) {
  ConsoleGoto(column, row);
  ConsoleOut(text);
}

void SetFieldCursor() {
  RegisterRecord r;
  r.ax = 0x0100;
  // First and last scan line of an underline cursor: 12 and 13 on a monochrome display, 6 and 7
  // otherwise.
  r.cx = input.MonoDisplay ? 0x0C0D : 0x0607;
  CallInterrupt(0x10, r);
}

std::string EditLine(int column, int row, int width, const std::string& proposed, uint8_t& exit_key) {
  Field f{0, row, width, proposed, 0};
  bool first_key = true;
  ConsoleGoto(column, row);
  f.first_column = ConsoleColumn();
  ConsoleWriteAt(f.first_column, row, f.text);
  SetFieldCursor();
  f.pos = int(f.text.size()) + 1;
  uint8_t k;
  for (;;) {
    k = GetKey();
    f.row = ConsoleRow();  // the field follows the bottom row when a resize moved it
    const bool extended = input.ExtendedKey;
    // A character typed first replaces the proposed text; another first key, such as an arrow,
    // keeps it for editing.
    if (first_key && !extended && is_field_char(k)) {
      f.text.clear();
      f.pos = 1;
      cursor_to_column(f.first_column);
      ConsoleOut(std::string(size_t(width), ' '));
      cursor_to_column(f.first_column);
    }
    first_key = false;
    // A proposed text that fills the field starts with pos at width + 1, where typing is ignored
    // until the cursor moves back.
    if (f.pos <= width && !extended && is_field_char(k)) type_char(f, k);
    if (extended) {
      extended_key(f, k);
    } else if (k == key_backspace) {
      if (f.pos > 1) {
        --f.pos;
        delete_at_pos(f);
        cursor_to_column(ConsoleColumn() - 1);
      }
    } else if (k == key_esc) {
      // Esc undoes the edit; the blanks below cover what a longer text left behind.
      f.text = proposed;
      ConsoleWriteAt(f.first_column, f.row, f.text);
      const int rest = width - int(f.text.size());
      if (rest > 0) ConsoleOut(std::string(size_t(rest), ' '));
    }
    if (!extended && (k == key_enter || k == key_esc)) break;
    if (extended && (k == pc_scan::up || k == pc_scan::down)) break;
  }
  exit_key = k;
  return f.text;
}

void PromptLine(int column, int row, int width, std::string_view prompt, std::string& answer,
                uint8_t& exit_key) {
  ConsoleGoto(column, row);
  const uint8_t saved_attr = console.ConsoleAttr;
  SetTextColour(15);
  ConsoleOut(prompt);
  console.ConsoleAttr = input.MonoDisplay ? 0x70 : 0x1F;
  ConsoleOut(std::string(size_t(width), ' '));
  answer = EditLine(column + int(prompt.size()), row, width, answer, exit_key);
  console.ConsoleAttr = saved_attr;
  // Drawn again in the saved colours, at the cursor's row because a resize may have moved the line
  // during the edit.
  ConsoleWriteAt(column, ConsoleRow(), std::string(prompt) + answer);
  const int rest = width - int(answer.size());
  if (rest > 0) ConsoleOut(std::string(size_t(rest), ' '));
}
