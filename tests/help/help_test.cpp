// The help viewer: the panel, labels, the first screenful, and the file going missing; each
// shown from a HELP.DOC on disk and from the help text built into the executable.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "dialogs/key_input.h"
#include "dialogs/prompts.h"
#include "help/help.h"
#include "platform/pc/machine.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "support/pc_test.h"
#include "support/screen_units.h"
#include "support/temp_dir.h"
#include "support/test_doc.h"
#include "viewer/display/display.h"

namespace {

namespace fs = std::filesystem;

class HelpTest : public ::testing::Test {
 protected:
  void start(int rows = 25) {
    start_screen_units(AdapterKind::vga, rows);
    load_test_doc(numbered_doc(60));
    InitScreen();
    ApplyColourScheme(0);
    dir = tmp_.path();
    viewer.HelpPath = (dir / "HELP.DOC").string();
    viewer.HelpFound = true;
  }
  void SetUp() override { start(); }

  // The help text, as a file or as the built-in text that start-up takes when it finds none.
  void write_help(const std::string& content) {
    if (built_in) {
      viewer.HelpPath.clear();
      viewer.built_in_help = content;
    } else {
      std::ofstream(viewer.HelpPath, std::ios::binary) << content;
    }
  }
  // Shows the help; `check` runs while it waits for its key.
  void show(std::function<void()> check) {
    machine.on_starved = [check] {
      check();
      push_text(" ");
    };
    ShowHelp();
  }

  TempDir tmp_{"docview-help"};
  fs::path dir;
  bool built_in = false;
};

class HelpSourceTest : public HelpTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    built_in = GetParam();
    HelpTest::SetUp();
  }
};

INSTANTIATE_TEST_SUITE_P(FileAndBuiltIn, HelpSourceTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param_info) {
                           return param_info.param ? "BuiltIn" : "File";
                         });

TEST_P(HelpSourceTest, LabelsAndTextInTheirColours) {
  write_help("Keys: move around\r\nno label here\nEnd:\n:starts with a colon\n");
  show([] {
    EXPECT_EQ(row_text(1, 38, 43), " Help ");
    EXPECT_EQ(cell_attr(38, 1), 0x1E);
    EXPECT_EQ(cell_char(1, 1), 0xDA);
    EXPECT_EQ(row_text(3, 2, 18), "Keys: move around");
    EXPECT_EQ(cell_attr(2, 3), 0x1E);  // "Keys:" in yellow
    EXPECT_EQ(cell_attr(6, 3), 0x1E);
    EXPECT_EQ(cell_attr(7, 3), 0x1F);  // the rest bright white on blue
    EXPECT_EQ(row_text(4, 2, 14), "no label here");
    EXPECT_EQ(cell_attr(2, 4), 0x1F);
    EXPECT_EQ(row_text(5, 2, 5), "End:");
    EXPECT_EQ(cell_attr(5, 5), 0x1E);
    EXPECT_EQ(cell_char(2, 6), ':');
    EXPECT_EQ(cell_attr(2, 6), 0x1E);
    EXPECT_EQ(row_text(6, 3, 21), "starts with a colon");
    EXPECT_EQ(cell_attr(3, 6), 0x1F);
    EXPECT_EQ(row_text(25, 33, 47), " Press any key ");
    EXPECT_EQ(cell_attr(33, 25), 0x1E);
  });
  // The page is back.
  EXPECT_EQ(row_text(2, 1, 6), "Line 1");
}

TEST_P(HelpSourceTest, EmptyFileShowsOnlyTheFrame) {
  write_help("");
  show([] {
    for (int y = 2; y <= 24; ++y) EXPECT_EQ(row_text(y, 2, 79), std::string(78, ' ')) << y;
    EXPECT_EQ(row_text(25, 33, 47), " Press any key ");
  });
}

TEST_P(HelpSourceTest, LongFileShowsTheFirstScreenful) {
  for (int rows : {25, 50}) {
    start(rows);
    std::string content;
    for (int i = 1; i <= 80; ++i) content += "line " + std::to_string(i) + "\n";
    write_help(content);
    show([rows] {
      EXPECT_EQ(row_text(3, 2, 7), "line 1");
      EXPECT_EQ(row_text(rows - 2, 2, 2 + int(std::to_string(rows - 4).size()) + 4),
                "line " + std::to_string(rows - 4));
      EXPECT_EQ(row_text(rows - 1, 2, 79), std::string(78, ' '));
      EXPECT_EQ(cell_char(1, rows - 1), 0xB3);
    });
  }
}

TEST_P(HelpSourceTest, HostileLinesStayInsideTheFrame) {
  std::string wide(200, 'w');
  write_help(wide + "\n\tTabbed\x01\x1b[31m:x\n" + std::string(300, ':') + "\n");
  show([] {
    EXPECT_EQ(row_text(3, 2, 79), std::string(78, 'w'));
    EXPECT_EQ(cell_char(80, 3), 0xB3);  // the frame is whole
    EXPECT_EQ(row_text(4, 2, 22), "        Tabbed  [31m:");
    EXPECT_EQ(cell_char(80, 4), 0xB3);
    EXPECT_EQ(row_text(5, 2, 2), ":");
    EXPECT_EQ(cell_char(80, 5), 0xB3);
  });
}

// A resize while the help waits: the panel is laid out at once for the new height, growing or
// shrinking, with its frame whole and "Press any key" on the new bottom row; a key then ends it.
TEST_P(HelpSourceTest, ResizeWhileTheHelpWaits) {
  for (const std::pair<int, int>& sizes : {std::pair{50, 25}, std::pair{25, 30}}) {
    const int from = sizes.first, to = sizes.second;
    start(from);
    std::string content;
    for (int i = 1; i <= 80; ++i) content += "line " + std::to_string(i) + "\n";
    write_help(content);
    int waits = 0;
    machine.on_starved = [&waits, from, to] {
      if (waits++ == 0) {
        EXPECT_EQ(row_text(from, 33, 47), " Press any key ");
        set_text_rows(to);
        machine.resized = true;
        return;
      }
      EXPECT_FALSE(machine.resized);
      EXPECT_EQ(viewer.ScreenRows, to);
      EXPECT_EQ(row_text(to, 33, 47), " Press any key ") << from << " to " << to;
      EXPECT_EQ(cell_char(1, to), 0xC0);
      EXPECT_EQ(cell_char(80, to), 0xD9);
      EXPECT_EQ(cell_char(1, to - 1), 0xB3);
      EXPECT_EQ(row_text(to - 2, 2, 8), "line " + std::to_string(to - 4));
      EXPECT_EQ(row_text(to - 1, 2, 79), std::string(78, ' '));
      push_text(" ");
    };
    ShowHelp();
    EXPECT_EQ(waits, 2) << from << " to " << to;
    EXPECT_EQ(row_text(2, 1, 6), "Line 1");
    EXPECT_EQ(viewer.ScreenRows, to);
  }
}

TEST_F(HelpTest, AFileWinsOverTheBuiltInText) {
  std::ofstream(viewer.HelpPath, std::ios::binary) << "From the file\n";
  viewer.built_in_help = "Built in\n";
  show([] { EXPECT_EQ(row_text(3, 2, 14), "From the file"); });
  // Without a file the built-in text is shown, a CR alone kept inside its line as a file's is.
  viewer.HelpPath.clear();
  viewer.built_in_help = "Built in\r\nsecond\rhalf\nlast";
  show([] {
    EXPECT_EQ(row_text(3, 2, 9), "Built in");
    EXPECT_EQ(row_text(4, 2, 12), "second half");
    EXPECT_EQ(row_text(5, 2, 6), "last ");
  });
}

TEST_F(HelpTest, MissingFileGivesTheMessage) {
  // Found at start, deleted since: the message, and the page stays.
  DrawPage();
  show([] { EXPECT_EQ(row_text(25, 1, 41), "  Cannot find HELP.DOC.  Press any key.  "); });
  EXPECT_EQ(row_text(2, 1, 6), "Line 1");
  viewer.HelpFound = false;
  show([] { EXPECT_EQ(row_text(25, 1, 22), "  Cannot find HELP.DOC"); });
}

}  // namespace
