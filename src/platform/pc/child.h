// Host processes for the emulated PC: DOS's load and execute (a real program run with
// posix_spawn, never through a shell), the command-tail splitting, and the plain spawn and
// wait that the printer's command target also uses.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the DOS loader does for int 21h 4B00h and RunChild: finds the program (a DOS-name
// look-up), checks the memory that the program's block leaves free against the child's need,
// fills that memory with child_fill_byte as a running child would overwrite it, hands the
// terminal over and runs the program to its end. The DOS error code, 0 when the child ran.
uint16_t load_and_execute(std::string_view program, std::string_view tail);

constexpr uint8_t child_fill_byte = 0xF6;

// Arguments of a command tail: split at blanks, double quotes grouping (and dropped), nothing
// expanded.
std::vector<std::string> split_command_tail(std::string_view tail);

struct ChildIo {
  int stdin_fd = -1;        // -1: the viewer's own standard input
  std::string output_path;  // standard output and error appended here; empty: the viewer's own
  // A group of its own (its pid), so that the child and whatever it starts can be signalled
  // together, and the keyboard's signals and a stop of the viewer's group pass it by.
  bool own_process_group = false;
  // Also the terminal on standard input: its foreground goes to the child's own group before the
  // program starts, as a job-control shell hands the terminal to a job, so that the keyboard's
  // signals reach the child's group alone and the whole group can be ended together. Only while
  // the viewer's group has the foreground.
  bool take_terminal = false;
  // A session of its own (and so a group of its own) with no controlling terminal: the child
  // can neither draw on the terminal nor read from it (/dev/tty does not open).
  bool new_session = false;
};
// Starts the program at host path with argv (argv[0] included), default signal handling and an
// empty signal mask. 0 and the pid, or the errno of the failure.
int spawn_program(const std::string& path, const std::vector<std::string>& argv, const ChildIo& io,
                  pid_t& pid);
// Waits for the child to end; its exit status is not looked at.
void wait_program(pid_t pid);

// The grace a child that has the terminal gets to end after SIGTERM (or SIGHUP) when the viewer
// is killed, before its group is sent SIGKILL.
constexpr int child_grace_ms = 500;

// Signal dispositions around a child's run: SIGCHLD at its default so that the child can be
// waited for whatever the host set, and, for a program that has the terminal, SIGINT and SIGQUIT
// ignored as system(3) does (the keyboard's signals are the child's business).
struct HeldSignals {
  struct sigaction child = {}, interrupt = {}, quit = {};
  bool keyboard = false;
};
void hold_signals_for_child(HeldSignals& held, bool ignore_keyboard);
void release_signals_after_child(const HeldSignals& held);
