// Attribute bytes to terminal styles, for colour and monochrome adapters.
#include "platform/terminal/style.h"

#include <array>
#include <cstddef>

namespace {

// The PC orders its colours blue-green-red by bit; terminals order them red-green-blue.
constexpr std::array<int, 8> pc_to_terminal = {0, 4, 2, 6, 1, 5, 3, 7};

CellStyle mono_style(uint8_t attr, const StyleContext& context) {
  CellStyle s;
  if ((attr & 0x80) && context.blink_enabled) s.blink = true;
  switch (attr & 0x77) {
    case 0x00:
      s = CellStyle{};
      s.invisible = true;
      return s;  // 00h, 08h, 80h, 88h
    case 0x70: s.reverse = true; break;
    default:
      if ((attr & 0x07) == 0x01) s.underline = true;
      break;
  }
  if (attr & 0x08) s.bold = true;
  return s;
}

}  // namespace

int terminal_colour_of(int pc_colour) { return pc_to_terminal[std::size_t(pc_colour & 7)] + (pc_colour & 8); }

CellStyle style_for_attribute(uint8_t attr, const StyleContext& context) {
  if (context.mono_display) return mono_style(attr, context);
  CellStyle s;
  const int fore = attr & 0x0F;
  int back = (attr >> 4) & 0x07;
  if (attr & 0x80) {
    if (context.blink_enabled)
      s.blink = true;
    else
      back |= 8;
  }
  if (context.terminal_colours >= 16) {
    s.fg = terminal_colour_of(fore);
    s.bg = terminal_colour_of(back);
  } else if (context.terminal_colours >= 8) {
    s.fg = terminal_colour_of(fore & 7);
    s.bg = terminal_colour_of(back & 7);
    s.bold = (fore & 8) != 0;
  } else {
    // No colours at all: text on any background but black stands out in reverse.
    s.bold = (fore & 8) != 0;
    s.reverse = (back & 7) != 0;
    s.invisible = fore == back;
  }
  return s;
}
