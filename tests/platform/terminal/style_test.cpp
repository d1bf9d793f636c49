// How attribute bytes and code page 437 bytes look on a terminal: colour terminals with 16 and
// 8 colours, blink or bright backgrounds, the monochrome adapter's styles, the glyph table, and
// the settings the terminal reads (ESCDELAY, DOCVIEW_ADAPTER, NO_COLOR).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "charset/cp437.h"
#include "charset/utf8.h"
#include "platform/terminal/style.h"
#include "platform/terminal/terminal.h"

namespace {

struct StyleCase {
  uint8_t attr;
  StyleContext context;
  CellStyle want;
};

// The flags are positional, in the order bold, blink, underline, reverse, invisible, so style(3,
// 4, true) is bold yellow on blue. Colours are in the terminal's numbering, and -1 stands for its
// default colour.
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

// The three values are the monochrome display, bit 7 as blinking, and the number of terminal
// colours; the palette is left at its default. With blinking off, bit 7 makes the background
// bright on a colour display.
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
    {0xCE, colour8, style(3, 5, true)},
    {0x08, colour8, style(7, 0)},  // dark grey on black: light grey
    {0x80, colour8, style(0, 4)},  // black on dark grey: on blue
    {0x90, colour8, style(0, 6)},  // black on light blue: on cyan
    {0x9B, colour8, style(0, 6)},  // light cyan on light blue
    // ... unless the text would lose the contrast it has on the PC: the dim partner then.
    {0x9F, colour8, style(7, 4, true)},  // scheme 15's page: white on light blue
    {0x9E, colour8, style(3, 4, true)},  // its highlight: yellow on light blue
    {0xCE, colour8, style(3, 5, true)},  // yellow on light red has less than 3:1 on the PC too
    // The monochrome adapter.
    {0x07, mono, style(-1, -1)},
    {0x0F, mono, style(-1, -1, true)},
    {0x01, mono, style(-1, -1, false, false, true)},
    {0x09, mono, style(-1, -1, true, false, true)},
    {0x70, mono, style(-1, -1, false, false, false, true)},
    {0x78, mono, style(-1, -1, true, false, false, true)},
    // What its monitor hides (black on black) shows in reverse video, with its other bits.
    {0x00, mono, style(-1, -1, false, false, false, true)},
    {0x08, mono, style(-1, -1, true, false, false, true)},
    {0x80, mono, style(-1, -1, false, true, false, true)},
    {0x80, mono_bright, style(-1, -1, false, false, false, true)},
    {0x88, mono, style(-1, -1, true, true, false, true)},
    {0x87, mono, style(-1, -1, false, true)},
    {0x87, mono_bright, style(-1, -1)},
    // A colour adapter on a terminal without colours.
    {0x70, no_colour, style(-1, -1, false, false, false, true)},
    {0x0F, no_colour, style(-1, -1, true)},
    {0x77, no_colour, style(-1, -1, false, false, false, true, true)},
    {0x00, no_colour, style(-1, -1, false, false, false, true)},
    {0x80, no_colour, style(-1, -1, false, false, false, true)},  // black on dark grey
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

// A terminal is not a monochrome monitor: the attributes that one shows as nothing, some of
// which the colour schemes use for text (80h is the status row of schemes 3 and 6), show in
// reverse video whether the adapter is a monochrome one or a colour one on a terminal without
// colours, with blink or bright backgrounds.
TEST(TerminalStyle, NothingHiddenWithoutColours) {
  const StyleContext no_colour_blink{false, true, 0};
  for (const int attr : {0x00, 0x08, 0x80, 0x88}) {
    for (const StyleContext& context : {mono, mono_bright, no_colour, no_colour_blink}) {
      const CellStyle got = style_for_attribute(uint8_t(attr), context);
      EXPECT_FALSE(got.invisible) << std::hex << attr << " mono " << context.mono_display;
      EXPECT_TRUE(got.reverse) << std::hex << int(attr) << " mono " << context.mono_display;
    }
  }
  // Nothing else on a monochrome adapter is hidden either.
  for (int attr = 0; attr < 256; ++attr)
    EXPECT_FALSE(style_for_attribute(uint8_t(attr), mono).invisible) << std::hex << attr;
}

// Eight colours: whatever two colours the PC shows apart on one cell stay apart, and a bright
// background becomes its dim partner (where a status row could merge into its page) only for
// text that would otherwise lose the contrast it has on the PC.
TEST(TerminalStyle, EightColoursKeepEveryPairReadable) {
  for (int attr = 0; attr < 256; ++attr) {
    const int fore = attr & 0x0F, back = attr >> 4;
    const CellStyle s = style_for_attribute(uint8_t(attr), colour8);
    if (fore != back) {
      EXPECT_NE(s.fg, s.bg) << std::hex << attr;
    }
    // Only where the text needs it to keep its contrast.
    if (back & 8) {
      if (s.bg == terminal_colour_of(back & 7)) {
        EXPECT_GE(contrast_ratio(fore, back), 3.0) << std::hex << attr;
      }
    } else {
      EXPECT_EQ(s.bg, terminal_colour_of(back)) << std::hex << attr;
    }
  }
}

// Eight colours: wherever the PC's pair has at least 3:1 contrast (text on its background, as
// the PC's palette shows them), the pair as shown has it too, bold standing for the bright
// colour; with blink on, the backgrounds are all dim.
TEST(TerminalStyle, EightColoursKeepTheContrastOfThePcPair) {
  const StyleContext colour8_blink{false, true, 8};
  for (const StyleContext& context : {colour8, colour8_blink}) {
    for (int attr = 0; attr < 256; ++attr) {
      const int fore = attr & 0x0F;
      const int back = context.blink_enabled ? (attr >> 4) & 7 : attr >> 4;
      const CellStyle s = style_for_attribute(uint8_t(attr), context);
      ASSERT_FALSE(s.reverse);
      ASSERT_TRUE(s.fg >= 0 && s.fg < 8 && s.bg >= 0 && s.bg < 8) << std::hex << attr;
      const double pc = contrast_ratio(fore, back);
      const double shown = contrast_ratio(eight_colour_text(s), terminal_colour_of(s.bg));
      if (pc >= 3.0) {
        EXPECT_GE(shown, 3.0) << std::hex << attr << " blink " << context.blink_enabled << std::dec << ": PC "
                              << pc << ", shown fg " << s.fg << (s.bold ? " bold" : "") << " bg " << s.bg;
      }
    }
  }
  // The two pairs first seen losing it, scheme 15's page and highlight, white and yellow on
  // light blue: about 5.1:1 and 4.8:1 on the PC, 2.9:1 and 2.7:1 on the cyan that stood for it.
  EXPECT_NEAR(contrast_ratio(15, 9), 5.09, 0.01);
  EXPECT_NEAR(contrast_ratio(14, 9), 4.77, 0.01);
  EXPECT_LT(contrast_ratio(15, 3), 3.0);
  EXPECT_LT(contrast_ratio(14, 3), 3.0);
  for (const int attr : {0x9F, 0x9E}) {
    const CellStyle s = style_for_attribute(uint8_t(attr), colour8);
    EXPECT_GE(contrast_ratio(eight_colour_text(s), terminal_colour_of(s.bg)), 3.0) << std::hex << attr;
  }
}

TEST(TerminalStyle, PcPaletteExactlyOrNearest) {
  const StyleContext rgb{false, false, 16, Palette::rgb}, cube{false, false, 16, Palette::cube256};
  // Brown, light grey, dark grey and yellow as the PC shows them.
  EXPECT_EQ(style_for_attribute(0x06, rgb).fg, rgb_colour + 0xAA5500);
  EXPECT_EQ(style_for_attribute(0x87, rgb).bg, rgb_colour + 0x555555);
  EXPECT_EQ(style_for_attribute(0x87, rgb).fg, rgb_colour + 0xAAAAAA);
  EXPECT_EQ(style_for_attribute(0x1E, rgb), style(rgb_colour + 0xFFFF55, rgb_colour + 0x0000AA));
  // Each of red, green and blue gives 0xAA, and the bright bit adds 0x55 to all three, so 12 is
  // 0xFF5555. Colour 6 breaks the pattern: its green is 0x55, which makes it brown and not dark
  // yellow.
  const uint32_t want_rgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(pc_rgb(c), want_rgb[c]) << c;
  // 256 colours: the cube and the grey ramp, whichever is nearer.
  const int want_256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  // The colour cube starts at 16 with levels 0, 95, 135, 175, 215 and 255. Brown, 170 85 0, is
  // nearest to 175 95 0, which is 16 + 3 * 36 + 1 * 6 = 130. Light grey, 170, is nearer to the
  // ramp's 168 at 248 than to the cube's 175.
  for (int c = 0; c < 16; ++c) EXPECT_EQ(nearest_256_colour(c), want_256[c]) << c;
  EXPECT_EQ(style_for_attribute(0x6E, cube), style(227, 130));
  // Sixteen colours: the terminal's own.
  EXPECT_EQ(style_for_attribute(0x6E, colour16_bright), style(11, 3));
}

TEST(TerminalStyle, PaletteChosenByTheTerminalAndTheSetting) {
  struct Case {
    int colours;
    bool rgb_flag;
    const char* setting;
    const char* colorterm;
    Palette want;
  };
  // The rows show the precedence: fewer than 256 colours gives the terminal's own palette whatever
  // else is set, then the setting "terminal" wins over colorterm, and only then does a sign of
  // 24-bit colour choose rgb over cube256. A null pointer stands for an unset variable.
  const Case cases[] = {
      {256, false, nullptr, "truecolor", Palette::rgb},
      {256, false, nullptr, "24bit", Palette::rgb},
      {256, true, nullptr, nullptr, Palette::rgb},
      {256, false, nullptr, nullptr, Palette::cube256},
      {256, false, "pc", nullptr, Palette::cube256},
      {256, false, "terminal", "truecolor", Palette::terminal},
      {16, false, nullptr, nullptr, Palette::terminal},
      {8, false, nullptr, nullptr, Palette::terminal},
      {8, false, "pc", nullptr, Palette::terminal},
      {0, false, nullptr, "truecolor", Palette::terminal},
      {88, false, nullptr, "yes", Palette::terminal},
  };
  for (const Case& c : cases)
    EXPECT_EQ(choose_palette(c.colours, c.rgb_flag, c.setting, c.colorterm), c.want)
        << c.colours << " " << c.rgb_flag << " " << (c.setting ? c.setting : "-") << " "
        << (c.colorterm ? c.colorterm : "-");
}

TEST(TerminalStyle, PcColoursInTerminalOrder) {
  // Blue is bit 0 and red bit 2 on the PC, and the terminal has them the other way round; green
  // and the bright bit stay. So 3 becomes 6 and 9 becomes 12, and applying the mapping twice gives
  // the first number back.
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
  // The round trip holds only while no two upper bytes share a character. Beta is an extra way to
  // reach 0xE1, whose own character is ß, and a character outside the page gives -1, which no byte
  // can equal.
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
  // Unset, empty, non-numeric and negative values fall back to the default, but 0 is a valid
  // delay. A value that is too large is cut to 10000 and not rejected.
  EXPECT_EQ(escape_delay_from(nullptr), default_escape_delay_ms);
  EXPECT_EQ(escape_delay_from(""), default_escape_delay_ms);
  EXPECT_EQ(escape_delay_from("100"), 100);
  EXPECT_EQ(escape_delay_from("0"), 0);
  EXPECT_EQ(escape_delay_from("fast"), default_escape_delay_ms);
  EXPECT_EQ(escape_delay_from("-5"), default_escape_delay_ms);
  EXPECT_EQ(escape_delay_from("99999999"), 10000);
}

TEST(TerminalSettings, TheLocaleSpeaksUtf8ByItsName) {
  struct Case {
    const char *lc_all, *lc_ctype, *lang;
    bool utf8;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, true},  // nothing set: C.UTF-8
      {"", "", "", true},
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, "C.utf8", true},
      {nullptr, nullptr, "en_GB.UTF-8", true},
      {nullptr, nullptr, "de_DE.utf8@euro", true},
      {nullptr, nullptr, "sr_RS.UTF-8@latin", true},
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, "POSIX", false},
      {nullptr, nullptr, "en_US", false},
      {nullptr, nullptr, "fr_FR.ISO-8859-1", false},
      {nullptr, nullptr, "de_DE@euro", false},
      {nullptr, "C", "en_GB.UTF-8", false},        // LC_CTYPE before LANG
      {"C", "en_GB.UTF-8", "en_GB.UTF-8", false},  // LC_ALL before both
      {"", "en_GB.UTF-8", "C", true},              // an empty one does not count
  };
  for (const Case& c : cases)
    EXPECT_EQ(locale_speaks_utf8(c.lc_all, c.lc_ctype, c.lang), c.utf8)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
        << (c.lang ? c.lang : "-");
}

TEST(TerminalSettings, PaletteSettingIsCheckedBeforeTheStart) {
  for (const char* ok : {"", "pc", "terminal"}) {
    setenv("DOCVIEW_PALETTE", ok, 1);
    std::string message;
    EXPECT_TRUE(palette_setting_valid(message)) << ok;
  }
  setenv("DOCVIEW_PALETTE", "vga", 1);
  std::string message;
  EXPECT_FALSE(palette_setting_valid(message));
  EXPECT_EQ(message, "docview: DOCVIEW_PALETTE \"vga\" is not one of pc, terminal.\n");
  unsetenv("DOCVIEW_PALETTE");
  EXPECT_TRUE(palette_setting_valid(message));
}

TEST(TerminalSettings, AdapterFromTheEnvironment) {
  struct Case {
    const char* adapter;
    const char* no_color;
    bool ok;
    AdapterKind want;
  };
  // An empty string counts as unset for both variables: an empty NO_COLOR keeps the colour
  // adapter, and an empty adapter name lets NO_COLOR decide.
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
    // Both variables are set or removed for each case, so nothing carries over from the case
    // before or from the shell that started the test.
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
    // An unknown adapter is judged by its message only; the want value of that case is never
    // compared.
    if (c.ok)
      EXPECT_EQ(got, c.want) << (c.adapter ? c.adapter : "-");
    else
      EXPECT_NE(message.find("DOCVIEW_ADAPTER"), std::string::npos);
  }
  unsetenv("DOCVIEW_ADAPTER");
  unsetenv("NO_COLOR");
}

}  // namespace
