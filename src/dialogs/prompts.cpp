// Questions and messages on the bottom row: a typed answer, yes or no, a message that waits
// for a key, the one-letter choices, and the information screen in a pop-up window.
#include "dialogs/prompts.h"

#include "dialogs/key_input.h"
#include "dialogs/line_editor.h"
#include "doc/document.h"
#include "platform/pc/console.h"
#include "platform/pc/machine.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "viewer/display/display.h"

// The questions borrow the bottom row, wait for a key through the key unit and then call
// DrawStatusRows to put the row back. AskString leaves the key that ended it in this state: Esc
// returns the proposed text, so only LastExitKey tells a cancelled question from an accepted
// proposal.
PromptState prompts;

void reset_prompts() { prompts = PromptState{}; }

void follow_resize_on_bottom_row() {
  if (prompts.bottom_row_users == 0 || windows.WindowDepth > 0) return;
  const int old_bottom = viewer.ScreenRows;
  std::string cells;  // character and attribute of each column
  for (int x = 1; x <= text_columns; ++x) {
    uint8_t attr = 0, ch = 0;
    ReadCell(x, old_bottom, attr, ch);
    cells += char(ch);
    cells += char(attr);
  }
  const int cursor_x = CursorX(), cursor_y = CursorY();
  RegisterRecord shape;
  shape.ax = 0x0300;  // the cursor's shape, hidden or not, to put back as it was
  CallInterrupt(0x10, shape);
  const uint8_t console_attr = console.ConsoleAttr;
  machine.resized = false;
  adopt_screen_size();  // hides the cursor
  DrawStatusRows();
  DrawPage();
  for (int x = 1; x <= text_columns; ++x)
    PutString(x, viewer.ScreenRows, uint8_t(cells[size_t(2 * x - 1)]),
              std::string(1, cells[size_t(2 * x - 2)]));
  console.ConsoleAttr = console_attr;
  CursorTo(cursor_x, cursor_y == old_bottom ? viewer.ScreenRows : cursor_y);
  RegisterRecord r;
  r.ax = 0x0100;
  r.cx = shape.cx;
  CallInterrupt(0x10, r);
}

namespace {

constexpr int answer_field_width = 37;
constexpr std::string_view press_any_key_tail = ".  Press any key.  ";

}  // namespace

std::string AskString(std::string_view question, std::string_view proposed) {
  const BottomRowInUse bottom_row;
  console.ConsoleAttr = viewer.PromptAttr;
  std::string answer(proposed);
  PromptLine(1, viewer.ScreenRows, answer_field_width, " " + std::string(question), answer,
             prompts.LastExitKey);
  HideCursor();
  CursorTo(1, 1);
  UseNormalAttr();
  DrawStatusRows();
  return answer;
}

uint8_t choose_letter(std::string_view question, std::string_view accepted, bool esc_allowed,
                      bool normal_attr_after) {
  const BottomRowInUse bottom_row;
  console.ConsoleAttr = viewer.PromptAttr;
  CursorTo(1, viewer.ScreenRows);
  WriteAtCursor(question);
  const uint8_t proposed = question.size() >= 2 ? uint8_t(question[question.size() - 2]) : key_enter;
  CursorTo(CursorX() - 2, CursorY());
  NormalCursor();
  uint8_t choice;
  for (;;) {
    const uint8_t k = upper_key(GetKey());
    if (input.ExtendedKey) continue;
    if (k == key_enter) {
      choice = proposed;
      break;
    }
    if (k == key_esc && esc_allowed) {
      choice = key_esc;
      break;
    }
    if (k != key_esc && accepted.find(char(k)) != std::string_view::npos) {
      choice = k;
      break;
    }
  }
  HideCursor();
  if (normal_attr_after) UseNormalAttr();
  DrawStatusRows();
  return choice;
}

void AskYesNo(std::string_view question, bool& answer) {
  const std::string text = " " + std::string(question) + " ? (Y/N) " + (answer ? "Y " : "N ");
  const uint8_t k = choose_letter(text, "YN", false, true);
  answer = k == 'Y';
}

void PressAnyKey(std::string_view message) {
  std::string text = "  " + std::string(message.substr(0, 80)) + std::string(press_any_key_tail);
  if (text.size() > 80) text.resize(80);
  const BottomRowInUse bottom_row;
  PutString(1, viewer.ScreenRows, viewer.PromptAttr, text);
  GetKey();
  DrawStatusRows();
}

void PanelColours(int& fore, int& back) {
  if (IsColourDisplay()) {
    fore = 15;
    back = 1;
  } else {
    fore = 7;
    back = 0;
  }
}

void ShowInfoScreen() {
  int f, b;
  PanelColours(f, b);
  // A resize while the box waits lays the page out at once for the new height, the status rows
  // on their new rows, and puts the box over it again; a key ends it.
  constexpr ScreenBox box = {8, 6, 72, 20};
  for (;;) {
    OpenWindow(box.x1, box.y1, box.x2, box.y2, f, b, 1);
    console.ConsoleAttr = MakeAttr(f, b);
    for (int k = 1; k <= InfoCount(); ++k) WriteCentred(10, 70, 7 + k, f, b, InfoLines(k));
    uint8_t key = 0;
    {
      const ShowingScreen showing(ScreenShown::information, box);
      input.wake_on_resize = true;
      key = GetKey();
      input.wake_on_resize = false;
    }
    CloseWindow();
    if (!woke_for_resize(key, input.ExtendedKey)) break;
    machine.resized = false;
    adopt_screen_size();
    UseNormalAttr();
    DrawStatusRows();
    DrawPage();
  }
  UseNormalAttr();
}
