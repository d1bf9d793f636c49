// Find and repeat: the text and scope questions, the search over the range, the placement of
// the found line and the marking of the match.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct SearchState {
  std::string SearchText;   // at most 80
  std::string SearchKey;    // UpperCase (SearchText)
  bool SearchGlobal = true;
  bool EnterRepeats = false;
  uint16_t LastMatch = 0;
  uint16_t MatchRow = 1;
  bool repeat = false;      // the repeat flag of the running FindText
};
extern SearchState search;
void reset_search();

void FindText(bool repeat);
void ShowSearchFailure();
uint8_t TagLength(std::string_view line);
