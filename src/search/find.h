// Find and repeat: the text and scope questions, the search over the range, the placement of
// the found line and the marking of the match.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Room for a decoded line of 255 characters plus the widest single step (a tab or a letter
// group written as one 8-byte block past the end).
constexpr int search_line_room = 255 + 8;

struct SearchState {
  std::string SearchText;   // at most 80
  std::string SearchKey;    // UpperCase (SearchText)
  bool SearchGlobal = true;
  bool EnterRepeats = false;
  uint16_t LastMatch = 0;
  uint16_t MatchRow = 1;
  bool repeat = false;      // the repeat flag of the running FindText

  // Working storage of one search, filled afresh by every FindText: the examined line's plain
  // text upper-cased, and the letter groups upper-cased in 8-byte slots.
  std::array<char, search_line_room> line_upper{};
  std::array<std::array<char, 8>, 128> groups_upper{};
};
extern SearchState search;
void reset_search();

void FindText(bool repeat);
void ShowSearchFailure();
uint8_t TagLength(std::string_view line);

// Fills search.groups_upper from the WordTable; FindText does it at its start.
void prepare_search_groups();
// The plain text of a line (DecodeLine (line, false)), upper-cased a..z, into
// search.line_upper; returns its length. Line 0 and lines above LineCount are empty.
int decode_line_upper(int line);
// 1-based position of key in the first length bytes of text, 0 when absent or key is empty.
int find_key(const char* text, int length, std::string_view key);

// The screen columns on which the page, as DrawLine draws it now, shows the plain-text
// characters first .. first + count - 1 (1-based positions in DecodeLine (line, false)):
// columns[i] is the column of character first + i, or 0 when that character is not on screen
// (hidden prefix, scrolled off either edge, a tilde, covered by a scroll marker).
void match_columns(int line, int first, int count, int* columns);
