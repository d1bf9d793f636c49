// LPT1: the raw printer channel and the BIOS printer status (int 17h).
//
// DOCVIEW_PRINTER names where the printer's bytes go: a device or file path, or "|command".
// The bytes of a print command are one job, streamed to the target as they are printed: a file
// or device gets each job appended; a command runs once per job with the job on its standard
// input (posix_spawn, its arguments split at blanks with double quotes grouping, never through
// a shell), in a session of its own with no terminal, its output and errors going nowhere, so
// that it can neither draw on the viewer's screen nor read from it. A target that takes bytes
// slowly holds the printing back, as a real printer's busy line does, but never freezes the
// program: while it waits, a key typed hands control back so that the print loop can see Esc.
//
// A job ends when the print command says so; the printer is busy until the target has taken
// every byte (a command: read them all), then a command's input is closed and the command is
// left to finish on its own, as a spooler is: its exit status counts if it comes within a
// moment, and after that it runs on, detached, and is only reaped. A command that has not
// taken its whole job when the job is cancelled, or when the program ends, is ended at once
// (SIGTERM, then SIGKILL after a grace) before its input closes, so that it never takes a cut
// job for a whole one. A job that failed (the target refused it or stopped taking it, or the command
// ended with a failure status) makes the next status request answer with an I/O error, once.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t printer_unfinished_slots = 8;

struct PrinterState {
  std::string target;  // the path, or "|command"; empty: no printer (not ready)

  // The current job. printing: the print command is sending its bytes; ending: it has sent the
  // last, and the target takes the rest (a command until it has read every byte); exiting: a
  // command has taken the whole job, its input is closed, and its end is awaited until
  // exit_deadline_ms, after which it runs on detached.
  enum class Stage : uint8_t { none, printing, ending, exiting };
  Stage stage = Stage::none;
  bool job_failed = false;  // the target failed: the rest of the job is dropped
  std::string job;          // bytes of the job that the target has not taken yet
  int job_fd = -1;          // the file, device or command input the job goes to
  pid_t job_pid = 0;        // the command of the job
  uint64_t exit_deadline_ms = 0;
  // The current or last job's outcome: 0 printed, ECANCELED cancelled, else what failed (an
  // errno; EIO: the command ended with a failure status or by a signal).
  int job_errno = 0;
  // The last job failed and no status request has said so yet.
  bool failure_unreported = false;

  // Commands that took their whole job and run on: reaped when they end, never ended here.
  std::vector<pid_t> detached;
  // The process group of every command that has not taken its job whole (0: a free slot), for
  // kill_unfinished_print_commands, which a fatal signal's handler may call.
  volatile sig_atomic_t unfinished_groups[printer_unfinished_slots] = {};
};
extern PrinterState printer;

// The moment a command that has taken its job is given to end, so that its exit status is
// known (and a failure reported) before the print command ends; the grace a command that has
// not taken its job gets after SIGTERM.
constexpr uint32_t printer_exit_wait_ms = 500;
constexpr uint32_t printer_grace_ms = 500;

// What tests change of the printer and what they look at; reset_printer puts it back.
struct PrinterTesting {
  // Where a command target's standard output and error go (appended); tests catch them in a file.
  std::string command_output_path = "/dev/null";
  // How long a command that has taken its job is watched for its end (a test that wants the
  // exit status whatever the machine's load sets a generous guard).
  uint32_t exit_wait_ms = printer_exit_wait_ms;
  uint32_t jobs_delivered = 0;  // jobs ended (delivered whole, cancelled or failed)
};
extern PrinterTesting printer_testing;

constexpr uint8_t printer_ready_status = 0x90;    // not busy, selected
constexpr uint8_t printer_offline_status = 0x08;  // I/O error: nothing there to print on
constexpr uint8_t printer_error_status = 0x98;    // not busy, selected, I/O error: the job failed

// Bytes of a job the target may hold back before printing waits for it.
constexpr size_t printer_backlog_bytes = 4096;

// No target, no job, int 17h installed, the printer kept going at the idle call and finished at
// the program's end. Every command of an earlier run (a test's), detached ones too, is killed.
void reset_printer();
// The channel as the program opens it at start-up: the target taken from DOCVIEW_PRINTER.
// The bytes reach it unchanged (raw).
void open_printer_channel();
// Adds bytes to the current job (starting it, and the command, with the first) and hands the
// target what it takes. While the target holds back more than printer_backlog_bytes, waits for
// it, unless a key is typed or Ctrl-Break is pending.
void PrinterOut(std::string_view bytes);
// The print command is done: the job's last bytes go as the target takes them; the status is
// busy until it has taken them all (see above).
void end_printer_job();
// The print command is cancelled: bytes not taken yet are dropped, what the target took stays.
// A command that has not taken the whole job is ended, and gone when this returns (a grace at
// most); one that has runs on.
void cancel_printer_job();
// Keeps the printer going: hands the ending job's bytes on, closes a command's input once it
// has read them all, notes its end, and reaps commands that have ended. A service of the idle
// call; it waits only to end a command that failed its job.
void pump_printer();
// Ends the current job (see end_printer_job) and pumps. The start of a print command (int 17h
// status) calls it, so what an earlier command sent is a job of its own.
void flush_printer();
// At the program's end (a service of its end): a job that the print command ended goes on for
// a short while at most; a command that has taken its job is left running; one that has not is
// ended as by cancel_printer_job.
void finish_printer();
// For a fatal signal's handler (async-signal-safe; reset_printer registers it as a fatal-signal
// service): kills every command that has not taken its whole job, with its process group, so
// that none of them prints a cut job once the program's end closes its input.
void kill_unfinished_print_commands();
// The status byte of LPT1's target: ready (90h) when it can be written to (a path that opens
// for writing, or a command found on PATH), else 08h. Asked for through int 17h 01h or 02h,
// the status is busy (10h) while a job is still being taken, and after a job that failed it is
// 98h once.
uint8_t printer_status();
