// Swap tests: an image of known bytes between SwapStart and a chosen heap top, the launcher's
// strings inside it, and a reader for the swap file.
#pragma once

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "launch_fixture.h"
#include "platform/pc/child.h"
#include "platform/pc/ems.h"

class SwapTest : public LaunchTest {
 protected:
  // The image: SwapStart up to heap_top, filled with bytes that differ from page to page;
  // bytes above it are a sentinel that nothing may touch.
  uint32_t fill_image(uint32_t size) {
    uint32_t x = 12345;
    for (uint32_t i = 0; i < size; ++i) {
      x = x * 1103515245u + 12345u;
      poke_byte(SwapStart + i, uint8_t(x >> 16));
    }
    for (uint32_t i = 0; i < 64; ++i) poke_byte(SwapStart + size + i, 0xA5);
    image.assign(memory_at(SwapStart), memory_at(SwapStart) + size);
    return far_pointer(uint16_t((SwapStart + size) >> 4), uint16_t((SwapStart + size) & 15));
  }
  bool image_intact() const { return std::equal(image.begin(), image.end(), memory_at(SwapStart)); }
  // The 64 bytes above the image: the sentinel while nothing ran, what the child left there
  // after a run; the restore must not reach them.
  bool above_image_is(uint8_t value) const {
    for (uint32_t i = 0; i < 64; ++i)
      if (peek_byte(SwapStart + uint32_t(image.size()) + i) != value) return false;
    return true;
  }
  bool sentinel_intact() const { return above_image_is(0xA5); }

  // The launcher's strings as the kernel reads them: length-prefixed, inside the image.
  void program_strings(const std::string& program, const std::string& arguments, uint32_t& program_ptr,
                       uint32_t& arguments_ptr) {
    const uint32_t at = SwapStart + 0x100;
    poke_byte(at, uint8_t(program.size()));
    for (size_t i = 0; i < program.size(); ++i) poke_byte(at + 1 + uint32_t(i), uint8_t(program[i]));
    poke_byte(at + 256, uint8_t(arguments.size()));
    for (size_t i = 0; i < arguments.size(); ++i) poke_byte(at + 257 + uint32_t(i), uint8_t(arguments[i]));
    std::copy(memory_at(at), memory_at(at + 512), image.begin() + 0x100);
    program_ptr = far_pointer(swap_start_segment, 0x100);
    arguments_ptr = far_pointer(swap_start_segment, 0x200);
  }

  uint16_t block_paragraphs() const { return peek_word(linear_address(arena_header_segment, 3)); }

  std::vector<uint8_t> file_bytes(const std::string& host) const {
    std::ifstream in(host, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::vector<uint8_t> image;
};
