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
  std::string SearchText;  // at most 80
  std::string SearchKey;   // UpperCase (SearchText)
  bool SearchGlobal = true;
  bool EnterRepeats = false;
  uint16_t LastMatch = 0;
  uint16_t MatchRow = 1;
  bool repeat = false;     // the repeat flag of the running FindText
  int shown_percent = -1;  // the progress figure on the bottom row, -1 for none yet

  // Working storage of the search (scan.h): the examined line's plain text upper-cased; what
  // each byte of an ordinary or a literal line adds to it (in 8-byte slots, so that every byte
  // is one fixed-size copy) and how many characters that is, which depends only on the
  // document's Compressed setting; the key's failure links; the transitions of the matcher that reads the
  // text's bytes straight from DocText, built as they are first needed; and the class of every byte value for
  // the probe: the piece of the key (one character, or two in a row) that the text is least likely to hold,
  // which a line must hold to hold the key.
  std::array<char, search_line_room> line_upper{};
  std::array<std::array<char, 8>, 256> adds_ordinary{}, adds_literal{};
  std::array<uint8_t, 256> length_ordinary{}, length_literal{};
  int tables_for_compressed = -1;  // the Compressed setting the byte tables were built for
  std::array<uint16_t, 256> chars_adding{}, chars_ending{}, chars_starting{};  // byte values per character
  uint16_t bytes_adding_nothing = 0;
  std::string scan_key;
  std::array<uint8_t, 80> key_links{};
  std::vector<uint16_t> transitions;
  std::array<uint8_t, 256> byte_class{};  // the byte_* bits below
  bool probe_is_pair = false;
};
constexpr uint8_t byte_adds_probe = 1;     // the byte's characters hold the probe
constexpr uint8_t byte_run_marker = 2;     // may begin a run line
constexpr uint8_t byte_adds_nothing = 4;   // a colour switch, with a two-character probe
constexpr uint8_t byte_ends_probe = 8;     // its last character is the probe's first
constexpr uint8_t byte_starts_probe = 16;  // its first character is the probe's second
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
