// The two status rows: title and key hints on the top row, key hints and the position on the
// bottom row, the name of the current section; and the small writing helpers that the
// bottom-row questions use.
#include <string>

#include "doc/document.h"
#include "platform/pc/console.h"
#include "platform/pc/machine.h"
#include "screen/video.h"
#include "viewer/display/display.h"

namespace {

// Room for the longest hints, "<P>rint, <T>o file,". Shorter ones are padded to it, so the bottom
// row keeps its 80 characters and its columns stay put.
constexpr int output_hints_width = 19;
constexpr uint8_t section_sign = 0x15;

std::string padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

// Text longer than the range starts at left and is not cut here. An odd blank goes to the right:
// 75 characters in columns 1 to 80 start at column 3, with two blanks before and three after.
void WriteCentredAttr(int left, int right, int row, uint8_t attr, std::string_view text) {
  const int width = right - left + 1;
  const int length = int(text.size());
  const int x = length < width ? left + (width - length) / 2 : left;
  PutString(x, row, attr, text);
}

// The cursor counts from the window's corner and PutString from the screen's, hence the offsets.
// The cursor ends behind the text; quit_question counts on that when it steps back three columns
// onto the Y.
void WriteAtCursor(std::string_view text) {
  const int x = CursorX();
  const int y = CursorY();
  PutString(console.window_left + x - 1, console.window_top + y - 1, console.ConsoleAttr, text);
  CursorTo(x + int(text.size()), y);
}

std::string FormatNumber(long value, int width) {
  std::string digits = std::to_string(value);
  if (int(digits.size()) < width) digits.insert(0, size_t(width) - digits.size(), ' ');
  return digits;
}

std::string TrimRight(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return std::string(text.substr(0, n));
}

void DrawStatusRows() {
  std::string right;
  if (MenuCount() == 0) {
    right = " <H>elp, <I>nfo ";
  } else {
    if (viewer.HelpFound) right = " F1, ";
    right += "<M>enu, ";
    right += "<I>nfo ";
  }
  std::string top = padded(Title(), text_columns - right.size()) + right;
  // A long title gets no padding and pushes the key hints to the right, where this cut takes them
  // off.
  if (top.size() > size_t(text_columns)) top.resize(text_columns);
  PutString(1, 1, viewer.StatusAttr, top);

  std::string hints;
  if (OutputRights() == 1) hints = "<P>rint, ";
  if (OutputRights() == 2) hints = "<P>rint, <T>o file,";
  hints = padded(hints, output_hints_width);

  std::string bottom = " L: " + std::string(10, ' ');
  bottom += "\x18/\x19";
  bottom += ", ";
  bottom += "PgUp/Dn,Hm,End, <F>ind, <R>epeat, ";
  bottom += hints;
  bottom += " <Q>uit ";
  WriteCentredAttr(1, text_columns, viewer.ScreenRows, viewer.StatusAttr, bottom);
  ShowPosition();
}

// Adding whole before the division rounds halves away from zero: 1 of 8 gives (200 + 8) / 16 = 13.
// whole must be above 0, which ShowPosition checks.
long rounded_percent(long part, long whole) {
  const long magnitude = (200 * (part < 0 ? -part : part) + whole) / (2 * whole);
  return part < 0 ? -magnitude : magnitude;
}

void ShowPosition() {
  const long lines = LineCount();
  long last = viewer.TopLine + viewer.ScreenRows - 2;
  if (last > lines) last = lines;
  // A document without lines is shown whole.
  const long percent = lines > 0 ? rounded_percent(last, lines) : 100;
  PutString(4, viewer.ScreenRows, viewer.StatusAttr, FormatNumber(last, 5) + FormatNumber(percent, 4) + "%");

  const int entries = MenuCount();
  if (entries > 0) {
    int k = entries;
    for (int i = 1; i <= entries - 1; ++i) {
      // A line before the first section also stops at k = 1 when there are several entries, so it
      // shows the first name.
      if (SectionStarts(i + 1) > viewer.CurrentLine) {
        k = i;
        break;
      }
    }
    ShowSectionName(k);
  }
}

void ShowSectionName(int k) {
  const int title_length = int(Title().size());
  int left = title_length + 3;
  // The last column before the key hints: on an 80-column row they take 20 columns with F1 and 15
  // without, so they begin at 61 or 66. A change to the hints in DrawStatusRows must be carried
  // over here.
  const int right = viewer.HelpFound ? 60 : 65;
  const std::string name = TrimRight(MenuEntries(k));
  const int n = int(name.size());
  if (n + left >= right - 1 && title_length >= 10) --left;
  const int x = left + (right - left) / 2 - n / 2;
  // ShowPosition also runs without a fresh top row, so the cells beside the new name are blanked
  // to clear away a longer one.
  if (x - 1 - title_length > 0)
    PutString(title_length + 1, 1, viewer.StatusAttr, std::string(size_t(x - 1 - title_length), ' '));
  if (right - x - n > 0) PutString(x + n, 1, viewer.StatusAttr, std::string(size_t(right - x - n), ' '));
  std::string text(1, char(section_sign));
  text += '-';
  text += name;
  // A name longer than the room between the title and the key hints stops one blank short of
  // the hints: written whole, it ran over them.
  const size_t room = size_t(right - left + 1);
  if (text.size() > room) {
    text.resize(room - 1);
    text += ' ';
  }
  WriteCentredAttr(left, right, 1, viewer.StatusAttr, text);
}
