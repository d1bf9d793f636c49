// The text rows: one document line drawn into one screen row with its margin, colour
// switches, tabs, letter groups, picture runs, the hidden tag prefixes and the sideways
// window, and the one-line scrolls of the line keys.
#include <array>
#include <string>

#include "charset/line_format.h"
#include "doc/decode.h"
#include "doc/document.h"
#include "platform/pc/console.h"
#include "platform/pc/machine.h"
#include "screen/video.h"
#include "viewer/display/display.h"

namespace {

constexpr uint8_t more_right_marker = 0xAF;  // "»"
constexpr uint8_t more_left_marker = 0xAE;   // "«"
constexpr int last_column = text_columns;

bool text_at(uint32_t pos, const char* prefix) {
  for (; *prefix; ++prefix, ++pos)
    if (doc_byte(pos) != uint8_t(*prefix)) return false;
  return true;
}

uint8_t colour_for_switch(uint8_t b) {
  switch (b) {
    case highlight_on[1]: return viewer.High1Attr;
    case highlight_on[2]: return viewer.High2Attr;
    case highlight_on[3]: return viewer.High3Attr;
    default: return viewer.NormalAttr;  // the switches back to normal
  }
}

// Columns a byte of an ordinary or literal line takes on screen; a letter group takes one per
// letter and is stepped through letter by letter.
int byte_width(uint8_t b) {
  if (b == tab_byte) return int(tab_width);
  if (in_control_set(b) || b == tilde_byte) return 0;
  return 1;
}

void put_copies(int x, int row, uint8_t attr, uint8_t ch, int count) {
  if (count <= 0) return;
  // A row's worth at most: every line drawn ends in one, so no string is made for it.
  std::array<char, last_column> copies;
  if (size_t(count) > copies.size()) {
    PutString(x, row, attr, std::string(size_t(count), char(ch)));
    return;
  }
  copies.fill(char(ch));
  PutString(x, row, attr, std::string_view(copies.data(), size_t(count)));
}

void put_char(int x, int row, uint8_t attr, uint8_t ch) {
  const char c = char(ch);
  PutString(x, row, attr, std::string_view(&c, 1));
}

}  // namespace

void DrawLine(int line, int row) {
  uint8_t cur_attr = viewer.NormalAttr;
  line_kind.RunAttr = viewer.NormalAttr;
  line_kind.RunChar = ' ';
  if (line > LineCount()) {
    put_copies(1, row, viewer.NormalAttr, ' ', last_column);
    return;
  }

  uint32_t pos = LineStarts(line);
  const bool compressed = Compressed() != 0;
  line_kind.LiteralFlag = compressed && doc_byte(pos) == 0x01;
  if (line_kind.LiteralFlag) ++pos;
  // Whether the line's bytes of the code set stand for letter groups (not in a literal line).
  const bool groups = compressed && !line_kind.LiteralFlag;
  const auto is_letter_group = [groups](uint8_t b) { return groups && in_code_set(b); };
  ClassifyLine(pos);
  const bool run = line_kind.LineIsRun;

  int width = 0;
  if (run) {
    ++pos;
  } else {
    if (text_at(pos, "-C-")) {
      pos += 3;
    } else if (text_at(pos, "[X")) {
      // The tag is hidden up to its closing bracket; a tag that never closes hides the rest of
      // its own line, never the lines after it.
      while (doc_byte(pos) != carriage_return && doc_byte(pos) != ']') ++pos;
      if (doc_byte(pos) == ']') ++pos;
    }
    width = LeftMargin();
  }

  // A letter group is drawn as the characters it stands for, one column each, so that a group
  // crossing either edge shows exactly its visible letters, as the same line stored uncoded
  // would. `part` is the index of the next letter inside the group at `pos` (0 elsewhere).
  int part = 0;
  const auto step = [&](uint32_t& at, int& in_group) {
    const uint8_t b = doc_byte(at);
    if (!run && is_letter_group(b) && ++in_group < word_for(b).length) return;
    in_group = 0;
    ++at;
  };
  const auto at_end = [&] { return part == 0 && doc_byte(pos) == carriage_return; };

  int column = 0;
  bool left_of_window = false;
  if (viewer.HorizOffset == 0) {
    column = run ? 1 : LeftMargin() + 1;
  } else {
    uint32_t scan = pos;
    int scan_part = 0;
    while (doc_byte(scan) != carriage_return && width <= viewer.HorizOffset) {
      if (run) {
        ReadRun(scan);
        if (line_kind.RunBytes == 0) break;
        width += line_kind.RunCount;
      } else {
        width += byte_width(doc_byte(scan));
        step(scan, scan_part);
      }
    }
    if (doc_byte(scan) == carriage_return && width <= viewer.HorizOffset) {
      column = 1;
      left_of_window = true;
    } else {
      pos = scan;
      part = scan_part;
      column = width - viewer.HorizOffset + 1;
      // The part of a run (or the margin) that crosses the left edge; a long run may reach past
      // the right edge, which stays the last column written.
      const int hidden = column - 1 < last_column ? column - 1 : last_column;
      put_copies(1, row, line_kind.RunAttr, line_kind.RunChar, hidden);
    }
  }

  if (!left_of_window) {
    if (!run) PutString(1, row, viewer.NormalAttr, viewer.MarginText);

    // Characters in one colour, side by side, go to the screen together.
    std::array<char, last_column> pending;
    size_t pending_count = 0;
    int pending_column = 0;
    uint8_t pending_attr = 0;
    const auto flush = [&] {
      if (pending_count > 0)
        PutString(pending_column, row, pending_attr, std::string_view(pending.data(), pending_count));
      pending_count = 0;
    };
    // The bytes that stand for themselves: neither a line end, a colour switch, a tab, a tilde,
    // a form feed nor a letter group.
    const auto stands_for_itself = [groups](uint8_t b) {
      return b != carriage_return && !in_control_set(b) && b != tab_byte && b != tilde_byte &&
             b != form_feed_byte && !(groups && in_code_set(b));
    };
    while (!at_end()) {
      if (!run && part == 0 && column <= last_column && stands_for_itself(doc_byte(pos))) {
        // Most of every line: taken in one pass, up to the next byte of another kind.
        if (pending_count == 0 || pending_attr != cur_attr) {
          flush();
          pending_column = column;
          pending_attr = cur_attr;
        }
        for (uint8_t b; column <= last_column && stands_for_itself(b = doc_byte(pos)); ++pos, ++column)
          pending[pending_count++] = char(b);
        continue;
      }
      if (run) {
        ReadRun(pos);
        if (line_kind.RunBytes == 0) break;
        if (column <= last_column) {
          int n = line_kind.RunCount;
          if (column + n - 1 > last_column) n = last_column + 1 - column;
          put_copies(column, row, line_kind.RunAttr, line_kind.RunChar, n);
          column += n;
        }
        continue;
      }
      const uint8_t b = doc_byte(pos);
      if (in_control_set(b)) {
        cur_attr = colour_for_switch(b);
      } else if (b == tab_byte) {
        flush();
        if (column <= 73)
          put_copies(column, row, cur_attr, ' ', 8);
        else if (column <= last_column)
          put_copies(column, row, cur_attr, ' ', last_column + 1 - column);
        column += 8;
      } else if (b == tilde_byte) {
        if (column > last_column) {
          step(pos, part);
          break;
        }
      } else {
        if (column > last_column) {
          step(pos, part);
          break;
        }
        const uint8_t ch = is_letter_group(b) ? uint8_t(word_for(b).text[part]) : b;
        if (pending_count == 0 || pending_attr != cur_attr) {
          flush();
          pending_column = column;
          pending_attr = cur_attr;
        }
        pending[pending_count++] = char(ch == form_feed_byte ? ' ' : ch);
        ++column;
      }
      step(pos, part);
    }
    flush();

    if (column > last_column && !at_end()) put_char(last_column, row, cur_attr, more_right_marker);
  }

  if (column > last_column + 1) column = last_column + 1;
  put_copies(column, row, cur_attr, ' ', last_column + 1 - column);
  if (viewer.HorizOffset > 0) put_char(1, row, cur_attr, more_left_marker);
}

void DrawPage() {
  const int last = viewer.TopLine + viewer.ScreenRows - 2;
  for (int line = viewer.TopLine + 1; line <= last; ++line) DrawLine(line, line - viewer.TopLine + 1);
}

void ScrollTextArea(bool insert) {
  console.ConsoleAttr = viewer.NormalAttr;
  SetTextWindow(1, 2, text_columns, viewer.ScreenRows - 1);
  ConsoleGoto(1, 1);
  if (insert)
    InsertLine();
  else
    DeleteLine();
  SetTextWindow(1, 1, text_columns, viewer.ScreenRows);
}

void LineForward() {
  if (viewer.TopLine + viewer.ScreenRows - 2 < LineCount()) {
    ScrollTextArea(false);
    ++viewer.CurrentLine;
    ++viewer.TopLine;
    DrawLine(viewer.TopLine + viewer.ScreenRows - 2, viewer.ScreenRows - 1);
  }
}

void LineBack() {
  if (viewer.TopLine > 0) {
    ScrollTextArea(true);
    --viewer.CurrentLine;
    --viewer.TopLine;
    DrawLine(viewer.TopLine + 1, 2);
  }
}
