// Reading keys and the one-line editor: GetKey (the one way the program waits for a key),
// UpperCase, ConsoleWriteAt, the field cursor, EditLine and PromptLine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct InputState {
  bool ExtendedKey = false;   // the last key was extended; GetKey gave its scan code
  bool InsertMode = true;
  bool MonoDisplay = false;
};
extern InputState input;
void reset_input();

constexpr uint8_t key_enter = 13;
constexpr uint8_t key_esc = 27;
constexpr uint8_t key_backspace = 8;
constexpr uint8_t key_tab = 9;

uint8_t GetKey();
std::string UpperCase(std::string_view text);
inline uint8_t upper_key(uint8_t k) { return (k >= 'a' && k <= 'z') ? uint8_t(k - 32) : k; }
void ConsoleWriteAt(int column, int row, std::string_view text);
void SetFieldCursor();
void InitInput();
std::string EditLine(int column, int row, int width, const std::string& proposed, uint8_t& exit_key);
void PromptLine(int column, int row, int width, std::string_view prompt, std::string& answer, uint8_t& exit_key);
