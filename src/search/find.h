// Find and repeat: the text and scope questions, the search over the range, the placement of
// the found line and the marking of the match.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

  // Working storage of one search, filled afresh by every FindText (scan.h): the examined
  // line's plain text upper-cased; what each byte of an ordinary or a literal line adds to it
  // (in 8-byte slots, so that every byte is one fixed-size copy) and how many characters that
  // is; the key's failure links; the transitions of the matcher that reads the text's bytes
  // straight from DocText, built as they are first needed; and which bytes can add the probe,
  // the key's character that the fewest byte values add, or mark a run line.
  std::array<char, search_line_room> line_upper{};
  std::array<std::array<char, 8>, 256> adds_ordinary{}, adds_literal{};
  std::array<uint8_t, 256> length_ordinary{}, length_literal{};
  std::string scan_key;
  std::array<uint8_t, 80> key_links{};
  std::vector<uint16_t> transitions;
  std::array<uint8_t, 256> byte_class{};  // byte_adds_probe, byte_run_marker
};
constexpr uint8_t byte_adds_probe = 1;
constexpr uint8_t byte_run_marker = 2;
extern SearchState search;
void reset_search();

void FindText(bool repeat);
void ShowSearchFailure();
uint8_t TagLength(std::string_view line);

// The screen columns on which the page, as DrawLine draws it now, shows the plain-text
// characters first .. first + count - 1 (1-based positions in DecodeLine (line, false)):
// columns[i] is the column of character first + i, or 0 when that character is not on screen
// (hidden prefix, scrolled off either edge, a tilde, covered by a scroll marker).
void match_columns(int line, int first, int count, int* columns);
