// Reading keys: GetKey (the one way the program waits for a key), the keys' codes, UpperCase,
// and the input state that the line editor and the prompts share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct InputState {
  bool ExtendedKey = false;  // the last key was extended; GetKey gave its scan code
  bool InsertMode = true;
  bool MonoDisplay = false;
  // Set by a caller that lays itself out anew when the display changes size: GetKey then also
  // returns, as the extended code 0 (which no key has), when machine.resized becomes set.
  bool wake_on_resize = false;
};
constexpr uint8_t resize_wake_code = 0;
inline bool woke_for_resize(uint8_t key, bool extended) { return extended && key == resize_wake_code; }
extern InputState input;
void reset_input();

constexpr uint8_t key_enter = 13;
constexpr uint8_t key_esc = 27;
constexpr uint8_t key_backspace = 8;
constexpr uint8_t key_tab = 9;

uint8_t GetKey();
std::string UpperCase(std::string_view text);
constexpr uint8_t upper_key(uint8_t k) { return (k >= 'a' && k <= 'z') ? uint8_t(k - 32) : k; }
void InitInput();
