// Printing on LPT1 with PCL or ESC/P codes: page headers, page lengths, pauses, page breaks.
// The print command's state lives in OutputState (send.h).
#pragma once

#include <string_view>

#include "output/send.h"

// The seven printer codes of one printer language.
struct PrinterCodes {
  std::string_view BoldOn, BoldOff, ItalicOn, ItalicOff, UnderlineOn, UnderlineOff, PageLengthCode;
};

// Hewlett Packard laser printers (PCL).
constexpr PrinterCodes laser_codes{
    "\033(s5B", "\033(s0B", "\033(s1S", "\033(s0S", "\033&dD", "\033&d@", "\033&lP",
};
// Epson dot-matrix printers (ESC/P).
constexpr PrinterCodes dot_matrix_codes{
    "\033E", "\033F", "\0334", "\0335", "\033-\001", std::string_view("\033-\000", 3), "\033C",
};

constexpr std::string_view printing_banner = "  PRINTING (press Esc to cancel)  ";

void PrintDocument();
bool PrinterReady();
void SetPrinterCodes();
void PrintPageHeader();
void ShowPrintingBanner();
void PrintString(std::string_view code);
void PrintChar(uint8_t ch, int n);

// Every byte for the printer goes through here, into the printer channel (PrinterOut).
void printer_send(std::string_view bytes);
