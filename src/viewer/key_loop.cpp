// The key loop: one key at a time, upper-cased, dispatched to the moves through the document
// (lines, pages, sections, sideways), the colour key, the quit question, and the commands that
// other units carry out. Keys the loop has no use for take the meanings a pager's reader
// expects (/ N J K B < > ?).
#include <cstdint>

#include "dialogs/key_input.h"
#include "dialogs/prompts.h"
#include "doc/document.h"
#include "help/help.h"
#include "launch/tags.h"
#include "output/print.h"
#include "output/send.h"
#include "platform/pc/console.h"
#include "platform/pc/dos.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "screen/video.h"
#include "search/find.h"
#include "viewer/display/display.h"
#include "viewer/viewer.h"

namespace {

// Extended codes are upper-cased too: keys that arrive with the same code act alike, so that
// Ctrl-PgDn is Shift-F3 and Ctrl-Right is Shift-F1.
namespace code {
constexpr uint8_t ctrl_pgdn = upper_key(pc_scan::ctrl_pgdn), ctrl_right = upper_key(pc_scan::ctrl_right);
}

constexpr int max_offset_before_step = 185;  // a step right is refused from 186 on

void set_current_line(int line) {
  viewer.CurrentLine = uint16_t(line);
  viewer.TopLine = uint16_t(line - 1);
}

int text_rows() { return viewer.ScreenRows - 2; }
int page_step() { return viewer.ScreenRows - 3; }

void page_back() {
  if (viewer.TopLine == 0) return;
  if (viewer.CurrentLine < text_rows())
    set_current_line(1);
  else
    set_current_line(viewer.CurrentLine - page_step());
  DrawPage();
}

void page_forward() {
  if (viewer.CurrentLine + page_step() < LineCount()) {
    set_current_line(viewer.CurrentLine + page_step());
    DrawPage();
  }
}

void to_top() {
  set_current_line(1);
  DrawPage();
}

void to_end() {
  if (text_rows() < LineCount()) {
    set_current_line(LineCount() - page_step());
    DrawPage();
  }
}

void step_left() {
  if (viewer.HorizOffset > 0) {
    --viewer.HorizOffset;
    DrawPage();
  }
}

void step_right() {
  if (viewer.HorizOffset <= max_offset_before_step) {
    ++viewer.HorizOffset;
    DrawPage();
  }
}

void next_colour_scheme() {
  if (!IsColourDisplay()) return;
  const uint8_t scheme = ColourScheme() >= last_scheme ? 0 : uint8_t(ColourScheme() + 1);
  set_colour_scheme(scheme);
  ApplyColourScheme(scheme);
  SetPromptAttr();
  DrawStatusRows();
  DrawPage();
}

void next_section() {
  if (SectionCount() == 0) return;
  SectionStart();
  if (viewer.CurrentSection < SectionCount()) {
    set_current_line(SectionStarts(viewer.CurrentSection + 1));
    DrawPage();
  }
}

void previous_section() {
  int line = 1;
  if (SectionCount() > 1) {
    SectionStart();
    const int k = viewer.CurrentSection;
    if (k == 0) {
      // Before the first section there is none to go back to: the title page's first line.
      line = 1;
    } else if (viewer.CurrentLine == SectionStarts(k)) {
      line = k > 1 ? SectionStarts(k - 1) : SectionStarts(k);
    } else {
      line = SectionStarts(k);
    }
  }
  set_current_line(line);
  DrawPage();
}

void quit_question() {
  const BottomRowInUse question_shown;
  ConsoleGoto(1, viewer.ScreenRows);
  console.ConsoleAttr = 0x07;
  WriteAtCursor("  Quit? (Y/N) Y  ");
  CursorTo(CursorX() - 3, CursorY());
  NormalCursor();
  for (;;) {
    const uint8_t key = upper_key(GetKey());
    if (key == key_enter || key == 'Y') {
      Shutdown();
      EndProgram(0);
    }
    if (key == key_esc || key == 'N') break;
  }
  HideCursor();
  DrawStatusRows();
}

void take_new_screen_size() {
  machine.resized = false;
  adopt_screen_size();
  DrawStatusRows();
  DrawPage();
}

// Returns false for the key that ends the loop.
bool plain_key(uint8_t key) {
  switch (key) {
    case 'F':
    case '/': FindText(false); break;
    case 'R':
    case 'N':
      if (!search.SearchText.empty()) FindText(true);
      break;
    case 'I': ShowInfoScreen(); break;
    case 'P':
      if (OutputRights() == 1 || OutputRights() == 2) PrintDocument();
      break;
    case 'T':
      if (OutputRights() == 2) SendToFile();
      break;
    case 'M':
      if (MenuCount() >= 2) SectionMenu();
      break;
    case 'X': SelectRunTag(); break;
    case 'H':
    case '?': ShowHelp(); break;
    case '+': next_section(); break;
    case '-': previous_section(); break;
    case ' ':
    case 'J': LineForward(); break;
    case key_tab: ScrollRight8(); break;
    case key_esc:
      if (MenuCount() >= 2)
        SectionMenu();
      else
        quit_question();
      break;
    case 'Q': return false;
    // A pager reader's habits, on keys the loop leaves unused otherwise (/, N, J and ? are
    // with F, R, space and H above).
    case 'K': LineBack(); break;
    case 'B': page_back(); break;
    case '<': to_top(); break;
    case '>': to_end(); break;
    default: break;  // Enter outside the repeat mode, and every key not listed
  }
  return true;
}

void extended_key(uint8_t key) {
  switch (key) {
    case pc_scan::up: LineBack(); break;
    case pc_scan::down: LineForward(); break;
    case pc_scan::pgup: page_back(); break;
    case pc_scan::pgdn: page_forward(); break;
    case pc_scan::home:
    case pc_scan::ctrl_pgup: to_top(); break;
    case pc_scan::end:
    case code::ctrl_pgdn: to_end(); break;
    case pc_scan::left: step_left(); break;
    case pc_scan::right: step_right(); break;
    case pc_scan::del:
    case pc_scan::shift_tab: ScrollLeft8(); break;
    case code::ctrl_right: ScrollRight8(); break;
    case pc_scan::alt_c: next_colour_scheme(); break;
    case pc_scan::f1: ShowHelp(); break;
    default: break;
  }
}

}  // namespace

void ScrollLeft8() {
  viewer.HorizOffset = viewer.HorizOffset > 7 ? uint8_t(viewer.HorizOffset - 8) : 0;
  DrawPage();
}

void ScrollRight8() {
  if (viewer.HorizOffset <= max_offset_before_step) {
    viewer.HorizOffset = uint8_t(viewer.HorizOffset + 8);
    DrawPage();
  }
}

void KeyLoop() {
  for (;;) {
    if (machine.resized) take_new_screen_size();
    input.wake_on_resize = true;
    viewer.key_loop_waits = true;
    uint8_t key = upper_key(GetKey());
    viewer.key_loop_waits = false;
    input.wake_on_resize = false;
    // The display may have changed while the loop waited: lay out before acting on the key.
    if (machine.resized) take_new_screen_size();
    if (woke_for_resize(key, input.ExtendedKey)) continue;
    if (input.ExtendedKey && key == pc_scan::f10) {
      input.ExtendedKey = false;
      key = 'M';
    } else if (search.EnterRepeats) {
      search.EnterRepeats = !input.ExtendedKey && key == key_enter;
      if (search.EnterRepeats) key = 'R';
    }

    bool go_on = true;
    if (input.ExtendedKey)
      extended_key(key);
    else
      go_on = plain_key(key);
    ShowPosition();
    if (!go_on) return;
  }
}
