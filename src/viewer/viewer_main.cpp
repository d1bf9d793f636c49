// The viewer's main routine and its start-up: from the saved console colour to the first
// screen, with the colour scheme, the help file look-up and the menu entries on the way.
#include <algorithm>
#include <string>
#include <string_view>

#include "doc/document.h"
#include "doc/embedded_areas.h"
#include "help/help.h"
#include "output/send.h"
#include "platform/pc/console.h"
#include "platform/pc/dos.h"
#include "platform/pc/machine.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "search/find.h"
#include "viewer/display/display.h"
#include "viewer/viewer.h"

namespace {

constexpr size_t max_margin_chars = 80;

std::string cut(std::string text, size_t max) {
  if (text.size() > max) text.resize(max);
  return text;
}

}  // namespace

void InitViewer() {
  machine.on_click = click_at;
  viewer.SavedTextAttr = console.ConsoleAttr;
  InitScreen();
  search.SearchGlobal = true;
  // The entry code normally takes the areas from the executable; a caller that has already
  // loaded them keeps its own.
  if (document.DocText == nullptr || document.DocInfo == nullptr) load_document();
  ChooseColourScheme();
  viewer.SavedTextAttr = console.ConsoleAttr;
  search.SearchText.clear();
  search.SearchKey.clear();
  output.LastFileName.clear();
  search.MatchRow = 1;
  viewer.HorizOffset = 0;
  UseNormalAttr();
  if (IsColourDisplay()) {
    viewer.MatchAttr = 0x30;
    SetPromptAttr();
  } else {
    viewer.MatchAttr = 0x70;
    viewer.PromptAttr = 0x0F;
  }

  // The help file. With help text carried in the executable, F1 shows help whatever the search
  // finds, so the search (a read of every directory of the path, the larger part of the
  // start-up's time) is left to the first F1; the current directory and the path are the same
  // then. Without it, whether there is help at all decides the status row: looked up now.
  viewer.HelpPath.clear();
  viewer.built_in_help.clear();
  if (embedded_help_present()) {
    viewer.HelpFound = true;
    viewer.help_look_up_pending = true;
  } else {
    look_up_help_file();
  }

  FillArea(1, 1, text_columns, viewer.ScreenRows, 7, 0, ' ');
  HideCursor();

  viewer.CurrentLine = 1;
  viewer.TopLine = 0;
  viewer.MenuSelection = 1;
  viewer.MarginText = cut(std::string(LeftMargin(), ' '), max_margin_chars);

  PrepareMenuEntries();

  if (viewer.start_line > 0 && LineCount() > 0) {
    viewer.CurrentLine = std::min<uint16_t>(viewer.start_line, uint16_t(LineCount()));
    viewer.TopLine = uint16_t(viewer.CurrentLine - 1);
    DrawStatusRows();
    DrawPage();
  } else if (MenuCount() >= 2) {
    SectionMenu();
  } else {
    DrawStatusRows();
    DrawPage();
  }
}

void ViewerMain() {
  InitViewer();
  KeyLoop();
  Shutdown();
}
