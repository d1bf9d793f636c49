// The search on a fresh emulated PC: the screen toolkit and key input started, a test document
// loaded, the viewer's colours and first page as at start-up, and helpers that run a command
// until its keys run out.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/key_input.h"
#include "dialogs/prompts.h"
#include "doc/decode.h"
#include "doc/document.h"
#include "platform/pc/console.h"
#include "platform/pc/machine.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "search/find.h"
#include "support/pc_test.h"
#include "support/screen_units.h"
#include "support/test_doc.h"
#include "viewer/display/display.h"

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override { start(numbered_doc(100)); }

  void start(const TestDoc& doc, int rows = 25) {
    start_screen_units(AdapterKind::vga, rows);
    load_test_doc(doc);
    InitScreen();
    ApplyColourScheme(0);
    viewer.PromptAttr = 0x1F;
    viewer.MatchAttr = 0x30;
    viewer.MarginText = std::string(doc.left_margin, ' ');
    UseNormalAttr();
    DrawStatusRows();
    DrawPage();
    failure_shown.clear();
    machine.on_pause = [this](uint32_t) { failure_shown = row_text(viewer.ScreenRows); };
  }

  // The bottom row as it was during the last pause (the failure message's 1.5 seconds).
  std::string failure_shown;

  // F with the given keys for its two questions; false when it stopped waiting for a key.
  bool find(const std::string& typed) {
    keys(typed);
    try {
      FindText(false);
    } catch (const KeysExhausted&) {
      return false;
    }
    return true;
  }
  bool repeat_find() {
    try {
      FindText(true);
    } catch (const KeysExhausted&) {
      return false;
    }
    return true;
  }

  // Columns of a row that show the match colour.
  std::vector<int> marked(int row) const {
    std::vector<int> cols;
    for (int x = 1; x <= 80; ++x)
      if (cell_attr(x, row) == viewer.MatchAttr) cols.push_back(x);
    return cols;
  }

  int bottom() const { return viewer.ScreenRows; }
};

inline std::vector<int> span(int first, int last) {
  std::vector<int> v;
  for (int x = first; x <= last; ++x) v.push_back(x);
  return v;
}
