// The screen's description reads the viewer's state as it stands while the program waits: it
// changes nothing and draws nothing.
#include "screen_description.h"

#include <emscripten.h>

#include <iterator>
#include <string>

#include "charset/cp437.h"
#include "charset/utf8.h"
#include "dialogs/prompts.h"
#include "doc/document.h"
#include "output/send.h"
#include "platform/pc/machine.h"
#include "platform/web/web_host.h"
#include "screen/windows.h"
#include "viewer/display/display.h"
#include "viewer/viewer.h"

namespace {

// The names the page knows each screen by; in the order of ScreenShown.
constexpr const char* shown_names[] = {"page", "section_menu", "quit_box", "help", "information"};
static_assert(std::size(shown_names) == size_t(ScreenShown::information) + 1, "a name for every screen");

void add_number(std::string& out, const char* name, long value) {
  out += '"';
  out += name;
  out += "\":";
  out += std::to_string(value);
  out += ',';
}

// A question, a message or a banner stands on the bottom row: a command says so while it asks,
// and a message written there for a moment (a failed search) is in colours of its own.
bool bottom_row_holds_message() {
  if (prompts.bottom_row_users > 0) return true;
  for (int x = 1; x <= text_columns; ++x) {
    uint8_t attr = 0, ch = 0;
    ReadCell(x, viewer.ScreenRows, attr, ch);
    if (attr != viewer.StatusAttr) return true;
  }
  return false;
}

}  // namespace

std::string describe_viewer_screen() {
  std::string out = "{";
  out += "\"shown\":\"";
  out += shown_names[size_t(viewer.shown)];
  out += "\",";
  const ScreenBox& box = viewer.shown_box;
  out += "\"box\":[" + std::to_string(box.x1) + ',' + std::to_string(box.y1) + ',' + std::to_string(box.x2) +
         ',' + std::to_string(box.y2) + "],";
  add_number(out, "top", viewer.TopLine);
  add_number(out, "lines", LineCount());
  add_number(out, "offset", viewer.HorizOffset);
  if (viewer.shown == ScreenShown::section_menu || viewer.shown == ScreenShown::quit_box) {
    add_number(out, "selected", viewer.MenuSelection);
    add_number(out, "width", viewer.MenuWidth);
    out += "\"entries\":[";
    for (int k = 1; k <= MenuCount(); ++k) {
      int x = 0, y = 0;
      menu_entry_place(k, x, y);
      if (k > 1) out += ',';
      out += '[' + std::to_string(x) + ',' + std::to_string(y) + ']';
    }
    out += "],";
  }
  out += "\"message\":";
  out += viewer.shown == ScreenShown::page && bottom_row_holds_message() ? "true" : "false";
  out += '}';
  return out;
}

extern "C" {

// The document's lines as a JSON array, each as the T command writes it to a file (the left
// margin, emphasis as "<" and ">") in Unicode; a line that output leaves out is null.
EMSCRIPTEN_KEEPALIVE const char* docview_document_lines() {
  static std::string json;
  json = "[";
  std::string line, file_line, utf8;
  for (int n = 1; n <= LineCount(); ++n) {
    if (n > 1) json += ',';
    if (!make_output_line(n, line)) {
      json += "null";
      continue;
    }
    file_text_of(line, file_line);
    utf8.clear();
    for (const char c : file_line) append_utf8(utf8, cp437_screen_glyph(uint8_t(c)));
    append_json_string(json, utf8);
  }
  json += ']';
  return json.c_str();
}

}  // extern "C"
