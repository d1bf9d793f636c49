// Printing on LPT1 with PCL or ESC/P codes: page headers, page lengths, pauses, page breaks.
#pragma once

void PrintDocument();
bool PrinterReady();
