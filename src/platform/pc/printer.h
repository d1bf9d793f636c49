// LPT1: the raw printer channel and the BIOS printer status (int 17h).
//
// DOCVIEW_PRINTER names where the printer's bytes go: a device or file path, or "|command".
// The bytes of a print command are one job, streamed to the target as they are printed: a file
// or device gets each job appended; a command runs once per job with the job on its standard
// input (posix_spawn, its arguments split at blanks with double quotes grouping, never through
// a shell). A target that takes bytes slowly holds the printing back, as a real printer's busy
// line does, but never freezes the program: while it waits, a key typed hands control back so
// that the print loop can see Esc. A job ends when the print command says so, when the next
// print command asks for the printer's status, and when the program ends; a command that does
// not end once its input is closed is terminated, then killed after a short grace.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

struct PrinterState {
  std::string target;  // the path, or "|command"; empty: no printer (not ready)

  // The current job.
  bool job_open = false;     // bytes of a print command have started a job
  bool job_ending = false;   // no more bytes come: the target's input closes once it has all
  bool job_refused = false;  // the target failed: the rest of the job is dropped
  std::string job;           // bytes of the job that the target has not taken yet
  int job_fd = -1;           // the file, device or command input the job goes to
  pid_t job_pid = 0;         // the command of the job

  // Commands whose input is closed and that have not ended yet, each with the time by which it
  // is sent SIGTERM (then SIGKILL); 0: already killed.
  struct Finishing {
    pid_t pid;
    uint64_t deadline_ms;
    bool terminated;
  };
  std::vector<Finishing> finishing;
};
extern PrinterState printer;

// What tests change of the printer and what they look at; reset_printer puts it back.
struct PrinterTesting {
  // Where a command target's standard output and error go, so that nothing it prints lands
  // on the viewer's screen; tests catch it in a file.
  std::string command_output_path = "/dev/null";
  uint32_t jobs_delivered = 0;  // jobs ended (delivered whole, cancelled or refused)
  int last_delivery_errno = 0;  // the outcome of the last job; never reported
};
extern PrinterTesting printer_testing;

constexpr uint8_t printer_ready_status = 0x90;    // not busy, selected
constexpr uint8_t printer_offline_status = 0x08;  // I/O error: nothing there to print on

// Bytes of a job the target may hold back before printing waits for it; the grace a command
// gets to end after its input is closed, and again after SIGTERM.
constexpr size_t printer_backlog_bytes = 4096;
constexpr uint32_t printer_grace_ms = 500;

// No target, no job, int 17h installed, the printer kept going at the idle call and finished at
// the program's end. Commands of an earlier job are ended first.
void reset_printer();
// The channel as the program opens it at start-up: the target taken from DOCVIEW_PRINTER.
// The bytes reach it unchanged (raw).
void OpenPrinterChannel();
// Adds bytes to the current job (starting it, and the command, with the first) and hands the
// target what it takes. While the target holds back more than printer_backlog_bytes, waits for
// it, unless a key is typed or Ctrl-Break is pending.
void PrinterOut(std::string_view bytes);
// The print command is done: the job's last bytes go as the target takes them (at the idle
// call), then its input is closed.
void end_printer_job();
// The print command is cancelled: bytes not taken yet are dropped, what the target took stays;
// a command's input is closed, and the command terminated if it does not end in its grace.
void cancel_printer_job();
// Keeps the printer going while the program waits: hands the ending job's bytes on, closes its
// input when they are all taken, and ends finished commands. A service of the idle call.
void pump_printer();
// Ends the current job (see end_printer_job) and pumps. The start of a print command (int 17h
// status) calls it, so what an earlier command sent is a job of its own.
void flush_printer();
// At the program's end (a service of its end): the last job goes on while its target takes it
// (for a short while at most), then every command left gets its grace, SIGTERM, a grace again,
// and SIGKILL.
void finish_printer();
// The status byte of LPT1's target: ready (90h) when it can be written to (a path that opens
// for writing, or a command found on PATH), else 08h. Asked for at the start of a print command
// (int 17h 01h, 02h), the status is busy (10h) while the target still takes an earlier job.
uint8_t printer_status();
