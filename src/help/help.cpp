// The help viewer: the first screenful of HELP.DOC in a framed full-screen panel, labels (the
// text up to a line's first ":") in the label colour, then one key and the page back. When
// no HELP.DOC is found, the help text built into the executable is shown the same way,
// its lines ended as a text file's are.
//
// The file comes from outside: whatever it holds, nothing is drawn outside columns 2..79 of
// rows 3..ScreenRows-2, so the frame stays whole. Tabs become blanks up to the next multiple of
// eight columns, other control bytes become blanks, and a line is cut at 78 columns.
#include "help/help.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/key_input.h"
#include "dialogs/prompts.h"
#include "doc/embedded_areas.h"
#include "platform/pc/dos.h"
#include "platform/pc/machine.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "viewer/display/display.h"

namespace {

constexpr std::string_view help_file_name = "HELP.DOC";
constexpr int label_colour = 14;
constexpr size_t help_text_columns = 78;

std::string printable_help_line(const std::string& raw) {
  std::string out;
  for (char c : raw) {
    const uint8_t b = uint8_t(c);
    if (b == 9) {
      do out += ' ';
      while (out.size() % 8 != 0);
    } else {
      out += b < 32 ? ' ' : c;
    }
    if (out.size() >= help_text_columns) break;
  }
  if (out.size() > help_text_columns) out.resize(help_text_columns);
  return out;
}

void write_centred_on_row(int row, int back, std::string_view text) {
  PutString(1 + int(80 - text.size()) / 2, row, MakeAttr(label_colour, back), text);
}

// Up to `count` lines of the built-in text, each cut at `max_chars` as a text file's line is read;
// a line ends at LF or CR LF.
std::vector<std::string> built_in_lines(std::string_view text, int count, size_t max_chars) {
  std::vector<std::string> lines;
  while (!text.empty() && int(lines.size()) < count) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line.substr(0, std::min(line.size(), max_chars)));
  }
  return lines;
}

}  // namespace

void look_up_help_file() {
  viewer.help_look_up_pending = false;
  // The help file's full name is kept whole: a host path runs past the 80 characters of a DOS
  // name, and a cut name would lose the file that was found.
  viewer.HelpPath = SearchPath(help_file_name, ".;" + GetEnvValue("path"));
  // Then the data directory of the program's installation, so that an installed viewer started
  // from anywhere finds the help installed with it. A rooted name is looked for as it stands.
  if (viewer.HelpPath.empty() && !program_data_dir().empty())
    viewer.HelpPath = SearchPath(program_data_dir() + "/" + std::string(help_file_name), "");
  if (!viewer.HelpPath.empty()) viewer.HelpPath = ExpandFileName(viewer.HelpPath);
  // With no HELP.DOC on disk, the help text that docpack wrote into the executable, so that a
  // viewer copied to any machine still answers F1. A file on disk always wins.
  viewer.built_in_help = viewer.HelpPath.empty() ? embedded_help_text() : std::string();
  viewer.HelpFound = !viewer.HelpPath.empty() || !viewer.built_in_help.empty();
}

namespace {

// The panel for the screen's present height; false when the file cannot be read (the message
// has been shown then).
bool draw_help_panel() {
  const int rows = viewer.ScreenRows;
  const int capacity = rows - 4;
  std::vector<std::string> lines;
  if (viewer.HelpPath.empty()) {
    lines = built_in_lines(viewer.built_in_help, capacity, 255);
  } else {
    TextFile file;
    assign_file(file, viewer.HelpPath);
    reset_text(file);
    if (dos.FileResult != 0) {
      PressAnyKey("Cannot find HELP.DOC");
      return false;
    }
    // A read error ends the listing early; what was read is shown.
    while (!text_at_end(file) && dos.FileResult == 0 && int(lines.size()) < capacity) {
      std::string raw = read_text_line(file, 255);
      if (dos.FileResult != 0) break;
      lines.push_back(std::move(raw));
    }
    close_text(file);
  }
  int fore, back;
  PanelColours(fore, back);
  FillArea(1, 1, 80, rows, fore, back, ' ');
  DrawBox(1, 1, 80, rows, fore, back, 1);
  write_centred_on_row(1, back, " Help ");
  for (size_t n = 0; n < lines.size(); ++n) {
    int x = 2;
    const int y = int(n) + 3;
    std::string line = printable_help_line(lines[n]);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      PutString(x, y, MakeAttr(label_colour, back), line.substr(0, colon + 1));
      x += int(colon + 1);
      line.erase(0, colon + 1);
    }
    PutString(x, y, MakeAttr(fore, back), line);
  }
  write_centred_on_row(rows, back, " Press any key ");
  return true;
}

}  // namespace

void ShowHelp() {
  if (viewer.help_look_up_pending) look_up_help_file();
  if (!viewer.HelpFound) {
    PressAnyKey("Cannot find HELP.DOC");
    return;
  }
  // A resize while the panel waits lays it out at once for the new height, its frame and
  // "Press any key" on the new bottom row; a key ends it.
  for (;;) {
    if (!draw_help_panel()) return;
    const ShowingScreen showing(ScreenShown::help, {1, 1, 80, viewer.ScreenRows});
    input.wake_on_resize = true;
    const uint8_t key = GetKey();
    input.wake_on_resize = false;
    if (!woke_for_resize(key, input.ExtendedKey)) break;
    machine.resized = false;
    adopt_screen_size();
  }
  DrawStatusRows();
  DrawPage();
}
