// Output: the range question shared by sending and printing, the making of output lines, the
// writing of a range to a named text file, and the state of both output commands.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc/dos.h"

constexpr size_t output_file_buffer_bytes = 1024;

struct OutputState {
  // Send to file.
  std::string LastFileName;  // at most 80
  bool WriteFailed = false;
  TextFile file;  // open only within one SendToFile

  // Printing (print.h).
  bool LaserPrinter = false;
  int16_t PageLength = 66;  // 13 .. 199 once accepted
  uint16_t PageNumber = 0;
  bool AltLineChars = false;
  bool ContinuePrinting = true;
  bool PauseEachPage = false;
  uint16_t LinesOnPage = 0;
  std::string BoldOn, BoldOff, ItalicOn, ItalicOff, UnderlineOn, UnderlineOff, PageLengthCode;
  bool print_stopped = false;  // the reader said No at the continue question

  // The output line being made, reused from line to line, and its file form.
  std::string line;
  std::string file_line;
};
extern OutputState output;
void reset_output();

void ChooseRange();
// The output text of line n: false when the line is left out (a "-C-" line).
bool make_output_line(int n, std::string& text);
// An output line as it goes into a file: emphasis opening as "<", closing as ">", a form feed
// as a space, every "~" dropped; everything else unchanged.
void file_text_of(const std::string& line, std::string& out);
void SendToFile();
