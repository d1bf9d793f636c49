// Questions and messages on the bottom row, the one-letter choice prompts, and the
// information screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct PromptState {
  uint8_t LastExitKey = 0;  // 27: the reader cancelled
};
extern PromptState prompts;
void reset_prompts();

std::string AskString(std::string_view question, std::string_view proposed);
void AskYesNo(std::string_view question, bool& answer);
void PressAnyKey(std::string_view message);
void PanelColours(int& fore, int& back);
void ShowInfoScreen();

// A one-letter choice on the bottom row: the question ends with the proposed letter and a
// space; the cursor stands on that letter. Keys are upper-cased, extended keys and keys not in
// `accepted` ignored; Enter gives the proposed letter; Esc gives 27 when esc_allowed (the key is
// otherwise ignored). Ends with HideCursor, then UseNormalAttr when normal_attr_after, then
// DrawStatusRows.
uint8_t ChooseLetter(std::string_view question, std::string_view accepted, bool esc_allowed,
                     bool normal_attr_after);
