// The viewer's state, the nineteen colour schemes, the video set-up that start-up and the
// launcher share, the colour-scheme argument of the command line, and the shutdown that puts
// the screen back on every way out.
#include <array>
#include <string>

#include "doc/decode.h"
#include "doc/document.h"
#include "platform/pc/console.h"
#include "platform/pc/dos.h"
#include "platform/pc/host_io.h"
#include "platform/pc/machine.h"
#include "screen/video.h"
#include "viewer/display/display.h"

ViewerState viewer;

void reset_viewer() { viewer = ViewerState{}; }

namespace {

// The rows byte the BIOS keeps is rows minus one. Displays shorter than this are not laid out
// from the byte: a BIOS that does not keep it leaves 0 there.
constexpr int min_rows_from_bios = 20;
constexpr int rows_without_bios = 25;

}  // namespace

bool parse_scheme_argument(const std::string& argument, long& value) {
  const std::string text = argument.substr(0, 6);
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return false;
  long n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + (text[i] - '0');
  }
  value = negative ? -n : n;
  return true;
}

void ApplyColourScheme(int n) {
  if (n < 0) n = 0;
  if (n > last_scheme) n = last_scheme;
  SchemeColours c = colour_schemes[size_t(n)];
  if (n == 0 && !IsColourDisplay()) c.high2 = c.high3 = 0x0E;
  if (n == 1) c = {DocTextAttr(), DocHigh1Attr(), DocHigh2Attr(), DocHigh3Attr(), DocStatusAttr()};
  viewer.NormalAttr = c.normal;
  viewer.High1Attr = c.high1;
  viewer.High2Attr = c.high2;
  viewer.High3Attr = c.high3;
  viewer.StatusAttr = c.status;
  // Picture lines without their own attributes are drawn in the scheme's normal colour.
  line_kind.run_line_attr = viewer.NormalAttr;
}

void InitScreen() {
  if (GetVideoMode() > 7) SetTextMode(3);
  const int rows_byte = peek_byte(bda_rows_minus_one);
  int rows = rows_byte + 1 >= min_rows_from_bios ? rows_byte + 1 : rows_without_bios;
  if (rows > max_text_rows) rows = max_text_rows;
  viewer.ScreenRows = uint8_t(rows);
  viewer.DisplayKind = !IsColourDisplay() ? 1 : (!IsEgaVga() ? 2 : 3);
  SetBrightBackgrounds(viewer.DisplayKind);
  HideCursor();
}

void adopt_screen_size() {
  InitScreen();
  SetTextWindow(1, 1, text_columns, viewer.ScreenRows);
  const int lines = LineCount();
  if (viewer.TopLine >= lines) viewer.TopLine = uint16_t(lines > 0 ? lines - 1 : 0);
  viewer.CurrentLine = uint16_t(viewer.TopLine + 1);
}

void ChooseColourScheme() {
  ApplyColourScheme(IsColourDisplay() ? ColourScheme() : 0);
  if (param_count() != 1) return;
  long n = 0;
  if (!parse_scheme_argument(param_str(1), n) || n < 0 || n > last_scheme) {
    write_standard_output(
        "\n"
        "Valid colours 0.." +
        std::to_string(last_scheme) + "\n");
    EndProgram(0);
  }
  ApplyColourScheme(int(n));
}

void SetPromptAttr() {
  const uint8_t scheme = ColourScheme();
  viewer.PromptAttr = (scheme == 4 || scheme == 7) ? 0x0F : 0x1F;
}

void UseNormalAttr() { console.ConsoleAttr = viewer.NormalAttr; }

void Shutdown() {
  RestoreBlink(viewer.DisplayKind);
  NormalCursor();
  console.ConsoleAttr = viewer.SavedTextAttr;
  ClearWindow();
}
