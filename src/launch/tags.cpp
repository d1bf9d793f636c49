// Run-program tags: the grammar of a tag line, which lines of the page are tags, and the
// reader's modal choice among them with a highlight that wraps at the page's bounds.
#include "launch/tags.h"

#include "dialogs/key_input.h"
#include "doc/decode.h"
#include "doc/document.h"
#include "launch/launcher.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "viewer/display/display.h"

// Recognises run-program tags in decoded document lines and lets the reader pick one of those on
// the page. SelectRunTag scans the shown lines with IsTagLine, moves a highlight through
// StepTagSelection when there are several, and hands the chosen line's text to RunExecTag.
// split_tag holds the whole grammar: IsTagLine uses only its verdict, while ParseExecTag also cuts
// the command into program and arguments and leaves the options in the shared `tags`.
TagState tags;
void reset_tags() { tags = TagState{}; }

namespace {

constexpr std::string_view select_prompt =
    " Select program to execute with arrow keys, Press Enter or X to execute, or Esc ";
static_assert(select_prompt.size() == 80, "the prompt fills the bottom row exactly");

uint8_t prompt_attr() { return IsColourDisplay() ? MakeAttr(14, 4) : MakeAttr(0, 7); }
uint8_t highlight_attr() { return IsColourDisplay() ? MakeAttr(0, 3) : MakeAttr(0, 7); }

uint16_t first_shown_line() { return uint16_t(viewer.TopLine + 1); }
uint16_t last_shown_line() { return uint16_t(viewer.TopLine + viewer.ScreenRows - 2); }
int row_of(uint16_t line) { return line - viewer.TopLine + 1; }

// Reads each character back from the screen and rewrites it in the highlight colours, so the line
// must already be drawn on that row.
void highlight_row(int row) {
  const uint8_t attr = highlight_attr();
  for (int x = 1; x <= 80; ++x) {
    const char ch = char(CharAt(x, row));
    PutString(x, row, attr, std::string_view(&ch, 1));
  }
}

// How many tag lines the page shows, and the first of them.
int tags_shown(uint16_t& first_tag) {
  int count = 0;
  first_tag = 0;
  for (uint16_t l = first_shown_line(), last = last_shown_line(); l <= last && l >= first_shown_line(); ++l) {
    if (IsTagLine(l)) {
      if (count == 0) first_tag = l;
      ++count;
    }
  }
  return count;
}

// Steps forward from tag line `from` to tag line `to` of the page, wrapping at its bounds as the
// Down key does.
int steps_between(uint16_t from, uint16_t to) {
  const uint16_t first = first_shown_line(), last = last_shown_line();
  int steps = 0;
  for (uint16_t l = from; l != to;) {
    l = l >= last ? first : uint16_t(l + 1);
    if (IsTagLine(l)) ++steps;
  }
  return steps;
}

}  // namespace

bool queue_keys_for_tag(uint16_t line) {
  if (line < first_shown_line() || line > last_shown_line() || !IsTagLine(line)) return false;
  uint16_t from = tags.highlighted;
  if (from == 0) {
    uint16_t first_tag = 0;
    const int count = tags_shown(first_tag);
    push_key('x', pc_ascii_scans['x']);
    if (count == 1) return true;  // the only tag runs at once
    from = first_tag;             // the choice opens on the first
  }
  for (int i = steps_between(from, line); i > 0; --i) push_extended(pc_scan::down);
  push_key(key_enter, pc_scan::enter);
  return true;
}

bool split_tag(std::string_view text, size_t& command_start, size_t& command_length, bool& skip_pause,
               bool& no_swap) {
  skip_pause = false;
  no_swap = false;
  command_start = command_length = 0;
  if (text.size() < 2 || text[0] != '[' || text[1] != 'X') return false;
  size_t i = 2;  // 0-based: the third character
  // Each slot takes one optional "-" and letter, in either order; an unknown letter is consumed
  // without effect. In "[X-P:FOO a]" the first slot takes "-P", the colon is at 4 and the "]" at
  // 10, so the command starts at 5 with length 5.
  for (int slot = 0; slot < 2; ++slot) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size() && text[i] == '-') {
      ++i;
      if (i < text.size()) {
        const char letter = char(upper_key(uint8_t(text[i])));
        if (letter == 'P') skip_pause = true;
        if (letter == 'S') no_swap = true;
        ++i;
      }
    }
  }
  const size_t colon = text.find(':', i);
  if (colon == std::string_view::npos) return false;
  // A "]" right after the colon belongs to the command, which is never empty.
  const size_t close = text.find(']', colon + 2);
  if (close == std::string_view::npos) return false;
  command_start = colon + 1;
  command_length = close - command_start;
  return true;
}

void ParseExecTag(std::string_view tag_line, std::string& program, std::string& arguments) {
  size_t start = 0, length = 0;
  program.clear();
  arguments.clear();
  const bool well_formed = split_tag(tag_line, start, length, tags.SkipPause, tags.NoSwap);
  if (!well_formed) return;
  const std::string_view command = tag_line.substr(start, length);
  const size_t blank = command.find(' ');
  if (blank == std::string_view::npos) {
    program = UpperCase(command);
    return;
  }
  program = UpperCase(command.substr(0, blank));
  std::string_view rest = command.substr(blank + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  arguments = std::string(rest);
}

bool IsTagLine(uint16_t line) {
  if (line == 0 || line > LineCount()) return false;
  const std::string text = DecodeLine(line, true);
  if (line_kind.LineIsRun) return false;
  size_t start, length;
  bool skip_pause, no_swap;
  return split_tag(text, start, length, skip_pause, no_swap);
}

void StepTagSelection(uint16_t& line, TagStep direction) {
  const uint16_t first = first_shown_line(), last = last_shown_line();
  // Redrawing the line removes its highlight. A line before the page, as on the first call from
  // SelectRunTag, has none to remove.
  if (line >= first) DrawLine(line, row_of(line));
  // The caller guarantees two tag lines on the page; the bound only keeps a broken page from
  // looping for ever.
  for (int tries = 0; tries <= last - first + 1; ++tries) {
    if (direction == TagStep::forward)
      line = (line >= last) ? first : uint16_t(line + 1);
    else
      line = (line <= first) ? last : uint16_t(line - 1);
    if (IsTagLine(line)) {
      highlight_row(row_of(line));
      return;
    }
  }
}

void SelectRunTag() {
  uint16_t only = 0;
  const int count = tags_shown(only);
  uint16_t chosen = 0;
  if (count >= 2) {
    PutString(1, viewer.ScreenRows, prompt_attr(), select_prompt);
    uint16_t line = uint16_t(first_shown_line() - 1);
    StepTagSelection(line, TagStep::forward);
    for (;;) {
      input.wake_on_resize = true;
      tags.highlighted = line;
      const uint8_t key = upper_key(GetKey());
      tags.highlighted = 0;
      input.wake_on_resize = false;
      if (woke_for_resize(key, input.ExtendedKey)) {
        // The page is laid out at once for the new height, the prompt on its new bottom row; the
        // highlight stays on its line while the page shows it, else goes to the first tag shown.
        // A page that shows no tag any more ends the choice.
        machine.resized = false;
        adopt_screen_size();
        DrawStatusRows();
        DrawPage();
        uint16_t first_tag = 0;
        if (tags_shown(first_tag) == 0) break;
        PutString(1, viewer.ScreenRows, prompt_attr(), select_prompt);
        if (line < first_shown_line() || line > last_shown_line()) line = first_tag;
        highlight_row(row_of(line));
        continue;
      }
      if (input.ExtendedKey) {
        if (key == pc_scan::up || key == pc_scan::left) StepTagSelection(line, TagStep::backward);
        if (key == pc_scan::down || key == pc_scan::right) StepTagSelection(line, TagStep::forward);
        continue;
      }
      if (key == key_enter || key == 'X') {
        chosen = line;
        break;
      }
      if (key == key_esc) break;
    }
  } else if (count == 1) {
    chosen = only;
  }
  if (chosen != 0) RunExecTag(DecodeLine(chosen, true));
  DrawStatusRows();
  DrawPage();
}
