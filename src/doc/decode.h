// Reading a document line: the line kinds, the run groups of picture lines, the WordTable of
// letter groups, and DecodeLine, which gives a line's plain text.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "charset/line_format.h"

struct WordEntry {
  uint8_t length;
  char text[7];
};
extern const std::array<WordEntry, 128> WordTable;  // entry i is code 127 + i

inline const WordEntry& word_for(uint8_t code) { return WordTable[code - word_code_first]; }

struct LineKindState {
  bool RunWithAttrs = false;     // the line classified last is an AttrRunLine
  bool RunWithoutAttrs = false;  // ... a RunLine
  bool LineIsRun = false;        // either
  bool LiteralFlag = false;      // the line last drawn or decoded is a LiteralLine
  uint8_t RunAttr = 0x07;
  uint8_t RunChar = ' ';
  uint8_t RunCount = 0;
  uint8_t RunBytes = 0;
  uint8_t run_line_attr = 0x07;  // attribute of RunLine groups: the active scheme's normal text
};
extern LineKindState line_kind;
void reset_line_kind();

void ClassifyLine(uint32_t pos);
void ClearLineKind();
bool IsEscape(uint32_t pos);
uint8_t ReadEscape(uint32_t& pos);
void ReadRun(uint32_t& pos);
uint8_t VisibleChar(uint8_t ch);
std::string DecodeLine(int line, bool keepControls);
