// A fresh PC with the screen toolkit, key input, the viewer's state and a test document, as the
// viewer stands when the reader presses X; the launch units reset to their start, and drive C:
// a fresh private directory of the test's own (never the user's), current, with a fixed today.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/keys.h"
#include "doc/document.h"
#include "launch/launcher.h"
#include "launch/swap.h"
#include "launch/tags.h"
#include "platform/pc/console.h"
#include "platform/pc/dos.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "support/pc_test.h"
#include "support/screen_units.h"
#include "support/temp_dir.h"
#include "support/test_doc.h"
#include "view/view.h"

class LaunchTest : public ::testing::Test {
 protected:
  void start(const std::vector<std::string>& lines, AdapterKind adapter = AdapterKind::vga, int rows = 25) {
    start_screen_units(adapter, rows);
    reset_tags();
    reset_launch();
    reset_swap();
    TestDoc doc;
    doc.lines = lines;
    load_test_doc(doc);
    InitScreen();
    ApplyColourScheme(0);
    viewer.SavedTextAttr = console.ConsoleAttr;
    prepare_drives();
    DrawStatusRows();
    DrawPage();
  }
  void SetUp() override {
    root = tmp_.path();
    start({"Line 1"});
  }

  // Drive C: on its own directory and current, a fixed today, the swap unit initialised.
  void prepare_drives() {
    mount_c(root + "/c", true);
    dos.current_drive = 2;
    dos_testing.today_year = 2024;
    dos_testing.today_month = 5;
    dos_testing.today_day = 15;
    init_swap_unit();
    swap.UseEms = true;
  }
  std::string make_dir(const std::string& path, mode_t mode = 0700) {
    std::filesystem::create_directories(path);
    chmod(path.c_str(), mode);
    return path;
  }
  void mount(int drive, const std::string& dir, bool fixed) {
    make_dir(dir);
    dos.drives[size_t(drive)] = DriveMount{};
    dos.drives[size_t(drive)].host_dir = dir;
    dos.drives[size_t(drive)].fixed = fixed;
  }
  void mount_c(const std::string& dir, bool fixed) { mount(2, dir, fixed); }
  std::string c_dir() const { return dos.drives[2].host_dir; }
  // The host file of a DOS name on drive C:.
  std::string on_c(const std::string& name) const { return c_dir() + "/" + name; }

  TempDir tmp_{"docview-launch"};
  std::string root;
};
