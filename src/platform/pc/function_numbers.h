// The numbers of the DOS and expanded memory functions (AH of INT 21h and INT 67h) that the
// program calls and the PC serves, by name: both sides read them here.
#pragma once

#include <cstdint>

constexpr uint8_t dos_interrupt_number = 0x21, ems_interrupt_number = 0x67;

namespace dos_function {
constexpr uint8_t current_drive = 0x19, drive_data = 0x1B, parse_file_name = 0x29, disk_free_space = 0x36,
                  create_file = 0x3C, open_file = 0x3D, close_file = 0x3E, read_file = 0x3F,
                  write_file = 0x40, delete_file = 0x41, seek_file = 0x42, file_attributes = 0x43,
                  duplicate_handle = 0x45, resize_block = 0x4A, load_and_execute = 0x4B, end_program = 0x4C;
}  // namespace dos_function

namespace ems_function {
constexpr uint8_t status = 0x40, page_frame = 0x41, page_counts = 0x42, allocate_pages = 0x43,
                  map_page = 0x44, release_pages = 0x45, version = 0x46, save_map = 0x47, restore_map = 0x48,
                  handle_count = 0x4B;
}  // namespace ems_function
