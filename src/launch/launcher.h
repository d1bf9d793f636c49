// Running the program of a chosen tag: handing the screen over and taking it back, the result
// messages, finding the program as written or along the path, and running it either with the
// viewer swapped out (through the swap unit's routine hooks) or with the viewer in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The swap unit's routines as the launcher reaches them. Far pointers and far addresses are
// segment << 16 | offset.
using PrepareSwapRoutine = bool (*)(uint32_t heap_top, std::string_view path);
using SwapAndRunRoutine = uint16_t (*)(uint32_t program, uint32_t arguments);
using ReleaseSwapRoutine = void (*)();

struct LaunchState {
  uint16_t LaunchResult = 0;  // 0 ran; 2 not found; 8 no memory; 1 or another DOS code
  PrepareSwapRoutine PrepareSwapHook = nullptr;
  SwapAndRunRoutine SwapAndRunHook = nullptr;
  ReleaseSwapRoutine ReleaseSwapHook = nullptr;
};
extern LaunchState launch;
void reset_launch();  // clears the result and the hooks

// Result texts shown by RunExecTag.
constexpr std::string_view not_found_text = " not found.  ";
constexpr std::string_view cannot_execute_text = "Cannot execute ";
constexpr std::string_view press_any_key_text = "Press any key.";
constexpr std::string_view return_prompt_text = "Press any key to return to text viewer";
// On the bottom row, followed by the longest command tail: a tag whose arguments DOS cannot pass.
constexpr std::string_view arguments_too_long_text = "Cannot execute: the arguments are over ";
constexpr std::string_view memory_message[4] = {
    "Not enough memory to run program.",
    "Consider increasing the availability of",
    "either EMS memory or disk space on current drive.",
    "Press any key.",
};

// Arguments over command_tail_max_chars are refused on the bottom row, before the screen is
// handed over; nothing runs.
void RunExecTag(std::string_view tag_line);
// A swapped run refuses a program path that the kernel cannot pass whole (LaunchResult 3,
// path not found); a plain run passes any length.
void LaunchProgram(std::string program, std::string_view arguments, bool no_swap);
void PlainRun(std::string_view program, std::string_view arguments);

// The entry code calls this once the units are initialised: fills the three routine hooks with
// the swap unit's routines and lets EMS serve as the swap medium.
void install_launch_hooks();
