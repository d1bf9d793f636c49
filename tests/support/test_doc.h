// Test documents: the two areas built straight from a list of line bytes and the DocInfo fields,
// and loaded into the program's data as the viewer reads them. RawAreas is the one writer of
// the areas in tests: TestDoc is built with it, and tests that need what TestDoc cannot express
// (lines without a carriage return, tables pointing anywhere, counts above their limits) use it
// directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// DocText and DocInfo, filled as the building step leaves unused bytes, written byte by byte.
struct RawAreas {
  std::vector<uint8_t> text;
  std::vector<uint8_t> info;

  RawAreas();
  void put_text(size_t at, const std::string& bytes);
  void put_word(size_t at, uint16_t value);
  void put_string(size_t at, const std::string& s, size_t max);  // length byte, then at most max
  void set_line(int line, uint16_t start);                       // the line's entry in LineStarts
  void load() const;  // into the program's data, the decoder's line kind forgotten
};

// One line (its bytes, the carriage return added) as a whole document.
void load_single_line(const std::string& bytes, uint8_t compressed = 1);

struct TestDoc {
  std::vector<std::string> lines;        // each line's bytes, without its carriage return
  std::vector<uint16_t> section_starts;  // first line of each section
  std::vector<std::string> menu;         // menu entries (MenuCount = size)
  std::string title = "Test document";
  std::vector<std::string> headers;  // HeaderLines (HeaderCount = size)
  std::vector<std::string> info;     // InfoLines (InfoCount = size)
  uint8_t compressed = 1;
  uint8_t left_margin = 0;
  uint8_t colour_scheme = 0;
  uint8_t output_rights = 2;
  uint8_t menu_style = 2;
  uint8_t menu_frame_attr = 0x1F, menu_bar_attr = 0x70;
  uint8_t status_attr = 0x70, text_attr = 0x07, high1_attr = 0x0E, high2_attr = 0x0A, high3_attr = 0x0F;
};

void build_test_areas(const TestDoc& doc, std::vector<uint8_t>& text, std::vector<uint8_t>& info);
void load_test_doc(const TestDoc& doc);

// "Line 1" .. "Line n", no sections.
TestDoc numbered_doc(int n);
// n lines in `sections` sections of equal length (the last takes the rest), menu "Section k".
TestDoc sectioned_doc(int n, int sections);
