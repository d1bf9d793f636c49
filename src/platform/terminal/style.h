// How a PC attribute byte looks on the terminal: the sixteen PC colours on terminals with
// sixteen or more, bold for a bright foreground on eight-colour terminals, blink or a bright
// background for bit 7, and the monochrome adapter's normal, intense, underlined, reverse and
// invisible text. Pure: the terminal's abilities come in, a style comes out.
#pragma once

#include <cstdint>

struct StyleContext {
  bool mono_display = false;  // a monochrome adapter: attributes are styles, not colours
  bool blink_enabled = true;  // bit 7 blinks; otherwise it is a bright background
  int terminal_colours = 16;  // 0 (no colour), 8, or 16 and more
};

struct CellStyle {
  int fg = -1, bg = -1;  // terminal colour numbers (ANSI order, 8..15 bright); -1 none
  bool bold = false, blink = false, underline = false, reverse = false;
  bool invisible = false;  // the cell shows as a blank
  bool operator==(const CellStyle&) const = default;
};

// PC colour 0..15 (black, blue, green, cyan, red, magenta, brown, light grey, and the bright
// eight) as a terminal colour number (black, red, green, yellow, blue, magenta, cyan, white).
int terminal_colour_of(int pc_colour);

CellStyle style_for_attribute(uint8_t attr, const StyleContext& context);
