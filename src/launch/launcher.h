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
constexpr std::string_view memory_message[4] = {
    "Not enough memory to run program.",
    "Consider increasing the availability of",
    "either EMS memory or disk space on current drive.",
    "Press any key.",
};

void RunExecTag(std::string_view tag_line);
void LaunchProgram(std::string program, std::string_view arguments, bool no_swap);
void PlainRun(std::string_view program, std::string_view arguments);

// The entry code calls this once the units are initialised: fills the three routine hooks with
// the swap unit's routines and lets EMS serve as the swap medium.
void install_launch_hooks();
