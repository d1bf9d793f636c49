// The program's DOS memory block in the address space (arena header, PSP, heap), heap blocks,
// the program's parameters and its end.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "docview_release.h"
#include "platform/pc/dos.h"
#include "platform/pc/dos_host.h"
#include "platform/pc/host_io.h"
#include "platform/pc/machine.h"
#include "platform/pc/memory_layout.h"

// Lays out a DOS program's memory inside the emulated address space and manages the heap in it.
// init_dos must run first: it resets the shared `dos` state, writes the arena header and PSP, and
// sets the heap bounds that AllocBlock works within. Block bookkeeping stays in `dos.blocks`,
// outside the emulated memory, ordered by address. EndProgram runs the exit handlers before
// stopping the machine.
DosState dos;
DosTesting dos_testing;

// Parts of the DOS side kept in other files, called by init_dos.
void init_dos_services();

namespace {

constexpr uint8_t heap_overflow_exit = 203;

void write_arena_header() {
  const uint32_t mcb = linear_address(arena_header_segment, 0);
  poke_byte(mcb, 'Z');
  poke_word(mcb + 1, psp_segment);
  // The size is in 16-byte paragraphs, as a difference of segments gives it.
  poke_word(mcb + 3, uint16_t(memory_top_segment - psp_segment));
}

void write_psp(const std::vector<std::string>& parameters) {
  const uint32_t psp = linear_address(psp_segment, 0);
  poke_byte(psp, 0xCD);
  poke_byte(psp + 1, 0x20);
  poke_word(psp + 2, memory_top_segment);
  poke_word(psp + 0x2C, environment_segment);
  std::string tail;
  for (const std::string& p : parameters) tail += " " + p;
  // With 126 characters the closing carriage return lands at offset 0xFF, the last byte of the
  // 256-byte PSP.
  if (tail.size() > 126) tail.resize(126);
  poke_byte(psp + 0x80, uint8_t(tail.size()));
  for (size_t i = 0; i < tail.size(); ++i) poke_byte(psp + 0x81 + uint32_t(i), uint8_t(tail[i]));
  poke_byte(psp + 0x81 + uint32_t(tail.size()), 0x0D);
}

}  // namespace

void init_dos(const std::vector<std::string>& parameters) {
  close_dos_handles();
  // Wipes the parameters, blocks and heap bounds, so everything below must come after it.
  dos = DosState{};
  dos_testing = DosTesting{};
  dos.parameters = parameters;
  write_arena_header();
  write_psp(parameters);
  dos.heap_org = linear_address(heap_segment, 0);
  dos.heap_end = linear_address(memory_top_segment, 0);
  init_dos_services();
}

uint32_t AllocBlock(uint32_t size) {
  // Blocks are kept in multiples of 8 bytes, first fit from the bottom of the heap.
  const uint32_t need = std::max<uint32_t>(8, (size + 7) & ~7u);
  uint32_t at = dos.heap_org;
  auto it = dos.blocks.begin();
  for (; it != dos.blocks.end(); ++it) {
    if (it->start - at >= need) break;
    at = it->start + it->size;
  }
  if (at + need > dos.heap_end) {
    std::fputs("docview: out of memory\n", stderr);
    EndProgram(heap_overflow_exit);
  }
  // Inserting before the block that ended the search keeps the list sorted, which the gap search
  // and heap_top_linear rely on.
  dos.blocks.insert(it, DosState::Block{at, need});
  return far_pointer(uint16_t(at >> 4), uint16_t(at & 0xF));
}

void FreeBlock(uint32_t block, uint32_t /*size*/) {
  // Compared as linear addresses, so the segment and offset may be split differently; an unknown
  // address changes nothing.
  const uint32_t at = far_to_linear(block);
  auto it = std::find_if(dos.blocks.begin(), dos.blocks.end(),
                         [at](const DosState::Block& b) { return b.start == at; });
  if (it != dos.blocks.end()) dos.blocks.erase(it);
}

uint32_t heap_top_linear() {
  return dos.blocks.empty() ? dos.heap_org : dos.blocks.back().start + dos.blocks.back().size;
}

int param_count() { return int(dos.parameters.size()); }
std::string param_str(int n) {
  if (n < 1 || n > param_count()) return "";
  return dos.parameters[size_t(n - 1)];
}

std::string program_data_dir() {
  if (!dos.program_data_dir) dos.program_data_dir = installation_data_dir();
  return *dos.program_data_dir;
}

std::string installation_data_dir() {
  const std::string dir = program_directory();
  if (dir.empty()) return "";
  return lexically_absolute(dir + data_dir_from_bin);
}

void EndProgram(uint8_t code) {
  while (dos.exit_proc) {
    void (*handler)() = dos.exit_proc;
    // Cleared before the call, so a handler can install the next one, and one that calls
    // EndProgram is not entered again.
    dos.exit_proc = nullptr;
    handler();
  }
  end_machine(code);
}
