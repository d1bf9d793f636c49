// Placeholder: sending to a file and printing land here.
#include "output/print.h"
#include "output/send.h"
OutputState output;
void reset_output() { output = OutputState{}; }
void ChooseRange() {}
bool MakeOutputLine(int, std::string&) { return false; }
void SendToFile() {}
void PrintDocument() {}
bool PrinterReady() { return false; }
