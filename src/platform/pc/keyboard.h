// The PC keyboard as the BIOS reports its keys: the scan code of each key that types an ASCII
// character (its place on the US keyboard, as the BIOS numbers them), and the codes of the
// cursor, editing and function keys, plain and with Shift, Ctrl and Alt. Every host that turns
// its own key events into BIOS keystrokes reads them here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc_key {
// The keys of pc_named_codes, in its order.
enum : uint8_t { up, down, left, right, home, end, pgup, pgdn, ins, del, f1 };
constexpr int named_count = f1 + 12;
}  // namespace pc_key

struct PcExtendedCodes {
  uint8_t plain, shift, ctrl, alt;
};
constexpr std::array<PcExtendedCodes, pc_key::named_count> pc_named_codes = {{
    {0x48, 0x48, 0x8D, 0x98},  // Up
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x49, 0x49, 0x84, 0x99},  // PgUp
    {0x51, 0x51, 0x76, 0xA1},  // PgDn
    {0x52, 0x52, 0x92, 0xA2},  // Ins
    {0x53, 0x53, 0x93, 0xA3},  // Del
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A}, {0x3E, 0x57, 0x61, 0x6B},
    {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D}, {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F},
    {0x43, 0x5C, 0x66, 0x70}, {0x44, 0x5D, 0x67, 0x71},  // F1..F10
    {0x85, 0x87, 0x89, 0x8B},                            // F11
    {0x86, 0x88, 0x8A, 0x8C},                            // F12
}};

namespace pc_keyboard_rows {
// Rows of characters that share their scan codes position by position.
struct ScanRow {
  const char* chars;
  uint8_t first_scan;
};
constexpr ScanRow scan_rows[] = {
    {"1234567890-=", 0x02}, {"!@#$%^&*()_+", 0x02}, {"qwertyuiop[]", 0x10},
    {"QWERTYUIOP{}", 0x10}, {"asdfghjkl;'`", 0x1E}, {"ASDFGHJKL:\"~", 0x1E},
    {"\\zxcvbnm,./", 0x2B}, {"|ZXCVBNM<>?", 0x2B},  {" ", 0x39},
};
constexpr std::array<uint8_t, 128> make_ascii_scans() {
  std::array<uint8_t, 128> t{};
  for (const ScanRow& row : scan_rows)
    for (int i = 0; row.chars[i] != 0; ++i) t[size_t(uint8_t(row.chars[i]))] = uint8_t(row.first_scan + i);
  return t;
}
}  // namespace pc_keyboard_rows

// The scan code of each printable ASCII character's key; 0 for the rest.
constexpr std::array<uint8_t, 128> pc_ascii_scans = pc_keyboard_rows::make_ascii_scans();
