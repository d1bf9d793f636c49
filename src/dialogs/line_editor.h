// The one-line editor: EditLine edits a field in place on the console, PromptLine frames it
// with its prompt; ConsoleWriteAt and the field cursor, which both of them set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

void ConsoleWriteAt(int column, int row, std::string_view text);
void SetFieldCursor();
std::string EditLine(int column, int row, int width, const std::string& proposed, uint8_t& exit_key);
void PromptLine(int column, int row, int width, std::string_view prompt, std::string& answer,
                uint8_t& exit_key);
