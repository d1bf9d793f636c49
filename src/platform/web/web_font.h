// The page's character set: the 256 glyphs of code page 437 taken from a PC screen font file
// (PSF, version 1 or 2, as console fonts come) by the Unicode table the file carries, so that
// each byte shows its own PC glyph whatever order the file keeps its glyphs in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int web_glyph_width = 8;
constexpr int web_glyph_max_height = 32;

struct WebFont {
  int height = 0;  // rows of each glyph, 1..web_glyph_max_height
  // Glyph of byte b, row r: rows[b * web_glyph_max_height + r], bit 7 the leftmost dot.
  std::array<uint8_t, 256 * web_glyph_max_height> rows{};
  int missing = 0;  // bytes whose glyph the file lacks; they show blank
};

// False when the data is not a PSF font 8 dots wide with rows the page can show. A font
// without a Unicode table is taken to be in code page order.
bool font_from_psf(const uint8_t* data, size_t size, WebFont& font);
