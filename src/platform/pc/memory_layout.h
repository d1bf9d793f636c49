// Where the program's DOS memory block and its parts lie in the emulated address space.
//
//   0FFF:0  arena header of the program's block
//   1000:0  PSP
//   1010:0  swap unit: resident data and kernel (everything a child run must not disturb)
//   1100:0  SwapStart; program data: DocText, then DocInfo
//   2A00:0  heap (AllocBlock), growing up to the end of conventional memory
#pragma once

#include <cstdint>

constexpr uint16_t arena_header_segment = 0x0FFF;
constexpr uint16_t psp_segment = 0x1000;
constexpr uint16_t swap_unit_segment = 0x1010;
constexpr uint16_t swap_start_segment = 0x1100;
constexpr uint16_t doc_text_segment = 0x1100;  // 64,512 bytes = 0FC0h paragraphs
constexpr uint16_t doc_info_segment = 0x20C0;  // 36,960 bytes = 0906h paragraphs
constexpr uint16_t heap_segment = 0x2A00;
constexpr uint16_t memory_top_segment = 0xA000;   // end of conventional memory
constexpr uint16_t environment_segment = 0x0F00;  // the program's environment block
