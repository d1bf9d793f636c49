// Test support: a fresh emulated PC for every test, keys pushed into the BIOS queue, the end of
// the program and an exhausted keyboard turned into test-visible events, and the screen read
// back as text and attributes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"

// Thrown by the test hooks: the program asked for a key and none was queued.
struct KeysExhausted {};
// Thrown by the test hooks: the program ended with this exit code.
struct ProgramExited {
  int code;
};

// Resets everything (reset_all: the machine with this adapter and height, DOS, the console and
// every subsystem above), and installs hooks that throw KeysExhausted and ProgramExited. Tests
// that run the program's code call it first (the fixture does).
void reset_pc(AdapterKind adapter = AdapterKind::vga, int rows = 25);

class PcTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_pc(); }
};

// Keys: plain characters, and extended keys by scan code.
void keys(const std::string& text);
void key_ext(uint8_t scan);
namespace scan = pc_scan;  // the BIOS codes by name, as the PC defines them

// The screen as it is in text memory now (rows 1-based, columns 1-based).
uint8_t cell_char(int x, int y);
uint8_t cell_attr(int x, int y);
std::string row_text(int y);                      // the 80 character bytes of a row
std::string row_text(int y, int x1, int x2);      // columns x1..x2
std::string row_attrs(int y);                     // 80 attributes as two hex digits each, joined
std::vector<std::string> screen_lines(int rows);  // row_text of rows 1..rows, trailing blanks cut
std::string dump_screen(int rows);                // text and attributes, for failure messages
int cursor_x();                                   // absolute 1-based hardware cursor
int cursor_y();
bool cursor_hidden();
