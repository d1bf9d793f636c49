// The PC keyboard as the BIOS reports its keys: the scan code of each key that types an ASCII
// character (its place on the US keyboard, as the BIOS numbers them), and the codes of the
// cursor, editing and function keys, plain and with Shift, Ctrl and Alt. Every host that turns
// its own key events into BIOS keystrokes reads them here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The BIOS scan codes that the program and its hosts name, by key: for an extended key (ASCII
// 0) the code is the key's meaning; for the others, the code of the key's place.
namespace pc_scan {
constexpr uint8_t esc = 0x01, backspace = 0x0E, tab = 0x0F, enter = 0x1C, alt_c = 0x2E;
constexpr uint8_t shift_tab = tab, ctrl_tab = 0x94, alt_tab = 0xA5;  // Shift-Tab: the extended 0Fh
constexpr uint8_t home = 0x47, up = 0x48, pgup = 0x49, left = 0x4B, right = 0x4D, end = 0x4F, down = 0x50,
                  pgdn = 0x51, ins = 0x52, del = 0x53;
constexpr uint8_t ctrl_up = 0x8D, ctrl_down = 0x91, ctrl_left = 0x73, ctrl_right = 0x74, ctrl_home = 0x77,
                  ctrl_end = 0x75, ctrl_pgup = 0x84, ctrl_pgdn = 0x76, ctrl_ins = 0x92, ctrl_del = 0x93;
constexpr uint8_t alt_up = 0x98, alt_down = 0xA0, alt_left = 0x9B, alt_right = 0x9D, alt_home = 0x97,
                  alt_end = 0x9F, alt_pgup = 0x99, alt_pgdn = 0xA1, alt_ins = 0xA2, alt_del = 0xA3;
// The function keys F1..F12, plain and with Shift, Ctrl and Alt: F1..F10 run on from F1's
// code, F11 and F12 (the enhanced keyboard's) lie apart.
constexpr uint8_t f(int n) { return uint8_t(n <= 10 ? 0x3B + n - 1 : 0x85 + n - 11); }
constexpr uint8_t shift_f(int n) { return uint8_t(n <= 10 ? 0x54 + n - 1 : 0x87 + n - 11); }
constexpr uint8_t ctrl_f(int n) { return uint8_t(n <= 10 ? 0x5E + n - 1 : 0x89 + n - 11); }
constexpr uint8_t alt_f(int n) { return uint8_t(n <= 10 ? 0x68 + n - 1 : 0x8B + n - 11); }
constexpr uint8_t f1 = f(1), f10 = f(10), f11 = f(11), f12 = f(12), shift_f1 = shift_f(1),
                  ctrl_f1 = ctrl_f(1), alt_f1 = alt_f(1);
// Alt with the digit row's keys 1..9, 0, - and = has codes of its own, from this one on.
constexpr uint8_t alt_1 = 0x78;
// The keypad's own keys (its digits are the cursor keys' places, 5 the one between), the
// 102-key keyboard's extra key beside the left Shift, and the code that the enhanced
// keyboard's keypad Enter and "/" report in place of a scan code.
constexpr uint8_t keypad_star = 0x37, keypad_minus = 0x4A, keypad_5 = 0x4C, keypad_plus = 0x4E,
                  key_102 = 0x56, enhanced_keypad = 0xE0;
}  // namespace pc_scan

namespace pc_key {
// The keys of pc_named_codes, in its order.
enum : uint8_t { up, down, left, right, home, end, pgup, pgdn, ins, del, f1 };
constexpr int named_count = f1 + 12;
}  // namespace pc_key

struct PcExtendedCodes {
  uint8_t plain, shift, ctrl, alt;
};
namespace pc_keyboard_codes {
constexpr std::array<PcExtendedCodes, pc_key::named_count> make_named_codes() {
  using namespace pc_scan;
  std::array<PcExtendedCodes, pc_key::named_count> t = {{
      {up, up, ctrl_up, alt_up},
      {down, down, ctrl_down, alt_down},
      {left, left, ctrl_left, alt_left},
      {right, right, ctrl_right, alt_right},
      {home, home, ctrl_home, alt_home},
      {end, end, ctrl_end, alt_end},
      {pgup, pgup, ctrl_pgup, alt_pgup},
      {pgdn, pgdn, ctrl_pgdn, alt_pgdn},
      {ins, ins, ctrl_ins, alt_ins},
      {del, del, ctrl_del, alt_del},
  }};
  for (int n = 1; n <= 12; ++n) t[size_t(pc_key::f1 + n - 1)] = {f(n), shift_f(n), ctrl_f(n), alt_f(n)};
  return t;
}
}  // namespace pc_keyboard_codes
// The codes of the cursor, editing and function keys, plain and with Shift, Ctrl and Alt.
constexpr std::array<PcExtendedCodes, pc_key::named_count> pc_named_codes =
    pc_keyboard_codes::make_named_codes();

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
