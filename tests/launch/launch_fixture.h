// A fresh PC with the screen toolkit, key input, the viewer's state and a test document, as the
// viewer stands when the reader presses X; the launch units reset to their start, and drive C:
// a fresh private directory of the test's own (never the user's), current, with a fixed today.
#pragma once

#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/key_input.h"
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
#include "viewer/display/display.h"

// The fixtures' "today", on any real date.
constexpr int today_year = 2024, today_month = 5, today_day = 15;

// Stamps a host file with a date at noon, local time, as the DOS side reads it back.
inline void set_file_date(const std::string& host, int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  const std::time_t when = std::mktime(&t);
  utimbuf times{when, when};
  ASSERT_EQ(utime(host.c_str(), &times), 0) << host;
}
// A file the test makes "now": written and stamped with the fixture's today, not the real
// date, so that the stale-swap-file rule reads it the same on any day.
inline void write_file_today(const std::string& host, const std::string& text) {
  std::ofstream(host) << text;
  set_file_date(host, today_year, today_month, today_day);
}

class LaunchTest : public ::testing::Test {
 protected:
  void start(const std::vector<std::string>& lines, AdapterKind adapter = AdapterKind::vga, int rows = 25) {
    start_screen_units(adapter, rows);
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
    dos_testing.today_year = today_year;
    dos_testing.today_month = today_month;
    dos_testing.today_day = today_day;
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
