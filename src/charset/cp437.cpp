// The conversions between code page 437, Unicode and UTF-8, and the look-alikes.
#include "charset/cp437.h"

#include <algorithm>
#include <array>

#include "charset/utf8.h"

namespace {

// Characters that code page 437 has no glyph of its own for, but whose shape a glyph of the
// code page is drawn as in the PC's font.
struct UnicodeToByte {
  char32_t code_point;
  uint8_t byte;
};
constexpr UnicodeToByte look_alikes[] = {
    {0x03B2, 0xE1},  // Greek beta: the sharp s serves as beta
    {0x03BC, 0xE6},  // Greek mu: the micro sign
    {0x2126, 0xEA},  // ohm sign: the omega
    {0x2205, 0xED},  // empty set: the phi
    {0x2208, 0xEE},  // element of: the epsilon
    {0x2211, 0xE4},  // n-ary sum: the sigma
};

constexpr size_t reverse_size = 256 + std::size(look_alikes);

// Every Unicode form with its byte, sorted by code point for a binary search. The control-range
// bytes 01h..1Fh are reached through their glyphs, which is how the table holds them.
constexpr std::array<UnicodeToByte, reverse_size> reverse_table = [] {
  std::array<UnicodeToByte, reverse_size> table{};
  size_t n = 0;
  for (int b = 0; b < 256; ++b) table[n++] = {cp437_unicode[size_t(b)], uint8_t(b)};
  for (const UnicodeToByte& extra : look_alikes) table[n++] = extra;
  std::sort(table.begin(), table.end(),
            [](const UnicodeToByte& x, const UnicodeToByte& y) { return x.code_point < y.code_point; });
  return table;
}();

constexpr bool forms_are_distinct() {
  for (size_t i = 1; i < reverse_table.size(); ++i)
    if (reverse_table[i - 1].code_point == reverse_table[i].code_point) return false;
  return true;
}
static_assert(forms_are_distinct(), "every Unicode form stands for one byte");

}  // namespace

char32_t cp437_screen_glyph(uint8_t byte) {
  if (byte == 0x00 || byte == 0xFF) return U' ';
  return cp437_unicode[byte];
}

char32_t cp437_cell_glyph(uint8_t byte, bool utf8) {
  return utf8 ? cp437_screen_glyph(byte) : char32_t(uint8_t(cp437_ascii_glyph(byte)));
}

int cp437_from_unicode(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return int(code_point);
  const auto it = std::lower_bound(reverse_table.begin(), reverse_table.end(), code_point,
                                   [](const UnicodeToByte& e, char32_t c) { return e.code_point < c; });
  if (it == reverse_table.end() || it->code_point != code_point) return -1;
  return it->byte;
}

int unicode_to_cp437(char32_t code_point) {
  if (code_point < 0x80) return int(code_point);
  const int b = cp437_from_unicode(code_point);
  return b >= 0x80 ? b : -1;
}

std::string cp437_text_to_utf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const uint8_t b = uint8_t(ch);
    if (b < 0x80)
      out += ch;
    else
      append_utf8(out, cp437_unicode[b]);
  }
  return out;
}

char cp437_ascii_glyph(uint8_t byte) {
  if (byte >= 0x20 && byte < 0x7F) return char(byte);
  if (byte >= 0x80 && byte <= 0x9A) return "CueaaaaceeeiiiAAEaAooouuyOU"[byte - 0x80];
  if (byte >= 0xA0 && byte <= 0xA5) return "aiounN"[byte - 0xA0];
  const char32_t u = cp437_to_unicode(byte);
  switch (u) {
    case 0x0000:
    case 0x00A0: return ' ';
    case 0x2500:
    case 0x2550: return '-';
    case 0x2502:
    case 0x2551: return '|';
    case 0x2191:
    case 0x25B2: return '^';
    case 0x2193:
    case 0x25BC: return 'v';
    case 0x2192:
    case 0x25BA: return '>';
    case 0x2190:
    case 0x25C4: return '<';
    case 0x2022:
    case 0x2219:
    case 0x00B7: return '.';
    default: break;
  }
  if (u >= 0x2500 && u <= 0x257F) return '+';                   // corners and junctions
  if ((u >= 0x2580 && u <= 0x259F) || u == 0x25A0) return '#';  // blocks and shades
  return '?';
}
