// The viewer's main routine and its start-up: from the saved console colour to the first
// screen, with the colour scheme, the help file look-up and the menu entries on the way.
#include <string>

#include "doc/document.h"
#include "doc/embedded_areas.h"
#include "output/send.h"
#include "platform/pc/console.h"
#include "platform/pc/dos.h"
#include "platform/pc/machine.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "search/find.h"
#include "view/view.h"
#include "viewer/viewer.h"

namespace {

constexpr size_t max_margin_chars = 80;

std::string cut(std::string text, size_t max) {
  if (text.size() > max) text.resize(max);
  return text;
}

}  // namespace

void InitViewer() {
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

  // The help file's full name is kept whole: a host path runs past the 80 characters of a DOS
  // name, and a cut name would lose the file that was found.
  viewer.HelpPath = SearchPath("HELP.DOC", ".;" + GetEnvValue("path"));
  // Then the data directory of the program's installation, so that an installed viewer started
  // from anywhere finds the help installed with it. A rooted name is looked for as it stands.
  if (viewer.HelpPath.empty() && !ProgramDataDir().empty())
    viewer.HelpPath = SearchPath(ProgramDataDir() + "/HELP.DOC", "");
  if (!viewer.HelpPath.empty()) viewer.HelpPath = ExpandFileName(viewer.HelpPath);
  // With no HELP.DOC on disk, the help text that docpack wrote into the executable, so that a
  // viewer copied to any machine still answers F1. A file on disk always wins.
  viewer.built_in_help = viewer.HelpPath.empty() ? embedded_help_text() : std::string();
  viewer.HelpFound = !viewer.HelpPath.empty() || !viewer.built_in_help.empty();

  FillArea(1, 1, text_columns, viewer.ScreenRows, 7, 0, ' ');
  HideCursor();

  viewer.CurrentLine = 1;
  viewer.TopLine = 0;
  viewer.MenuSelection = 1;
  viewer.MarginText = cut(std::string(LeftMargin(), ' '), max_margin_chars);

  PrepareMenuEntries();

  if (MenuCount() >= 2) {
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
