// A viewer-less start for testing the prompts: a fresh PC, the screen toolkit and key input
// started, a small document loaded and the viewer's colours set as at start-up.
#pragma once

#include "dialogs/key_input.h"
#include "dialogs/line_editor.h"
#include "dialogs/prompts.h"
#include "doc/document.h"
#include "platform/pc/console.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "support/pc_test.h"
#include "support/screen_units.h"
#include "support/test_doc.h"
#include "viewer/display/display.h"

class DialogsTest : public ::testing::Test {
 protected:
  void start(AdapterKind adapter = AdapterKind::vga, int rows = 25) {
    start_screen_units(adapter, rows);
    TestDoc doc = numbered_doc(40);
    doc.info = info_lines;
    load_test_doc(doc);
    InitScreen();
    ApplyColourScheme(0);
    viewer.PromptAttr = 0x1F;
  }
  void SetUp() override { start(); }

  std::vector<std::string> info_lines;
};
