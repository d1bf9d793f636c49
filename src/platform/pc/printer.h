// LPT1: the raw printer channel and the BIOS printer status (int 17h).
//
// DOCVIEW_PRINTER names where the printer's bytes go: a device or file path, or "|command".
// The bytes of a print command are one job: they collect in the current job, which is delivered
// whole when the program next waits for a key (the idle call, int 28h), when it next asks for
// the printer's status (the start of a print command) and when the program ends. A file or device gets each
// job appended; a command runs once per job with the job on its standard input (posix_spawn, its arguments
// split at blanks with double quotes grouping, never through a shell).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct PrinterState {
  std::string target;  // the path, or "|command"; empty: no printer (not ready)
  std::string job;     // bytes of the job being collected
};
extern PrinterState printer;

// What tests change of the printer and what they look at; reset_printer puts it back.
struct PrinterTesting {
  // Where a command target's standard output and error go, so that nothing it prints lands
  // on the viewer's screen; tests catch it in a file.
  std::string command_output_path = "/dev/null";
  uint32_t jobs_delivered = 0;
  int last_delivery_errno = 0;  // the outcome of the last delivery; never reported
};
extern PrinterTesting printer_testing;

constexpr uint8_t printer_ready_status = 0x90;    // not busy, selected
constexpr uint8_t printer_offline_status = 0x08;  // I/O error: nothing there to print on

// No target, no job, int 17h installed.
void reset_printer();
// The channel as the program opens it at start-up: the target taken from DOCVIEW_PRINTER.
// The bytes reach it unchanged (raw).
void OpenPrinterChannel();
// Adds bytes to the current job.
void PrinterOut(std::string_view bytes);
// Delivers the current job, if any, and starts a new one. Called at the idle call and at the
// program's end; a host that ends the program another way calls it first.
void flush_printer();
// The int 17h status byte of LPT1: ready (90h) when the target can be written to (a path that
// opens for writing, or a command found on PATH), else 08h.
uint8_t printer_status();
