// How a PC attribute byte looks on the terminal: the sixteen PC colours on terminals with
// sixteen or more (the PC's own palette exactly where the terminal takes 24-bit colour, the
// nearest entries of the 256-colour table where it has those, otherwise the terminal's own
// sixteen), bold for a bright foreground on eight-colour terminals with every pair kept
// readable and a bright background's stand-in keeping the 3:1 contrast of the PC's pair, blink or a bright
// background for bit 7, and the monochrome adapter's normal, intense, underlined and reverse text (what its
// monitor would hide shows in reverse). Pure: the terminal's abilities come in, a style comes out.
#pragma once

#include <cstdint>

// Where the colours come from.
enum class Palette : uint8_t {
  terminal,  // the terminal's own sixteen (ANSI numbers 0..15)
  cube256,   // the nearest entries of the 256-colour cube and grey ramp (16..255)
  rgb,       // the PC's colours exactly, as 24-bit values
};

// A colour number at or above rgb_colour is rgb_colour + 0xRRGGBB.
constexpr int rgb_colour = 0x1000000;

struct StyleContext {
  bool mono_display = false;            // a monochrome adapter: attributes are styles, not colours
  bool blink_enabled = true;            // bit 7 blinks; otherwise it is a bright background
  int terminal_colours = 16;            // 0 (no colour), 8, or 16 and more
  Palette palette = Palette::terminal;  // with 16 colours and more
  bool operator==(const StyleContext&) const = default;
};

struct CellStyle {
  int fg = -1, bg = -1;  // terminal colour numbers (ANSI order, 8..15 bright, 16..255 the
                         // 256-colour table, rgb_colour + RGB); -1 the default
  bool bold = false, blink = false, underline = false, reverse = false;
  bool invisible = false;  // the cell shows as a blank
  bool operator==(const CellStyle&) const = default;
};

// PC colour 0..15 (black, blue, green, cyan, red, magenta, brown, light grey, and the bright
// eight) as a terminal colour number (black, red, green, yellow, blue, magenta, cyan, white).
int terminal_colour_of(int pc_colour);

// The PC's text-mode colour 0..15 as 0xRRGGBB (00 00 AA blue, AA 55 00 brown, ...).
uint32_t pc_rgb(int pc_colour);

// The WCAG relative luminance of PC colour 0..15 (0 black .. 1 white), and the contrast ratio
// of two PC colours (1 .. 21).
double relative_luminance(int pc_colour);
double contrast_ratio(int pc_a, int pc_b);

// The PC colour that an eight-colour terminal shows for a style's text: its colour, bright
// where it is bold. (The colour order is its own inverse, so terminal_colour_of also turns
// terminal colours 0..7 back into PC colours.)
int eight_colour_text(const CellStyle& s);

// The entry of the 256-colour table (16..255) nearest to PC colour 0..15.
int nearest_256_colour(int pc_colour);

// The palette to draw with: setting is DOCVIEW_PALETTE ("pc", "terminal" or unset), colorterm
// is COLORTERM; rgb_capable says the description has RGB or Tc. The PC's palette is the
// default wherever the terminal can show it.
Palette choose_palette(int colour_count, bool rgb_capable, const char* setting, const char* colorterm);

CellStyle style_for_attribute(uint8_t attr, const StyleContext& context);
