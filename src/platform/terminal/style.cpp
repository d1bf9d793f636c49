// Attribute bytes to terminal styles, for colour and monochrome adapters, and the palettes.
#include "platform/terminal/style.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace {

// The PC orders its colours blue-green-red by bit; terminals order them red-green-blue.
constexpr std::array<int, 8> pc_to_terminal = {0, 4, 2, 6, 1, 5, 3, 7};

// The text-mode palette of the PC's colour adapters.
constexpr std::array<uint32_t, 16> pc_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The levels of the 256-colour table's 6 x 6 x 6 cube; its grey ramp runs 8, 18, .. 238.
constexpr std::array<int, 6> cube_levels = {0, 95, 135, 175, 215, 255};
constexpr int cube_first = 16, grey_first = 232, grey_count = 24;

constexpr uint32_t table_rgb(int n) {
  if (n >= grey_first) {
    const uint32_t v = uint32_t(8 + 10 * (n - grey_first));
    return v << 16 | v << 8 | v;
  }
  const int i = n - cube_first;
  return uint32_t(cube_levels[size_t(i / 36)]) << 16 | uint32_t(cube_levels[size_t(i / 6 % 6)]) << 8 |
         uint32_t(cube_levels[size_t(i % 6)]);
}

constexpr int channel(uint32_t rgb, int shift) { return int((rgb >> shift) & 0xFF); }

// The squared distance of two colours in RGB space.
constexpr long rgb_distance(uint32_t a, uint32_t b) {
  long d = 0;
  for (int shift : {16, 8, 0}) {
    const long delta = channel(a, shift) - channel(b, shift);
    d += delta * delta;
  }
  return d;
}

constexpr int nearest_table_entry(uint32_t rgb) {
  int best = cube_first;
  long best_distance = -1;
  for (int n = cube_first; n < grey_first + grey_count; ++n) {
    const long d = rgb_distance(table_rgb(n), rgb);
    if (best_distance < 0 || d < best_distance) {
      best = n;
      best_distance = d;
    }
  }
  return best;
}

constexpr std::array<int, 16> make_nearest_256() {
  std::array<int, 16> t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = nearest_table_entry(pc_palette[i]);
  return t;
}
constexpr std::array<int, 16> nearest_256 = make_nearest_256();

// Eight colours: a bright background cannot be shown. Its dim partner would make a status row
// merge into a page of that colour (black on dark grey becomes black on black), so each bright
// background is shown as another colour (terminal colour numbers), chosen so that the rows and
// bars that the colour schemes and menus set apart stay apart: dark grey as blue (the pages
// are black or light grey where it is a status row or a page), light blue as cyan, white as
// yellow (light grey is the status row of a white page), yellow as light grey.
constexpr std::array<int, 8> bright_background_on_eight = {4, 6, 6, 7, 5, 1, 7, 3};

// Shown on an eight-colour terminal, a pair that the PC shows apart may come out as one
// colour on another: the text then takes black on light backgrounds and light grey on dark
// ones, the nearest readable pair.
void keep_readable(CellStyle& s) {
  if (s.fg != s.bg) return;
  const bool light_background = s.bg == 2 || s.bg == 3 || s.bg == 6 || s.bg == 7;
  s.fg = light_background ? 0 : 7;
  s.bold = false;
}

// The contrast that a pair must keep on eight colours wherever the PC's own pair has it.
constexpr double kept_contrast = 3.0;

// Eight colours, a bright background (PC colour back, 8..15) under PC text colour fore: its
// stand-in from the table above, as keep_readable leaves it. Where the PC's pair has 3:1
// contrast and that rendering loses it, the text keeps its colour (bold for bright) and the
// background becomes the first of the eight colours on which it keeps 3:1: the bright
// colour's dim partner first (white on light blue as white on blue, the darker stand-in),
// then the others, the one nearest the bright colour first. Some such colour exists for every
// pair that has 3:1 on the PC.
void bright_background_on_eight_colours(CellStyle& s, int fore, int back) {
  s.bg = bright_background_on_eight[size_t(back & 7)];
  if (fore != back) keep_readable(s);
  if (contrast_ratio(fore, back) < kept_contrast) return;
  if (contrast_ratio(eight_colour_text(s), terminal_colour_of(s.bg)) >= kept_contrast) return;
  s.fg = terminal_colour_of(fore & 7);
  s.bold = (fore & 8) != 0;
  int best = -1;
  long best_rank = 0;
  for (int c = 0; c < 8; ++c) {
    if (contrast_ratio(fore, c) < kept_contrast) continue;
    const long rank = c == (back & 7) ? -1 : rgb_distance(pc_palette[size_t(c)], pc_palette[size_t(back)]);
    if (best < 0 || rank < best_rank) {
      best = c;
      best_rank = rank;
    }
  }
  if (best >= 0) s.bg = terminal_colour_of(best);
}

// The attributes that a monochrome monitor shows as nothing (00h, 08h, 80h, 88h: black on
// black). The colour schemes use some of them for text (80h, black on dark grey, is the status
// row of two), so a terminal shows them in reverse video: text never vanishes on a terminal,
// whatever the emulated adapter would do on its own monitor.
constexpr bool hidden_on_mono(uint8_t attr) { return (attr & 0x77) == 0; }

CellStyle mono_style(uint8_t attr, const StyleContext& context) {
  CellStyle s;
  if ((attr & 0x80) && context.blink_enabled) s.blink = true;
  switch (attr & 0x77) {
    case 0x00:  // hidden_on_mono
    case 0x70: s.reverse = true; break;
    default:
      if ((attr & 0x07) == 0x01) s.underline = true;
      break;
  }
  if (attr & 0x08) s.bold = true;
  return s;
}

int shown_colour(int pc_colour, Palette palette) {
  switch (palette) {
    case Palette::rgb: return rgb_colour + int(pc_palette[size_t(pc_colour)]);
    case Palette::cube256: return nearest_256[size_t(pc_colour)];
    case Palette::terminal: break;
  }
  return terminal_colour_of(pc_colour);
}

}  // namespace

int terminal_colour_of(int pc_colour) { return pc_to_terminal[std::size_t(pc_colour & 7)] + (pc_colour & 8); }

uint32_t pc_rgb(int pc_colour) { return pc_palette[size_t(pc_colour & 15)]; }

// The PC's channels are 00h, 55h, AAh and FFh only; each linearised as sRGB has it,
// ((c + 0.055) / 1.055) ^ 2.4 for c = v / 255 (a table: the power function alone would load the
// maths library at every start).
constexpr std::array<double, 4> linear_channel = {0.0, 0.09084171118340768, 0.4019777798321958, 1.0};
constexpr bool channels_in_table() {
  for (uint32_t rgb : pc_palette)
    for (int shift : {0, 8, 16})
      if (channel(rgb, shift) % 0x55 != 0) return false;
  return true;
}
static_assert(channels_in_table());

double relative_luminance(int pc_colour) {
  const uint32_t rgb = pc_rgb(pc_colour);
  auto linear = [](int v) { return linear_channel[size_t(v / 0x55)]; };
  return 0.2126 * linear(channel(rgb, 16)) + 0.7152 * linear(channel(rgb, 8)) +
         0.0722 * linear(channel(rgb, 0));
}

double contrast_ratio(int pc_a, int pc_b) {
  const double a = relative_luminance(pc_a), b = relative_luminance(pc_b);
  return a > b ? (a + 0.05) / (b + 0.05) : (b + 0.05) / (a + 0.05);
}

int eight_colour_text(const CellStyle& s) { return terminal_colour_of(s.fg & 7) + (s.bold ? 8 : 0); }

int nearest_256_colour(int pc_colour) { return nearest_256[size_t(pc_colour & 15)]; }

Palette choose_palette(int colour_count, bool rgb_capable, const char* setting, const char* colorterm) {
  if (setting != nullptr && std::strcmp(setting, "terminal") == 0) return Palette::terminal;
  const bool truecolor = rgb_capable || (colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 ||
                                                                  std::strcmp(colorterm, "24bit") == 0));
  if (truecolor && colour_count >= 8) return Palette::rgb;
  if (colour_count >= 256) return Palette::cube256;
  return Palette::terminal;
}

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
    s.fg = shown_colour(fore, context.palette);
    s.bg = shown_colour(back, context.palette);
  } else if (context.terminal_colours >= 8) {
    s.fg = terminal_colour_of(fore & 7);
    s.bold = (fore & 8) != 0;
    if (back & 8) {
      bright_background_on_eight_colours(s, fore, back);
    } else {
      s.bg = terminal_colour_of(back);
      if (fore != back) keep_readable(s);
    }
  } else {
    // No colours at all: text on any background but black stands out in reverse, and so does
    // text that a monochrome monitor would hide.
    s.bold = (fore & 8) != 0;
    s.reverse = (back & 7) != 0 || hidden_on_mono(attr);
    s.invisible = fore == back && !hidden_on_mono(attr);
  }
  return s;
}
