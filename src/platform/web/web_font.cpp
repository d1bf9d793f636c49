// Reading a PSF font: the header of either version, the glyph bitmaps, and the Unicode table
// (PSF1: 16-bit code points, FFFEh starts a sequence, FFFFh ends a glyph; PSF2: UTF-8, FEh
// starts a sequence, FFh ends a glyph). Sequences (a glyph that stands for several code points
// together) are skipped: code page 437 has none.
#include "platform/web/web_font.h"

#include <vector>

#include "charset/cp437.h"

namespace {

constexpr uint8_t psf1_magic[2] = {0x36, 0x04};
constexpr uint8_t psf2_magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint8_t psf1_mode_512 = 0x01, psf1_mode_has_table = 0x02, psf1_mode_has_sequences = 0x04;
constexpr uint32_t psf2_has_table = 0x01;

uint32_t word32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct Layout {
  size_t glyphs_at = 0, glyph_count = 0, glyph_bytes = 0, table_at = 0;
  int height = 0, width = 0;
  bool has_table = false, utf8_table = false;
};

bool read_layout(const uint8_t* d, size_t size, Layout& l) {
  if (size >= 4 && d[0] == psf1_magic[0] && d[1] == psf1_magic[1]) {
    l.glyphs_at = 4;
    l.glyph_count = (d[2] & psf1_mode_512) ? 512 : 256;
    l.glyph_bytes = d[3];
    l.height = d[3];
    l.width = 8;
    l.has_table = (d[2] & (psf1_mode_has_table | psf1_mode_has_sequences)) != 0;
  } else if (size >= 32 && d[0] == psf2_magic[0] && d[1] == psf2_magic[1] && d[2] == psf2_magic[2] &&
             d[3] == psf2_magic[3]) {
    l.glyphs_at = word32(d + 8);
    l.has_table = (word32(d + 12) & psf2_has_table) != 0;
    l.glyph_count = word32(d + 16);
    l.glyph_bytes = word32(d + 20);
    l.height = int(word32(d + 24));
    l.width = int(word32(d + 28));
    l.utf8_table = true;
  } else {
    return false;
  }
  if (l.width != web_glyph_width || l.height < 1 || l.height > web_glyph_max_height ||
      l.glyph_bytes != size_t(l.height) || l.glyph_count == 0 || l.glyph_count > 65536)
    return false;
  l.table_at = l.glyphs_at + l.glyph_count * l.glyph_bytes;
  return l.table_at <= size;
}

// For each code point below 10000h that the table names, the first glyph that stands for it.
std::vector<int32_t> glyph_of_code_points(const uint8_t* d, size_t size, const Layout& l) {
  std::vector<int32_t> glyph(0x10000, -1);
  size_t at = l.table_at;
  for (size_t g = 0; g < l.glyph_count && at < size; ++g) {
    bool in_sequence = false;
    while (at < size) {
      char32_t cp = 0;
      if (l.utf8_table) {
        const uint8_t b = d[at];
        if (b == 0xFF) {
          ++at;
          break;
        }
        if (b == 0xFE) {
          ++at;
          in_sequence = true;
          continue;
        }
        size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        if (at + n > size) return glyph;
        for (size_t i = 1; i < n; ++i) cp = (cp << 6) | (d[at + i] & 0x3F);
        at += n;
      } else {
        if (at + 2 > size) return glyph;
        const uint16_t u = uint16_t(d[at] | d[at + 1] << 8);
        at += 2;
        if (u == 0xFFFF) break;
        if (u == 0xFFFE) {
          in_sequence = true;
          continue;
        }
        cp = u;
      }
      if (!in_sequence && cp < 0x10000 && glyph[cp] < 0) glyph[cp] = int32_t(g);
    }
  }
  return glyph;
}

}  // namespace

bool font_from_psf(const uint8_t* data, size_t size, WebFont& font) {
  Layout l;
  if (!read_layout(data, size, l)) return false;
  font = WebFont{};
  font.height = l.height;
  std::vector<int32_t> by_code_point;
  if (l.has_table) by_code_point = glyph_of_code_points(data, size, l);
  for (int b = 0; b < 256; ++b) {
    int32_t g = b;
    if (l.has_table) {
      const char32_t cp = cp437_to_unicode(uint8_t(b));
      g = cp < 0x10000 ? by_code_point[cp] : -1;
      // 00h and FFh show as blanks whatever the font holds for them.
      if (b == 0x00 || b == 0xFF) continue;
    }
    if (g < 0 || size_t(g) >= l.glyph_count) {
      ++font.missing;
      continue;
    }
    const uint8_t* rows = data + l.glyphs_at + size_t(g) * l.glyph_bytes;
    for (int r = 0; r < l.height; ++r) font.rows[size_t(b * web_glyph_max_height + r)] = rows[r];
  }
  return true;
}
