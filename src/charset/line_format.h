// The bytes of a stored document line, as the viewer reads them and docpack writes them: the
// line end, the first bytes that make a line a picture row or a literal line, tab, page break and
// the hidden tilde, the colour switches, the letter-group codes and the escapes of run fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr uint8_t carriage_return = 0x0D;  // ends every line
constexpr uint8_t run_marker = 0x00;       // first byte of a RunLine (groups of character, count)
constexpr uint8_t attr_run_marker = 0x1B;  // first byte of an AttrRunLine (attribute, character, count)
constexpr uint8_t literal_marker = 0x01;   // first byte of a LiteralLine: no letter-group codes
constexpr uint8_t tab_byte = 9;
constexpr size_t tab_width = 8;
constexpr uint8_t form_feed_byte = 12;  // a page break in print, a blank on screen
constexpr uint8_t tilde_byte = 0x7E;    // hidden on screen, a page break in print
constexpr size_t max_decoded_chars = 255;

// The colour switches of a text line: highlight k (1..3) on, and the return to normal that
// belongs to it (printing turns them into bold, italic and underline, on and off).
constexpr std::array<uint8_t, 4> highlight_on = {0, 6, 16, 3};
constexpr std::array<uint8_t, 4> highlight_off = {0, 5, 17, 4};

// The switches as a bit mask, so that the test of every byte of a line is one shift: each line
// drawn asks it of each of its bytes.
constexpr uint32_t control_set_mask = [] {
  uint32_t mask = 0;
  for (size_t k = 1; k < highlight_on.size(); ++k)
    mask |= uint32_t(1) << highlight_on[k] | uint32_t(1) << highlight_off[k];
  return mask;
}();
static_assert([] {
  for (size_t k = 1; k < highlight_on.size(); ++k)
    if (highlight_on[k] >= 32 || highlight_off[k] >= 32) return false;
  return true;
}());

constexpr bool in_control_set(uint8_t b) { return b < 32 && (control_set_mask >> b & 1) != 0; }

// In a compressed document every byte of this range stands for a letter group of the WordTable.
constexpr int word_code_first = 127;
constexpr int word_code_last = 254;
constexpr bool in_code_set(uint8_t b) { return b >= word_code_first && b <= word_code_last; }

// Run fields whose plain byte could be read as a line end or as the start of an escape are
// written as the escape 00 00 digit: value, digit. Any other digit reads as 0.
struct RunEscape {
  uint8_t value;
  uint8_t digit;
};
constexpr std::array<RunEscape, 6> run_escapes = {
    {{0, '0'}, {9, '1'}, {10, '2'}, {13, '3'}, {26, '4'}, {27, '5'}}};
