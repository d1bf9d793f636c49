// How attribute bytes and code page 437 bytes look on a terminal: colour terminals with 16 and
// 8 colours, blink or bright backgrounds, the monochrome adapter's styles, the glyph table, and
// the settings the terminal reads (ESCDELAY, DOCVIEW_ADAPTER, NO_COLOR).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/terminal/cp437.h"
#include "platform/terminal/style.h"
#include "platform/terminal/terminal.h"

namespace {

struct StyleCase {
  uint8_t attr;
  StyleContext context;
  CellStyle want;
};

CellStyle style(int fg, int bg, bool bold = false, bool blink = false, bool underline = false,
                bool reverse = false, bool invisible = false) {
  CellStyle s;
  s.fg = fg;
  s.bg = bg;
  s.bold = bold;
  s.blink = blink;
  s.underline = underline;
  s.reverse = reverse;
  s.invisible = invisible;
  return s;
}

constexpr StyleContext colour16{false, true, 16}, colour16_bright{false, false, 16}, colour8{false, false, 8},
    mono{true, true, 0}, mono_bright{true, false, 0}, no_colour{false, false, 0};

const StyleCase style_cases[] = {
    // Sixteen colours: PC order blue-green-red becomes the terminal's red-green-blue.
    {0x07, colour16, style(7, 0)},
    {0x1E, colour16, style(11, 4)},               // yellow on blue
    {0x4F, colour16, style(15, 1)},               // white on red
    {0x30, colour16, style(0, 6)},                // black on cyan
    {0x9E, colour16, style(11, 4, false, true)},  // bit 7 blinks
    {0x9E, colour16_bright, style(11, 12)},       // ... or is a bright background
    {0xF0, colour16_bright, style(0, 15)},
    // Eight colours: bold for a bright foreground, the background stays dim.
    {0x1E, colour8, style(3, 4, true)},
    {0xCE, colour8, style(3, 1, true)},
    {0x08, colour8, style(0, 0, true)},
    // The monochrome adapter.
    {0x07, mono, style(-1, -1)},
    {0x0F, mono, style(-1, -1, true)},
    {0x01, mono, style(-1, -1, false, false, true)},
    {0x09, mono, style(-1, -1, true, false, true)},
    {0x70, mono, style(-1, -1, false, false, false, true)},
    {0x78, mono, style(-1, -1, true, false, false, true)},
    {0x00, mono, style(-1, -1, false, false, false, false, true)},
    {0x08, mono, style(-1, -1, false, false, false, false, true)},
    {0x88, mono, style(-1, -1, false, false, false, false, true)},
    {0x87, mono, style(-1, -1, false, true)},
    {0x87, mono_bright, style(-1, -1)},
    // A colour adapter on a terminal without colours.
    {0x70, no_colour, style(-1, -1, false, false, false, true)},
    {0x0F, no_colour, style(-1, -1, true)},
    {0x77, no_colour, style(-1, -1, false, false, false, true, true)},
};

TEST(TerminalStyle, AttributesAsTerminalStyles) {
  for (const StyleCase& c : style_cases) {
    const CellStyle got = style_for_attribute(c.attr, c.context);
    EXPECT_TRUE(got == c.want) << "attribute " << std::hex << int(c.attr) << " mono "
                               << c.context.mono_display << " blink " << c.context.blink_enabled
                               << " colours " << std::dec << c.context.terminal_colours << ": fg " << got.fg
                               << " bg " << got.bg;
  }
}

TEST(TerminalStyle, PcColoursInTerminalOrder) {
  const int want[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(terminal_colour_of(c), want[c]) << c;
}

TEST(Cp437, GlyphsOfTheControlRangeAndTheUpperHalf) {
  const std::pair<uint8_t, char32_t> samples[] = {
      {0x01, U'☺'}, {0x03, U'♥'}, {0x0F, U'☼'}, {0x10, U'►'}, {0x18, U'↑'}, {0x1F, U'▼'},
      {0x41, U'A'}, {0x7F, U'⌂'}, {0x80, U'Ç'}, {0xAE, U'«'}, {0xAF, U'»'}, {0xB0, U'░'},
      {0xB3, U'│'}, {0xC4, U'─'}, {0xC9, U'╔'}, {0xDB, U'█'}, {0xE1, U'ß'}, {0xFE, U'■'},
  };
  for (const auto& [b, u] : samples) EXPECT_EQ(cp437_to_unicode(b), u) << int(b);
  EXPECT_EQ(cp437_screen_glyph(0x00), U' ');
  EXPECT_EQ(cp437_screen_glyph(0xFF), U' ');
  EXPECT_EQ(cp437_screen_glyph(0x01), U'☺');
}

TEST(Cp437, TypedCharactersFindTheirBytes) {
  for (int b = 0x80; b <= 0xFF; ++b) EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(uint8_t(b))), b) << b;
  EXPECT_EQ(unicode_to_cp437(U'a'), 'a');
  EXPECT_EQ(unicode_to_cp437(U'β'), 0xE1);
  EXPECT_EQ(unicode_to_cp437(U'€'), -1);
  std::string s;
  append_utf8(s, U'╔');
  EXPECT_EQ(s, "\xe2\x95\x94");
  EXPECT_EQ(cp437_text_to_utf8("a\x82"), "a\xc3\xa9");
}

TEST(Cp437, AsciiLookAlikesWhereUnicodeCannotBeShown) {
  EXPECT_EQ(cp437_ascii_glyph('x'), 'x');
  EXPECT_EQ(cp437_ascii_glyph(0xC4), '-');
  EXPECT_EQ(cp437_ascii_glyph(0xBA), '|');
  EXPECT_EQ(cp437_ascii_glyph(0xC9), '+');
  EXPECT_EQ(cp437_ascii_glyph(0xB1), '#');
  EXPECT_EQ(cp437_ascii_glyph(0x82), 'e');
  EXPECT_EQ(cp437_ascii_glyph(0x00), ' ');
  EXPECT_EQ(cp437_ascii_glyph(0xEC), '?');
}

TEST(TerminalSettings, EscDelay) {
  EXPECT_EQ(escape_delay_from(nullptr), default_escape_delay_ms);
  EXPECT_EQ(escape_delay_from(""), default_escape_delay_ms);
  EXPECT_EQ(escape_delay_from("100"), 100);
  EXPECT_EQ(escape_delay_from("0"), 0);
  EXPECT_EQ(escape_delay_from("fast"), default_escape_delay_ms);
  EXPECT_EQ(escape_delay_from("-5"), default_escape_delay_ms);
  EXPECT_EQ(escape_delay_from("99999999"), 10000);
}

TEST(TerminalSettings, AdapterFromTheEnvironment) {
  struct Case {
    const char* adapter;
    const char* no_color;
    bool ok;
    AdapterKind want;
  };
  const Case cases[] = {
      {nullptr, nullptr, true, AdapterKind::vga},
      {nullptr, "", true, AdapterKind::vga},
      {nullptr, "1", true, AdapterKind::vga_mono},
      {"ega", "1", true, AdapterKind::ega},  // an adapter named outright wins
      {"mda", nullptr, true, AdapterKind::mda},
      {"", "1", true, AdapterKind::vga_mono},
      {"hercules", nullptr, false, AdapterKind::vga},
  };
  for (const Case& c : cases) {
    if (c.adapter)
      setenv("DOCVIEW_ADAPTER", c.adapter, 1);
    else
      unsetenv("DOCVIEW_ADAPTER");
    if (c.no_color)
      setenv("NO_COLOR", c.no_color, 1);
    else
      unsetenv("NO_COLOR");
    AdapterKind got = AdapterKind::vga;
    std::string message;
    EXPECT_EQ(adapter_from_environment(got, message), c.ok) << (c.adapter ? c.adapter : "-");
    if (c.ok)
      EXPECT_EQ(got, c.want) << (c.adapter ? c.adapter : "-");
    else
      EXPECT_NE(message.find("DOCVIEW_ADAPTER"), std::string::npos);
  }
  unsetenv("DOCVIEW_ADAPTER");
  unsetenv("NO_COLOR");
}

}  // namespace
