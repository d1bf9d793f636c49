// Questions and messages on the bottom row, the one-letter choice prompts, and the
// information screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct PromptState {
  uint8_t LastExitKey = 0;   // 27: the reader cancelled
  int bottom_row_users = 0;  // questions, messages, fields and banners on the bottom row now
};
extern PromptState prompts;
void reset_prompts();

// While one stands, the bottom row holds a question, message, field or banner over the page:
// a resize then lays the page and the top row out for the new height at once and moves the
// bottom row, with what was typed and the cursor, to the new bottom row. Elsewhere (the key
// loop and the menu, which lay themselves out; pop-up windows; other screens) a resize waits
// for the command to end.
struct BottomRowInUse {
  BottomRowInUse() { ++prompts.bottom_row_users; }
  ~BottomRowInUse() { --prompts.bottom_row_users; }
  BottomRowInUse(const BottomRowInUse&) = delete;
  BottomRowInUse& operator=(const BottomRowInUse&) = delete;
};
// The machine's on_resized hook, installed by InitInput.
void follow_resize_on_bottom_row();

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
uint8_t choose_letter(std::string_view question, std::string_view accepted, bool esc_allowed,
                      bool normal_attr_after);
