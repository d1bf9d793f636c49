// A fresh PC with the screen toolkit, key input, the viewer's state and a test document, as the
// viewer stands when the reader presses X; the launch units reset to their start.
#pragma once

#include <string>
#include <vector>

#include "dialogs/keys.h"
#include "doc/document.h"
#include "launch/launcher.h"
#include "launch/swap.h"
#include "launch/tags.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "support/pc_test.h"
#include "support/test_doc.h"
#include "viewer/view.h"

class LaunchTest : public ::testing::Test {
 protected:
  void start(const std::vector<std::string>& lines, AdapterKind adapter = AdapterKind::vga,
             int rows = 25) {
    reset_pc(adapter, rows);
    reset_video();
    reset_windows();
    reset_input();
    reset_viewer();
    reset_tags();
    reset_launch();
    reset_swap();
    InitVideo();
    InitWindows();
    InitInput();
    TestDoc doc;
    doc.lines = lines;
    load_test_doc(doc);
    InitScreen();
    ApplyColourScheme(0);
    viewer.SavedTextAttr = console.ConsoleAttr;
    DrawStatusRows();
    DrawPage();
  }
  void SetUp() override { start({"Line 1"}); }
};
