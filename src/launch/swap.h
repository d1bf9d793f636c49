// The swap unit: reserving a swap medium (EMS pages or a hidden swap file in a drive's root),
// and the kernel that saves the program's memory image above SwapStart, shrinks the program's
// block so that a child gets nearly all conventional memory, runs the child through the DOS
// loader, grows the block back and restores the image.
//
// The kernel's resident data lies in the address space below SwapStart (swap_unit_segment), so
// nothing the kernel needs while the child runs is part of the image.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/dos.h"
#include "platform/pc/machine.h"
#include "platform/pc/memory_layout.h"

constexpr uint32_t SwapStart = linear_address(swap_start_segment, 0);
constexpr uint32_t ems_piece_bytes = 16384;
constexpr uint32_t file_piece_bytes = 32768;
constexpr uint8_t swap_file_attributes = 0x06;  // hidden and system
constexpr size_t swap_file_digit_index = 6;     // the 7th character of SwapFileName

// Exit codes when a swap cannot be undone.
constexpr uint8_t exit_grow_failed = 255;
constexpr uint8_t exit_file_read_back_failed = 254;
constexpr uint8_t exit_ems_map_back_failed = 253;

struct SwapState {
  bool UseEms = false;
  int32_t SwapSize = 0;
  bool EmsInUse = false;
  bool DiskInUse = false;
  uint16_t EmsHandle = 0;
  uint16_t EmsFrame = 0;
  uint16_t SwapHandle = 0;
  std::string SwapPath;       // what ChooseSwapPath gave last, at most 16 characters
  std::string prepared_path;  // the path PrepareSwap keeps for DOS calls, at most 80 with NUL
  std::string SwapFileName = "qvswap1.$$$";
  void (*saved_exit_proc)() = nullptr;  // the exit handler SwapExitHook puts back
};
extern SwapState swap;
void reset_swap();

// The kernel's resident data: offsets in segment swap_unit_segment.
namespace resident {
constexpr uint16_t SwapMedium = 0x000;  // byte: 0 swap file, 1 EMS
constexpr uint16_t swap_size = 0x002;   // dword
constexpr uint16_t ems_handle = 0x006;
constexpr uint16_t ems_frame = 0x008;
constexpr uint16_t swap_handle = 0x00A;
constexpr uint16_t psp = 0x00C;
constexpr uint16_t result = 0x00E;
constexpr uint16_t remaining = 0x010;  // dword
constexpr uint16_t caller_sp = 0x014;  // word, then the stack segment at 0x016
constexpr uint16_t caller_ss = 0x016;
constexpr uint16_t program_ptr = 0x018;       // far pointer to the program path
constexpr uint16_t arguments_ptr = 0x01C;     // far pointer to the argument text
constexpr uint16_t block_paragraphs = 0x020;  // size of the block before shrinking
constexpr uint16_t stack_sp = 0x022;          // the stack in use while the kernel runs
constexpr uint16_t stack_ss = 0x024;
constexpr uint16_t command_tail = 0x030;   // 128: count, at most 126 characters, 0Dh
constexpr uint16_t program_path = 0x0B0;   // 64: at most 63 characters and NUL
constexpr uint16_t fcb1 = 0x0F0;           // 16
constexpr uint16_t fcb2 = 0x100;           // 16
constexpr uint16_t param_block = 0x110;    // 14: environment, tail, FCB 1, FCB 2
constexpr uint16_t private_stack = 0x120;  // 128 bytes; the stack pointer starts at its top
constexpr uint16_t private_stack_top = 0x1A0;
constexpr uint16_t ems_device_name = 0x1A0;  // "EMMXXXX0" and NUL
constexpr uint16_t dos_name = 0x1B0;         // 81: a NUL-terminated name for the unit's DOS calls
constexpr uint16_t end = 0x210;
}  // namespace resident
static_assert(linear_address(swap_unit_segment, resident::end) <= SwapStart,
              "the resident data must lie below SwapStart");
static_assert(resident::program_path - resident::command_tail == 1 + command_tail_max_chars + 1,
              "the command tail buffer holds the count, the longest tail and the carriage return");
static_assert(resident::fcb1 - resident::program_path == loader_path_max_chars + 1,
              "the program path buffer holds the longest path and its NUL");

// The unit's initialisation: the resident data and SwapExitHook in front of the exit handler.
void init_swap_unit();

void ChooseSwapPath();
bool PrepareSwap(uint32_t heap_top, std::string_view path);
uint16_t SwapAndRun(uint32_t program, uint32_t arguments);
void ReleaseSwap();
void SwapExitHook();

// Service helpers, one service call each.
bool EmsPresent();
uint16_t EmsPageFrame();
uint16_t EmsAllocate(uint16_t pages);
void EmsRelease(uint16_t handle);
char CurrentDriveLetter();
int32_t DiskFreeBytes(uint8_t drive);
bool CreateSwapFile();
void DeleteSwapFile();
bool IsFixedDisk();
bool IsStaleSwapFile(uint32_t packed_date_time);
