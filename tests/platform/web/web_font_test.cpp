// The page's font: glyphs picked by the font file's Unicode table, in either PSF version, and
// the PC font that the page carries covering the whole code page.
#include "platform/web/web_font.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

constexpr int height = 4;

// A PSF2 font of 4-row glyphs: glyph g's rows all hold g + 1, and the table names one code
// point for each glyph.
std::vector<uint8_t> psf2_font(const std::vector<std::string>& utf8_per_glyph) {
  std::vector<uint8_t> f = {0x72, 0xB5, 0x4A, 0x86};
  auto word = [&f](uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i)));
  };
  word(0);
  word(32);
  word(1);
  word(uint32_t(utf8_per_glyph.size()));
  word(height);
  word(height);
  word(8);
  for (size_t g = 0; g < utf8_per_glyph.size(); ++g)
    for (int r = 0; r < height; ++r) f.push_back(uint8_t(g + 1));
  for (const std::string& s : utf8_per_glyph) {
    f.insert(f.end(), s.begin(), s.end());
    f.push_back(0xFF);
  }
  return f;
}

uint8_t first_row(const WebFont& font, int byte) { return font.rows[size_t(byte * web_glyph_max_height)]; }

TEST(WebFont, GlyphsArePickedByTheUnicodeTableNotByTheirOrder) {
  // Glyph 0 is "B", glyph 1 the smiling face of 01h, glyph 2 "A" and the box corner of DAh;
  // a sequence (FEh ...) stands for nothing on its own.
  const std::vector<uint8_t> f = psf2_font({"B", "\xE2\x98\xBA", "A\xE2\x94\x8C",
                                            "\xFE"
                                            "C"});
  WebFont font;
  ASSERT_TRUE(font_from_psf(f.data(), f.size(), font));
  EXPECT_EQ(font.height, height);
  EXPECT_EQ(first_row(font, 'B'), 1);
  EXPECT_EQ(first_row(font, 0x01), 2);
  EXPECT_EQ(first_row(font, 'A'), 3);
  EXPECT_EQ(first_row(font, 0xDA), 3);
  EXPECT_EQ(first_row(font, 'C'), 0);    // only in a sequence: missing, shown blank
  EXPECT_EQ(font.missing, 256 - 2 - 4);  // all but 00h, FFh and the four found
}

TEST(WebFont, Psf1WithoutATableIsInCodePageOrder) {
  std::vector<uint8_t> f = {0x36, 0x04, 0x00, height};
  for (int g = 0; g < 256; ++g)
    for (int r = 0; r < height; ++r) f.push_back(uint8_t(g ^ 0x5A));
  WebFont font;
  ASSERT_TRUE(font_from_psf(f.data(), f.size(), font));
  EXPECT_EQ(first_row(font, 'A'), 'A' ^ 0x5A);
  EXPECT_EQ(first_row(font, 0xFE), 0xFE ^ 0x5A);
  EXPECT_EQ(font.missing, 0);
}

TEST(WebFont, WhatIsNotAFontTheyCanShowIsRefused) {
  std::vector<uint8_t> wide = psf2_font({"A"});
  wide[28] = 9;  // 9 dots wide
  std::vector<uint8_t> cut = psf2_font({"A", "B"});
  cut.resize(36);  // the second glyph cut off
  std::vector<uint8_t> text = {'<', 'h', 't', 'm', 'l', '>'};
  WebFont font;
  for (const auto* f : {&wide, &cut, &text}) EXPECT_FALSE(font_from_psf(f->data(), f->size(), font));
}

TEST(WebFont, ThePageFontHasEveryGlyphOfTheCodePage) {
  const char* path = "/usr/share/consolefonts/default8x16.psf.gz";
  gzFile in = gzopen(path, "rb");
  if (!in) GTEST_SKIP() << path << " is not installed";
  std::vector<uint8_t> data;
  uint8_t buffer[4096];
  int n;
  while ((n = gzread(in, buffer, sizeof buffer)) > 0) data.insert(data.end(), buffer, buffer + n);
  gzclose(in);
  WebFont font;
  ASSERT_TRUE(font_from_psf(data.data(), data.size(), font));
  EXPECT_EQ(font.height, 16);
  EXPECT_EQ(font.missing, 0);
  // A full block is all dots; a space has none.
  for (int r = 0; r < 16; ++r) {
    EXPECT_EQ(font.rows[size_t(0xDB * web_glyph_max_height + r)], 0xFF);
    EXPECT_EQ(font.rows[size_t(' ' * web_glyph_max_height + r)], 0x00);
  }
}

}  // namespace
