// Sending and printing on a fresh emulated PC: the screen toolkit and key input started, a
// test document loaded, the viewer's colours and first page as at start-up, a private
// directory for the files written, and LPT1 going to a file in it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/key_input.h"
#include "dialogs/prompts.h"
#include "doc/decode.h"
#include "doc/document.h"
#include "output/print.h"
#include "output/send.h"
#include "platform/pc/console.h"
#include "platform/pc/dos.h"
#include "platform/pc/machine.h"
#include "platform/pc/printer.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "support/pc_test.h"
#include "support/screen_units.h"
#include "support/temp_dir.h"
#include "support/test_doc.h"
#include "viewer/display/display.h"

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path();
    start(numbered_doc(40));
  }
  void TearDown() override { reset_printer(); }  // no print command outlives its test

  void start(const TestDoc& doc, int rows = 25) {
    start_screen_units(AdapterKind::vga, rows);
    load_test_doc(doc);
    InitScreen();
    ApplyColourScheme(0);
    viewer.PromptAttr = 0x1F;
    viewer.MarginText = std::string(doc.left_margin, ' ');
    UseNormalAttr();
    DrawStatusRows();
    DrawPage();
    unlink(printer_path().c_str());
    printer.target = printer_path();
    beeps_ = 0;
    machine.on_beep = [this] { ++beeps_; };
  }

  // Runs a command with the given keys queued; false when it stopped waiting for a key.
  template <typename F>
  bool run(F command, const std::string& typed) {
    keys(typed);
    try {
      command();
    } catch (const KeysExhausted&) {
      return false;
    }
    return true;
  }
  bool send(const std::string& typed) {
    return run([] { SendToFile(); }, typed);
  }
  bool print(const std::string& typed) {
    return run([] { PrintDocument(); }, typed);
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string printer_path() const { return dir_ + "/lpt1.prn"; }

  static bool exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
  }
  static std::string read_file(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void write_file(const std::string& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
  }
  // Everything sent to LPT1 so far.
  std::string printed() {
    flush_printer();
    return read_file(printer_path());
  }
  // Until every print command that took its job has ended by itself, and is reaped (a generous
  // bound that only keeps a broken test from hanging).
  static void settle_printer() {
    for (int i = 0; i < 30000 && !printer.detached.empty(); ++i) {
      pump_printer();
      usleep(1000);
    }
    ASSERT_TRUE(printer.detached.empty());
  }

  TempDir tmp_{"dvout"};
  std::string dir_;
  int beeps_ = 0;
};

// Bytes as the tests spell them.
inline std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += char(uint8_t(v));
  return s;
}
inline std::string times(int n, const std::string& s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}
