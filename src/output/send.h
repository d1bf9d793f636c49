// Send to file: the range question shared with printing, the making of output lines, and the
// writing of a range to a named text file.
#pragma once

#include <cstdint>
#include <string>

struct OutputState {
  std::string LastFileName;  // at most 80
  bool WriteFailed = false;
};
extern OutputState output;
void reset_output();

void ChooseRange();
// The output text of line n: false when the line is left out (a "-C-" line).
bool MakeOutputLine(int n, std::string& text);
void SendToFile();
