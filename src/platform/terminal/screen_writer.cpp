// The screen writer: diffing text memory against what the terminal shows, and the cheapest
// bytes for cursor moves, styles, erases, repeats and one-row scrolls.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

#include "platform/terminal/screen_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>

#include "charset/cp437.h"
#include "charset/utf8.h"
#include "platform/terminal/links.h"

namespace {

constexpr int columns_used = 80;  // the emulated screen's width
constexpr int row_bytes = 2 * columns_used;

// The capabilities filled in at every start, as the common descriptions spell them, with what
// they give: filling one in through terminfo runs its whole interpreter.
struct KnownFilling {
  std::string_view cap;
  int a, b;
  std::string_view bytes;
};
constexpr KnownFilling known_fillings[] = {
    {"\x1b[%i%p1%d;%p2%dH", 1, 2, "\x1b[2;3H"},
    {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", 1, 0, "\x1b[31m"},
    {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", 9, 0, "\x1b[91m"},
    {"\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m", 1, 0, "\x1b[41m"},
    {"\x1b[3%p1%dm", 1, 0, "\x1b[31m"},
    {"\x1b[4%p1%dm", 1, 0, "\x1b[41m"},
    {"\x1b[%p1%d q", 0, 0, "\x1b[0 q"},
};

std::string with(const std::string& c, int a, int b = 0) { return fill_capability(c, a, b); }

std::string number(int n) { return std::to_string(n); }

// ---- Styles ------------------------------------------------------------------------------

// Text in colours may also be drawn in reverse video with its two colours swapped: the same
// on the screen, and often much cheaper to switch to (a status row and a page in each other's
// colours, as the viewer's are, are one "reverse" apart). Bold is left out: some terminals
// brighten the foreground before they swap.
[[gnu::always_inline]] inline bool has_reverse_form(const CellStyle& c) {
  return c.fg >= 0 && c.bg >= 0 && !c.bold;
}

[[gnu::always_inline]] inline CellStyle reverse_form(CellStyle c) {
  std::swap(c.fg, c.bg);
  c.reverse = !c.reverse;
  return c;
}

// The style as it shows: a reverse form of colours as the plain one.
[[gnu::always_inline]] inline CellStyle shown_style(const CellStyle& c) {
  return c.reverse && has_reverse_form(c) ? reverse_form(c) : c;
}

// Whether a cell with this glyph looks right when written with the pen as it is. Blanks are
// taken literally, as erases fill them: an erase in reverse video may fill with either colour.
[[gnu::always_inline]] inline bool pen_fits(const CellStyle& pen, const CellStyle& want, bool blank) {
  if (!blank) return shown_style(pen) == shown_style(want);
  // A blank shows only its background (the foreground when reversed) and an underline.
  if (pen.reverse != want.reverse || pen.underline != want.underline) return false;
  return want.reverse ? pen.fg == want.fg : pen.bg == want.bg;
}

void add_param(std::string& p, const std::string& v) {
  if (!p.empty()) p += ';';
  p += v;
}
void add_param(std::string& p, int v) { add_param(p, number(v)); }

// The SGR parameters of a colour: 30..37 and 90..97 (40.., 100.. for the background), the
// 256-colour form 38;5;n and the 24-bit form 38;2;r;g;b.
std::string colour_param(int c, bool background) {
  const int base = background ? 40 : 30;
  if (c < 0) return number(base + 9);
  if (c < 8) return number(base + c);
  if (c < 16) return number(base + 60 + c - 8);
  if (c < rgb_colour) return number(base + 8) + ";5;" + number(c);
  const int rgb = c - rgb_colour;
  return number(base + 8) + ";2;" + number(rgb >> 16 & 0xFF) + ";" + number(rgb >> 8 & 0xFF) + ";" +
         number(rgb & 0xFF);
}

std::string sgr_change(const CellStyle& pen, const CellStyle& want) {
  std::string p;
  if (want.bold != pen.bold) add_param(p, want.bold ? 1 : 22);
  if (want.underline != pen.underline) add_param(p, want.underline ? 4 : 24);
  if (want.blink != pen.blink) add_param(p, want.blink ? 5 : 25);
  if (want.reverse != pen.reverse) add_param(p, want.reverse ? 7 : 27);
  if (want.fg != pen.fg) add_param(p, colour_param(want.fg, false));
  if (want.bg != pen.bg) add_param(p, colour_param(want.bg, true));
  return p;
}

// text_only: the pen writes glyphs only (no blanks, no erases), so that the reverse form of
// the style will do where it is cheaper.
void set_pen(TerminalScreen& s, const TerminalCaps& caps, const CellStyle& wanted, bool text_only = false) {
  CellStyle want = wanted;
  if (caps.ansi && s.pen_known && text_only && has_reverse_form(want) &&
      sgr_change(s.pen, reverse_form(want)).size() < sgr_change(s.pen, want).size())
    want = reverse_form(want);
  if (s.pen_known && s.pen == want) return;
  if (caps.ansi) {
    std::string p;
    if (!s.pen_known) {
      p = "0";
      if (want.bold) add_param(p, 1);
      if (want.underline) add_param(p, 4);
      if (want.blink) add_param(p, 5);
      if (want.reverse) add_param(p, 7);
      if (want.fg >= 0) add_param(p, colour_param(want.fg, false));
      if (want.bg >= 0) add_param(p, colour_param(want.bg, true));
    } else {
      p = sgr_change(s.pen, want);
    }
    s.out += "\x1b[" + p + "m";
  } else {
    s.out += caps.sgr0;
    if (want.bold) s.out += caps.bold;
    if (want.underline) s.out += caps.smul;
    if (want.blink) s.out += caps.blink;
    if (want.reverse) s.out += caps.rev;
    // 24-bit colours have no terminfo string everywhere; they go in their common SGR form.
    if (want.fg >= rgb_colour)
      s.out += "\x1b[" + colour_param(want.fg, false) + "m";
    else if (want.fg >= 0)
      s.out += with(caps.setaf, want.fg);
    if (want.bg >= rgb_colour)
      s.out += "\x1b[" + colour_param(want.bg, true) + "m";
    else if (want.bg >= 0)
      s.out += with(caps.setab, want.bg);
  }
  s.pen = want;
  s.pen_known = true;
}

// ---- Cursor moves ------------------------------------------------------------------------

// A cursor move of a few bytes, built in place: the writer weighs several for every move.
struct ShortMove {
  std::array<char, 24> bytes{};
  size_t size = 0;
  ShortMove& add(std::string_view text) {
    for (char c : text) bytes[size++] = c;
    return *this;
  }
  ShortMove& add(int n) {
    size = size_t(std::to_chars(bytes.data() + size, bytes.data() + bytes.size(), n).ptr - bytes.data());
    return *this;
  }
  // CSI n final.
  ShortMove& csi(int n, char final_byte) { return add("\x1b[").add(n).add(std::string_view(&final_byte, 1)); }
  std::string text() const { return std::string(bytes.data(), size); }
};

// The longest move cheapest_move gives an ANSI terminal: the absolute one to row 100, column
// 80 ("ESC [ 100 ; 80 H").
constexpr int longest_ansi_move = 9;

ShortMove ansi_absolute_move(int x, int y) {
  ShortMove m;
  m.add("\x1b[").add(y + 1);
  if (x > 0) m.add(";").add(x + 1);
  return m.add("H");
}

std::string absolute_move(const TerminalCaps& caps, int x, int y) {
  if (caps.ansi) return ansi_absolute_move(x, y).text();
  return with(caps.cup, y, x);
}

std::string cheapest_move(const TerminalScreen& s, const TerminalCaps& caps, int x, int y) {
  if (s.cursor_x == x && s.cursor_y == y) return {};
  if (s.cursor_x < 0 || s.cursor_y < 0 || !caps.ansi) {
    if (s.cursor_y == y && s.cursor_x >= 0 && x == 0) return "\r";
    return absolute_move(caps, x, y);
  }
  ShortMove best = ansi_absolute_move(x, y);
  auto consider = [&best](const ShortMove& c) {
    if (c.size < best.size) best = c;
  };
  auto forward = [](ShortMove m, int n) { return n == 1 ? m.add("\x1b[C") : m.csi(n, 'C'); };
  if (y == s.cursor_y) {
    if (x > s.cursor_x) consider(forward({}, x - s.cursor_x));
    if (x < s.cursor_x) {
      ShortMove cr;
      cr.add("\r");
      consider(x == 0 ? cr : forward(cr, x));
      consider(s.cursor_x - x == 1 ? ShortMove().add("\b") : ShortMove().csi(s.cursor_x - x, 'D'));
    }
    consider(ShortMove().csi(x + 1, 'G'));
  } else if (y == s.cursor_y + 1 && y < s.rows) {
    // A line feed moves down one row without a scroll while the row below exists (output
    // processing is off, so it does not return the carriage as well).
    if (x == s.cursor_x) consider(ShortMove().add("\n"));
    ShortMove crlf;
    crlf.add("\r\n");
    consider(x == 0 ? crlf : forward(crlf, x));
  } else if (x == s.cursor_x) {
    consider(ShortMove().csi(y + 1, 'd'));
  }
  return best.text();
}

void move_to(TerminalScreen& s, const TerminalCaps& caps, int x, int y) {
  if (s.cursor_x == x && s.cursor_y == y) return;  // the common case: the next cell of a run
  s.out += cheapest_move(s, caps, x, y);
  s.cursor_x = x;
  s.cursor_y = y;
}

// ---- Cells -------------------------------------------------------------------------------

// The bytes each character code is drawn with in one glyph set (UTF-8 or ASCII), and whether
// it shows as a blank: worked out once for each set, so that a run of cells is drawn by copying
// bytes.
struct GlyphTable {
  struct Bytes {
    std::array<char, 4> bytes{};
    uint8_t size = 0;
    bool space = false;
  };
  std::array<Bytes, 256> of;
  bool ascii_as_is = true;  // the printable ASCII codes (blank included) are drawn as themselves
  explicit GlyphTable(bool utf8) {
    for (int ch = 0; ch < 256; ++ch) {
      const char32_t glyph = cp437_cell_glyph(uint8_t(ch), utf8);
      Bytes& b = of[size_t(ch)];
      b.size = uint8_t(encode_utf8(glyph, b.bytes.data()));
      b.space = glyph == U' ';
      if (ch >= ' ' && ch <= '~' && (b.size != 1 || b.bytes[0] != char(ch))) ascii_as_is = false;
    }
  }
};

// Made at their first use (the start does not wait for the set it does not show), then one
// load away: every cell a frame weighs asks for its glyph.
const GlyphTable* glyph_tables[2] = {};

[[gnu::noinline]] const GlyphTable& make_glyph_table(bool utf8) {
  if (utf8) {
    static const GlyphTable unicode(true);
    glyph_tables[1] = &unicode;
  } else {
    static const GlyphTable ascii(false);
    glyph_tables[0] = &ascii;
  }
  return *glyph_tables[utf8];
}

[[gnu::always_inline]] inline const GlyphTable& glyph_table(bool utf8) {
  const GlyphTable* t = glyph_tables[utf8];
  return t != nullptr ? *t : make_glyph_table(utf8);
}

struct Wanted {
  CellStyle style;
  const GlyphTable::Bytes* glyph;  // what the cell shows (a blank where its style hides it)
  bool blank() const { return glyph->space; }
};

// The style of each attribute, worked out once for as long as the context stays (a frame looks
// at every cell, mostly in a handful of attributes). Every frame names its context first.
struct AttributeStyles {
  StyleContext context;
  std::array<CellStyle, 256> styles;
  std::array<bool, 256> known{};
};
AttributeStyles attribute_styles;

void use_attribute_styles_of(const StyleContext& context) {
  if (attribute_styles.context == context) return;
  attribute_styles.context = context;
  attribute_styles.known.fill(false);
}

[[gnu::always_inline]] inline const CellStyle& attribute_style(uint8_t attr) {
  AttributeStyles& a = attribute_styles;
  if (!a.known[attr]) {
    a.styles[attr] = style_for_attribute(attr, a.context);
    a.known[attr] = true;
  }
  return a.styles[attr];
}

[[gnu::always_inline]] inline Wanted wanted_cell(uint16_t cell, const ScreenCells& cells) {
  const CellStyle& style = attribute_style(uint8_t(cell >> 8));
  const GlyphTable::Bytes& glyph = glyph_table(cells.utf8).of[style.invisible ? uint8_t(' ') : uint8_t(cell)];
  Wanted w{style, &glyph};
  w.style.invisible = false;
  return w;
}

[[gnu::always_inline]] inline uint16_t cell_in(const uint8_t* row, int x) {
  if constexpr (std::endian::native == std::endian::little) {
    uint16_t cell;  // one load: the character byte first, as in text memory
    std::memcpy(&cell, row + 2 * x, sizeof cell);
    return cell;
  }
  return uint16_t(row[2 * x] | (row[2 * x + 1] << 8));
}

[[gnu::always_inline]] inline uint16_t memory_cell(const ScreenCells& cells, int y, int x) {
  return cell_in(cells.text_memory + y * row_bytes, x);
}

// A fact about each row of the screen.
using RowFlags = std::vector<uint8_t>;

// The cells the terminal shows in row y, and which of them are known.
[[gnu::always_inline]] inline uint8_t* shown_row(TerminalScreen& s, int y) {
  return &s.shown[size_t(s.shown_slot[size_t(y)] * row_bytes)];
}
[[gnu::always_inline]] inline uint8_t* known_row(TerminalScreen& s, int y) {
  return &s.shown_known[size_t(s.shown_slot[size_t(y)] * columns_used)];
}

// The terminal now shows cell at (x, y).
[[gnu::always_inline]] inline void show_cell(TerminalScreen& s, int y, int x, uint16_t cell) {
  uint8_t* p = shown_row(s, y) + 2 * x;
  p[0] = uint8_t(cell);
  p[1] = uint8_t(cell >> 8);
  known_row(s, y)[x] = 1;
}

// Whether every cell of the terminal's row y is known, found out again only after a cell of it
// was forgotten (writing cells never makes a row less known).
[[gnu::always_inline]] inline bool row_all_known(TerminalScreen& s, int y) {
  uint8_t& all = s.shown_all_known[size_t(s.shown_slot[size_t(y)])];
  if (!all) all = std::memchr(known_row(s, y), 0, size_t(columns_used)) == nullptr;
  return all;
}

[[gnu::always_inline]] inline uint16_t* link_row(TerminalScreen& s, int y) {
  return &s.shown_link[size_t(s.shown_slot[size_t(y)] * columns_used)];
}

// The cells of the terminal's row y are forgotten.
void forget_row(TerminalScreen& s, int y) {
  std::memset(known_row(s, y), 0, size_t(columns_used));
  std::fill_n(link_row(s, y), columns_used, uint16_t(0));
  s.shown_all_known[size_t(s.shown_slot[size_t(y)])] = 0;
}

// ---- Hyperlinks --------------------------------------------------------------------------

// Addresses kept for the links of shown cells; past this many, the linked cells are forgotten
// (and drawn again where they still show) and the table starts anew.
constexpr size_t max_link_targets = 256;

using LinkIds = std::array<uint16_t, columns_used>;

uint16_t link_id(TerminalScreen& s, std::string target) {
  for (size_t i = 0; i < s.link_targets.size(); ++i)
    if (s.link_targets[i] == target) return uint16_t(i + 1);
  s.link_targets.push_back(std::move(target));
  return uint16_t(s.link_targets.size());
}

// The link each cell of row y should carry, from the addresses its characters show (a hidden
// cell shows a blank, and carries none); false when the row has none.
bool wanted_links(TerminalScreen& s, const ScreenCells& cells, int y, LinkIds& ids) {
  ids.fill(0);
  const uint8_t* const row = cells.text_memory + y * row_bytes;
  RowLinks spans;
  const int count = find_row_links(row, columns_used, spans);
  for (int i = 0; i < count; ++i) {
    const LinkSpan& span = spans[size_t(i)];
    std::string target;
    for (int x = span.start; x < span.end; ++x) target += char(row[2 * x]);
    const uint16_t id = link_id(s, std::move(target));
    for (int x = span.start; x < span.end; ++x)
      if (!attribute_style(row[2 * x + 1]).invisible) ids[size_t(x)] = id;
  }
  return count > 0;
}

// The links as they are shown match those row y of text memory should carry.
bool links_match(TerminalScreen& s, const ScreenCells& cells, int y) {
  LinkIds want;
  wanted_links(s, cells, y, want);
  return std::memcmp(want.data(), link_row(s, y), sizeof want) == 0;
}

// OSC 8: the cells written from here on carry link id (0: none). The address is printable
// ASCII only (find_row_links takes nothing else), so it cannot end the sequence early.
void set_link(TerminalScreen& s, uint16_t id) {
  if (s.link_pen == id) return;
  if (id != 0)
    s.out += "\x1b]8;;" + s.link_targets[size_t(id - 1)] + "\x1b\\";
  else
    s.out += link_end;
  s.link_pen = id;
}

// A full table is started anew: cells that carry a link are forgotten.
void restart_link_table(TerminalScreen& s) {
  for (size_t i = 0; i < s.shown_link.size(); ++i) {
    if (s.shown_link[i] == 0) continue;
    s.shown_link[i] = 0;
    s.shown_known[i] = 0;
    s.shown_all_known[i / columns_used] = 0;
  }
  s.link_targets.clear();
}

// Whether the terminal's row shown_y shows row new_y of text memory, every cell known. Every
// frame asks this of every row, most twice: the rows compare as blocks.
[[gnu::always_inline]] inline bool row_matches(TerminalScreen& s, const ScreenCells& cells, int new_y,
                                               int shown_y) {
  return row_all_known(s, shown_y) &&
         std::memcmp(shown_row(s, shown_y), cells.text_memory + new_y * row_bytes, size_t(row_bytes)) == 0;
}

// After a write into the last column of a terminal exactly that wide, the cursor waits to wrap:
// where it stands is not known.
[[gnu::always_inline]] inline void advance_cursor(TerminalScreen& s, int written_to_x) {
  if (written_to_x + 1 >= s.columns)
    s.cursor_x = -1;
  else
    s.cursor_x = written_to_x + 1;
}

// The terminal's bottom right corner cannot be written where writing the last column scrolls.
[[gnu::always_inline]] inline bool unwritable(const TerminalScreen& s, const TerminalCaps& caps, int x,
                                              int y) {
  return caps.auto_margins && !caps.eat_newline_glitch && y == s.rows - 1 && x == s.columns - 1;
}

void write_cell(TerminalScreen& s, const TerminalCaps& caps, const Wanted& w, int x, int y) {
  move_to(s, caps, x, y);
  if (!s.pen_known || !pen_fits(s.pen, w.style, w.blank())) set_pen(s, caps, w.style, !w.blank());
  s.out.append(w.glyph->bytes.data(), w.glyph->size);
  advance_cursor(s, x);
}

// A screen of the same size with only a cursor and the pen (no cells), to weigh bytes on
// without a copy of the whole screen. The writer weighs several a row it draws: one is kept and
// used again, and the one in hand is done with before the next is asked for.
TerminalScreen& probe_at(const TerminalScreen& s, int x, int y) {
  static TerminalScreen t;
  t.rows = s.rows;
  t.columns = s.columns;
  t.cursor_x = x;
  t.cursor_y = y;
  t.pen = s.pen;
  t.pen_known = s.pen_known;
  t.out.clear();
  return t;
}

// Whether a run of cells from x0 to x1 (included), written in a row from the pen as it is,
// costs more than limit bytes; used to decide whether unchanged cells between two changes are
// rewritten or skipped. The weighing stops once the limit is passed.
bool run_costs_more(const TerminalScreen& s, const TerminalCaps& caps, const ScreenCells& cells, int y,
                    int x0, int x1, size_t limit) {
  TerminalScreen& t = probe_at(s, x0, y);
  for (int x = x0; x <= x1 && t.out.size() <= limit; ++x)
    write_cell(t, caps, wanted_cell(memory_cell(cells, y, x), cells), x, y);
  return t.out.size() > limit;
}

// The first column from which row y holds only blanks in one background, without underline or
// reverse (columns_used when the row ends in something else).
int blank_tail(const ScreenCells& cells, int y, int& bg) {
  const GlyphTable& glyphs = glyph_table(cells.utf8);
  const uint8_t* const memory = cells.text_memory + y * row_bytes;
  int tail = columns_used;
  bg = -2;
  // The cells equal to the last one are weighed once, for it: most rows end in one blank.
  const uint16_t last = cell_in(memory, columns_used - 1);
  int same_from = columns_used - 1;
  while (same_from > 0 && cell_in(memory, same_from - 1) == last) --same_from;
  {
    const CellStyle& style = attribute_style(uint8_t(last >> 8));
    const bool blank = style.invisible || glyphs.of[uint8_t(last)].space;
    if (!blank || style.underline || style.reverse) return tail;
    bg = style.bg;
    tail = same_from;
  }
  for (int x = same_from - 1; x >= 0; --x) {
    const CellStyle& style = attribute_style(memory[2 * x + 1]);
    const bool blank = style.invisible || glyphs.of[memory[2 * x]].space;
    if (!blank || style.underline || style.reverse) break;
    if (bg != -2 && style.bg != bg) break;
    bg = style.bg;
    tail = x;
  }
  return tail;
}

// The erase that blanks the emulated row from x in background bg, or nothing when the terminal
// cannot give that background (erasing takes the default one without back-colour-erase).
std::string erase_bytes(const TerminalScreen& s, const TerminalCaps& caps, int x, int bg) {
  if (!caps.back_colour_erase && bg >= 0) return {};
  if (s.columns == columns_used && !caps.el.empty()) return caps.el;
  if (!caps.ech.empty()) return with(caps.ech, columns_used - x);
  return {};
}

// Whether "repeat the last character" count more times is shorter than the count's one byte
// each (its bytes: CSI, the count's digits, "b").
[[gnu::always_inline]] constexpr bool repeat_pays(int count) {
  const int digits = count < 10 ? 1 : count < 100 ? 2 : 3;
  return count >= 2 && 3 + digits < count;
}

// How many cells after x, before end, are the same as the cell at x.
[[gnu::always_inline]] inline int same_after(const uint8_t* memory, int x, int end) {
  const uint16_t cell = cell_in(memory, x);
  int same = 0;
  while (x + 1 + same < end && cell_in(memory, x + 1 + same) == cell) ++same;
  return same;
}

// The fewest copies after a cell for which a repeat pays.
constexpr int min_paying_repeat = [] {
  int n = 1;
  while (!repeat_pays(n)) ++n;
  return n;
}();
static_assert(min_paying_repeat == 5);

// Whether the four cells after x are the same as cell (x + 4 within the row).
[[gnu::always_inline]] inline bool four_copies_follow(const uint8_t* memory, int x, uint16_t cell) {
  uint64_t next_four;
  std::memcpy(&next_four, memory + 2 * (x + 1), sizeof next_four);
  return next_four == uint64_t(cell) * 0x0001'0001'0001'0001u;  // four copies, whatever the byte order
}

// Where a run of one cell from x ends (excluded): after x1, or at the unwritable corner (-1:
// none) when that comes first.
[[gnu::always_inline]] inline int run_end_from(int x, int x1, int corner) {
  return corner > x ? std::min(x1 + 1, corner) : x1 + 1;
}

// The cells that the pen as it is already fits: those in the attribute it was found to fit
// for text (text_attr) and for blanks (blank_attr), -1 for none. The text attribute never hides
// its text (a hidden cell is a blank), so a hidden cell with a glyph is not taken.
struct FittingCells {
  const uint8_t* memory;  // the row in text memory
  const GlyphTable* table;
  int text_attr, blank_attr;
  bool repeats;  // the terminal repeats characters
  int run_end;   // where a run of one cell ends (the cells taken all lie before the corner)
};

// Cells per group of plain_group: four cells are one 64-bit load.
constexpr int cells_per_group = 4;

// Whether the four cells from x all show printable ASCII (blank included) in attribute attr, with
// no cell the same as the one after it (the fifth taken from next, as far as it counts): then none
// starts a repeat, and each is drawn as its own byte, which chars gets, in order.
[[gnu::always_inline]] inline bool plain_group(const uint8_t* memory, int x, uint8_t attr, uint16_t next,
                                               bool repeats, uint32_t& chars) {
  constexpr uint64_t lanes = 0x0001'0001'0001'0001u;  // one in each cell's 16 bits
  constexpr uint64_t high_bits = 0x8000 * lanes;
  uint64_t v;
  std::memcpy(&v, memory + 2 * x, sizeof v);
  if ((v & 0xFF00 * lanes) != (uint64_t(attr) << 8) * lanes) return false;
  const uint64_t c = v & 0x00FF * lanes;
  // Each character from 0x20 to 0x7E: at least 0x20 sets the lane's high bit when 0x7FE0 is
  // added, 0x7F or more sets it when 0x7F81 is (a lane holds at most 0xFF: no carry leaves it).
  if (((c + 0x7FE0 * lanes) & high_bits) != high_bits || ((c + 0x7F81 * lanes) & high_bits) != 0)
    return false;
  if (repeats) {
    const uint64_t same = v ^ (v >> 16 | uint64_t(next) << 48);  // a zero lane: a cell as its next
    if (((same - lanes) & ~same & high_bits) != 0) return false;
  }
  uint64_t packed = (c | c >> 8) & 0x0000'FFFF'0000'FFFFu;
  packed = (packed | packed >> 16) & 0xFFFF'FFFFu;
  chars = uint32_t(packed);
  return true;
}

// Copies the glyphs of the cells from x up to end (excluded) to out + waiting while each is in
// an attribute the pen fits and is not followed by a run of the same cell worth repeating; the
// first cell not taken. The drawing of most cells of a frame: kept out of line, and its inputs
// held in locals (a store through a char pointer may alias anything), so that its loop stays in
// registers.
[[gnu::noinline]] int copy_fitting_glyphs(const FittingCells& f, int x, int end, char* out, size_t& waiting) {
  const uint8_t* const memory = f.memory;
  const GlyphTable::Bytes* const glyphs = f.table->of.data();
  const int text_attr = f.text_attr, blank_attr = f.blank_attr, run_end = f.run_end;
  const bool repeats = f.repeats;
  size_t n = waiting;
  // Text and blanks in one attribute, the most of a page: four cells at a time (byte order as
  // text memory's, little-endian).
  const bool by_groups = std::endian::native == std::endian::little && f.table->ascii_as_is &&
                         text_attr >= 0 && text_attr == blank_attr;
  for (; x < end; ++x) {
    while (by_groups && x + cells_per_group <= end) {
      const int after = x + cells_per_group;
      // The cell after the group matters only where a repeat from the group's last cell could
      // pay; elsewhere it counts as different.
      const uint16_t last = cell_in(memory, after - 1);
      const uint16_t next =
          after - 1 + min_paying_repeat < run_end ? cell_in(memory, after) : uint16_t(~last);
      uint32_t chars = 0;
      if (!plain_group(memory, x, uint8_t(text_attr), next, repeats, chars)) break;
      std::memcpy(out + n, &chars, sizeof chars);
      n += sizeof chars;
      x = after;
    }
    if (x >= end) break;
    const uint16_t cell = cell_in(memory, x);
    const GlyphTable::Bytes& glyph = glyphs[uint8_t(cell)];
    if ((cell >> 8) != (glyph.space ? blank_attr : text_attr)) break;
    // A repeat pays from five copies on: the four cells after this one are looked at first, in
    // one load, as most are not all the same.
    if (repeats && glyph.size == 1 && x + min_paying_repeat < run_end &&
        four_copies_follow(memory, x, cell) && repeat_pays(same_after(memory, x, run_end)))
      break;
    std::memcpy(out + n, glyph.bytes.data(), glyph.bytes.size());
    n += glyph.size;
  }
  waiting = n;
  return x;
}

// Writes cells x0..x1 of row y, the same glyph repeated where the terminal can repeat it.
void write_run(TerminalScreen& s, const TerminalCaps& caps, const ScreenCells& cells, int y, int x0, int x1) {
  // The glyphs of cells that need neither a move nor a pen change wait here and go out together;
  // anything else written to the terminal's bytes sends them first. (A glyph is copied as its
  // four table bytes: the slack keeps the last in bounds.)
  std::array<char, 4 * columns_used + 4> glyphs;
  size_t waiting = 0;
  const auto send_glyphs = [&] {
    s.out.append(glyphs.data(), waiting);
    waiting = 0;
  };
  const GlyphTable& table = glyph_table(cells.utf8);
  // The attribute whose text (and whose blanks) the pen as it is was found to fit.
  int text_fits = -1, blanks_fit = -1;
  const uint8_t* const memory = cells.text_memory + y * row_bytes;
  const int corner = unwritable(s, caps, s.columns - 1, y) ? s.columns - 1 : -1;  // or none
  const bool repeats = !caps.rep.empty() && caps.ansi;
  // Cells taken in a stretch stop at the corner and where a write leaves the cursor waiting
  // to wrap (past the terminal's last column).
  const int stretch_end = std::min({x1 + 1, corner >= 0 ? corner : x1 + 1, s.columns});
  int x = x0;
  while (x <= x1) {
    if (s.pen_known && s.cursor_x == x && s.cursor_y == y && (text_fits >= 0 || blanks_fit >= 0) &&
        x < stretch_end) {
      const FittingCells f{memory, &table, text_fits, blanks_fit, repeats, run_end_from(x, x1, corner)};
      const int next = copy_fitting_glyphs(f, x, stretch_end, glyphs.data(), waiting);
      if (next > x) {
        advance_cursor(s, next - 1);
        x = next;
        if (x > x1) break;
      }
    }
    if (x == corner) {
      ++x;
      continue;
    }
    const uint16_t cell = cell_in(memory, x);
    const int attr = cell >> 8;
    const CellStyle& style = attribute_style(uint8_t(attr));
    const GlyphTable::Bytes& glyph = table.of[style.invisible ? uint8_t(' ') : uint8_t(cell)];
    const bool blank = glyph.space;
    int& fits = blank ? blanks_fit : text_fits;
    if (s.pen_known && s.cursor_x == x && s.cursor_y == y &&
        (fits == attr || pen_fits(s.pen, wanted_cell(cell, cells).style, blank))) {
      fits = attr;
      std::memcpy(glyphs.data() + waiting, glyph.bytes.data(), glyph.bytes.size());
      waiting += glyph.size;
      advance_cursor(s, x);
    } else {
      send_glyphs();
      write_cell(s, caps, wanted_cell(cell, cells), x, y);
      text_fits = blanks_fit = -1;
      fits = attr;
    }
    // A run of the same cell: "repeat the last character" where the terminal has it. Only
    // ASCII: some terminals (tmux 3.3a among them) repeat only ASCII characters right, and a
    // frame drawn with repeated box characters would come out short there.
    if (repeats && glyph.size == 1) {
      const int same = same_after(memory, x, run_end_from(x, x1, corner));
      if (repeat_pays(same) && s.cursor_x == x + 1) {
        send_glyphs();
        s.out += "\x1b[" + number(same) + "b";
        x += same;
        advance_cursor(s, x);
      }
    }
    ++x;
  }
  send_glyphs();
  // Every cell of the run now counts as shown, the unwritable corner too.
  std::memcpy(shown_row(s, y) + 2 * x0, memory + 2 * x0, size_t(2 * (x1 - x0 + 1)));
  std::memset(known_row(s, y) + x0, 1, size_t(x1 - x0 + 1));
}

// The erase of row y from column tail on, sent with the pen its blanks need; the cells count as
// shown.
void send_tail_erase(TerminalScreen& s, const TerminalCaps& caps, const ScreenCells& cells, int y, int tail,
                     const std::string& erase) {
  move_to(s, caps, tail, y);
  const Wanted w = wanted_cell(memory_cell(cells, y, tail), cells);
  if (!s.pen_known || !pen_fits(s.pen, w.style, true)) set_pen(s, caps, w.style);
  s.out += erase;
  const size_t n = size_t(columns_used - tail);
  std::memcpy(shown_row(s, y) + 2 * tail, cells.text_memory + y * row_bytes + 2 * tail, 2 * n);
  std::memset(known_row(s, y) + tail, 1, n);
  std::fill_n(link_row(s, y) + tail, n, uint16_t(0));
}

// Row y, none of whose cells the terminal is known to show (the first frame, a row a scroll
// brought in, every row after a clear): every cell has changed, so the row is written whole
// without weighing, its blank tail erased where that is shorter.
void draw_unknown_row(TerminalScreen& s, const TerminalCaps& caps, const ScreenCells& cells, int y) {
  int bg = -2;
  int tail = blank_tail(cells, y, bg);
  std::string erase;
  if (tail < columns_used) {
    erase = erase_bytes(s, caps, tail, bg);
    if (erase.empty() || size_t(columns_used - tail) <= erase.size()) {
      erase.clear();
      tail = columns_used;
    }
  }
  if (tail > 0) write_run(s, caps, cells, y, 0, tail - 1);
  if (!erase.empty()) send_tail_erase(s, caps, cells, y, tail, erase);
}

// in_place: the terminal shows the row where it is already.
void draw_row(TerminalScreen& s, const TerminalCaps& caps, const ScreenCells& cells, int y, bool in_place) {
  // Most rows of a frame are shown already (a scroll has moved them there).
  if (in_place) return;
  const uint8_t* shown = shown_row(s, y);
  const uint8_t* known = known_row(s, y);
  const uint8_t* memory = cells.text_memory + y * row_bytes;
  if (!caps.hyperlinks && std::memchr(known, 1, size_t(columns_used)) == nullptr) {
    draw_unknown_row(s, caps, cells, y);
    return;
  }
  // Where the terminal takes hyperlinks, a cell whose link is not the one it should carry has
  // changed too.
  LinkIds want_ids;
  uint16_t* const shown_ids = link_row(s, y);
  const uint16_t* want = nullptr;
  if (caps.hyperlinks) {
    wanted_links(s, cells, y, want_ids);
    want = want_ids.data();
  }
  auto differs = [&](int x) __attribute__((always_inline)) {
    return !known[x] || cell_in(shown, x) != cell_in(memory, x) ||
           (want != nullptr && shown_ids[x] != want[x]);
  };
  // A bold glyph may spill a pixel into the next column (xterm's bold font does): when one is
  // overwritten, the cell to its right is drawn again as well, or the pixel stays there. Bold
  // shows only on eight colours and on a monochrome display (intense); elsewhere a cell has
  // changed when it differs.
  const bool bold_shows = cells.style.mono_display || cells.style.terminal_colours < 16;
  std::array<uint8_t, columns_used + 1> dirty;
  if (bold_shows) {
    const GlyphTable& glyphs = glyph_table(cells.utf8);
    dirty[columns_used] = 0;
    for (int x = columns_used - 1; x >= 0; --x) {
      dirty[size_t(x)] = differs(x);
      if (!dirty[size_t(x)] || !known[x] || glyphs.of[shown[2 * x]].space) continue;
      const CellStyle& was = attribute_style(shown[2 * x + 1]);
      if (was.bold && !was.invisible) dirty[size_t(x + 1)] = 1;
    }
  }
  auto changed = [&](int x) __attribute__((always_inline)) {
    return bold_shows ? dirty[size_t(x)] != 0 : differs(x);
  };
  int first_change = 0;
  while (first_change < columns_used && !changed(first_change)) ++first_change;
  // Trailing blanks go out as one erase when that is shorter than writing the changed ones.
  int bg = -2;
  const int tail = blank_tail(cells, y, bg);
  int limit = columns_used;
  std::string erase;
  if (tail < columns_used) {
    int changed_in_tail = 0;
    for (int x = tail; x < columns_used; ++x) changed_in_tail += changed(x);
    erase = erase_bytes(s, caps, tail, bg);
    if (!erase.empty() && size_t(changed_in_tail) > erase.size())
      limit = tail;
    else
      erase.clear();
  }
  int x = first_change;
  while (x < limit) {
    if (!changed(x)) {
      ++x;
      continue;
    }
    // The run of changes, and beyond it unchanged gaps cheaper to rewrite than to skip.
    int end = x;
    for (;;) {
      while (end + 1 < limit && changed(end + 1)) ++end;
      int next = end + 1;
      while (next < limit && !changed(next)) ++next;
      if (next >= limit) break;
      // Rewriting a gap costs a byte a cell at least, and no ANSI move is longer than
      // longest_ansi_move: a long gap is skipped without weighing.
      if (caps.ansi && next - end - 1 > longest_ansi_move) break;
      const size_t skip = cheapest_move(probe_at(s, end + 1, y), caps, next, y).size();
      if (run_costs_more(s, caps, cells, y, end + 1, next - 1, skip)) break;
      end = next;
    }
    if (want == nullptr) {
      write_run(s, caps, cells, y, x, end);
    } else {
      // Each stretch of one link inside it, the link switched before it.
      for (int a = x; a <= end;) {
        int b = a;
        while (b < end && want[b + 1] == want[a]) ++b;
        set_link(s, want[a]);
        write_run(s, caps, cells, y, a, b);
        std::copy(want + a, want + b + 1, shown_ids + a);
        a = b + 1;
      }
    }
    x = end + 1;
  }
  // No link stays open past the row: erases, moves and other writers' bytes carry none.
  if (want != nullptr) set_link(s, 0);
  if (!erase.empty()) send_tail_erase(s, caps, cells, y, tail, erase);
}

// The columns past the emulated 80 of row y in the PC's black, as the PC's own screen edge
// would be: one erase where the terminal erases in the pen's colour, blanks otherwise.
void paint_margin(TerminalScreen& s, const TerminalCaps& caps, const ScreenCells& cells, int y) {
  const int width = s.columns - columns_used;
  move_to(s, caps, columns_used, y);
  CellStyle black = style_for_attribute(0x00, cells.style);
  black.invisible = false;
  if (!s.pen_known || !pen_fits(s.pen, black, true)) set_pen(s, caps, black);
  if (caps.back_colour_erase && !caps.el.empty()) {
    s.out += caps.el;
  } else {
    // Writing the bottom right corner would scroll where the terminal wraps at once.
    const bool corner_scrolls = caps.auto_margins && !caps.eat_newline_glitch && y == s.rows - 1;
    s.out.append(size_t(width - (corner_scrolls ? 1 : 0)), ' ');
    s.cursor_x = -1;  // at the wrap, or past the last blank: not known
  }
  s.margin_black[size_t(y)] = 1;
}

// ---- Scrolls -----------------------------------------------------------------------------

// The scrolling region top..bottom set (csr). The viewer asks for the same two regions at every
// line key, and filling in a capability is slow: the last few are kept.
std::string region_bytes(const TerminalCaps& caps, int top, int bottom) {
  struct Kept {
    std::string cap;
    int top = -1, bottom = -1;
    std::string bytes;
  };
  static std::array<Kept, 2> kept;
  static size_t next = 0;
  for (const Kept& k : kept)
    if (k.top == top && k.bottom == bottom && k.cap == caps.csr) return k.bytes;
  Kept& k = kept[next];
  next = (next + 1) % kept.size();
  k = Kept{caps.csr, top, bottom, with(caps.csr, top, bottom)};
  return k.bytes;
}

// The bytes that move rows top..bottom up (shift 1) or down (shift -1) by one row; the row that
// comes in is blank in a background that is not known. cursor_known: where the cursor ends.
std::string scroll_bytes(const TerminalScreen& s, const TerminalCaps& caps, int top, int bottom, int shift,
                         bool& cursor_known, int& cx, int& cy) {
  const int last = s.rows - 1;
  std::string by_lines, by_region;
  TerminalScreen& t = probe_at(s, s.cursor_x, s.cursor_y);  // where the cursor goes
  if (!caps.il1.empty() && !caps.dl1.empty()) {
    // Up: delete the top row, insert at the bottom (not needed when the bottom is the
    // terminal's last row). Down: delete the bottom row (not needed at the last row), insert at
    // the top.
    const int del = shift > 0 ? top : bottom, ins = shift > 0 ? bottom : top;
    const bool need_delete = shift > 0 || bottom != last;
    const bool need_insert = shift < 0 || bottom != last;
    if (need_delete) {
      by_lines += cheapest_move(t, caps, 0, del) + caps.dl1;
      t.cursor_x = 0;
      t.cursor_y = del;
    }
    if (need_insert) by_lines += cheapest_move(t, caps, 0, ins) + caps.il1;
  }
  if (!caps.csr.empty() && !caps.ind.empty() && !caps.ri.empty()) {
    const bool whole = top == 0 && bottom == last;
    if (!whole) by_region += region_bytes(caps, top, bottom);
    by_region += absolute_move(caps, 0, shift > 0 ? bottom : top) + (shift > 0 ? caps.ind : caps.ri);
    if (!whole) by_region += region_bytes(caps, 0, last);
  }
  if (!by_lines.empty() && (by_region.empty() || by_lines.size() <= by_region.size())) {
    cursor_known = true;
    cx = 0;
    cy = shift > 0 ? (bottom == last ? top : bottom) : top;  // where the last line operation was
    return by_lines;
  }
  cursor_known = false;
  cx = cy = -1;
  return by_region;
}

// Finds the longest block of rows that the new screen shows one row up or down from where the
// terminal shows them, and moves it there on the terminal when that saves bytes.
// in_place: for each row, whether the terminal shows it where it is; kept true for the rows that
// a scroll puts in place.
void scroll_if_it_pays(TerminalScreen& s, const TerminalCaps& caps, const ScreenCells& cells,
                       RowFlags& in_place) {
  int best_len = 0, best_top = 0, best_shift = 0;
  for (int shift : {1, -1}) {
    int run = 0;
    for (int y = 0; y < cells.rows; ++y) {
      if (run + (cells.rows - y) <= best_len) break;  // no longer block can come from here on
      // A row that matches is known in every cell: a cell not known matches nothing.
      const int from = y + shift;
      const bool moved =
          from >= 0 && from < cells.rows && !in_place[size_t(y)] && row_matches(s, cells, y, from);
      run = moved ? run + 1 : 0;
      if (run > best_len) {
        best_len = run;
        best_top = y - run + 1;
        best_shift = shift;
      }
    }
  }
  if (best_len < 2) return;
  // The block and the row that comes in: up, rows top .. top + len (the last comes in);
  // down, rows top - 1 .. top + len - 1 (the first comes in).
  const int top = best_shift > 0 ? best_top : best_top - 1;
  const int bottom = best_shift > 0 ? best_top + best_len : best_top + best_len - 1;
  if (top < 0 || bottom >= cells.rows) return;
  bool known = false;
  int cx = -1, cy = -1;
  const std::string bytes = scroll_bytes(s, caps, top, bottom, best_shift, known, cx, cy);
  if (bytes.empty() || bytes.size() >= size_t(best_len) * 40) return;
  // The row that comes in is blank in the pen's background on a terminal with back-colour-erase,
  // in the default one otherwise. Where that row reaches past the emulated screen (a wider or
  // taller terminal) the pen must be plain; otherwise the pen can take the style of the row's
  // own blanks first, so that they need not be sent.
  const int incoming = best_shift > 0 ? bottom : top;
  const bool spills = s.columns > columns_used || s.rows > cells.rows;
  bool filled = false;
  int fill_bg = -2;  // the row must end in blanks: their style is the fill
  if (caps.back_colour_erase && !spills && blank_tail(cells, incoming, fill_bg) < columns_used) {
    const Wanted last = wanted_cell(memory_cell(cells, incoming, columns_used - 1), cells);
    if (!s.pen_known || !pen_fits(s.pen, last.style, true)) set_pen(s, caps, last.style);
    filled = true;
  } else if (caps.back_colour_erase && spills && (!s.pen_known || s.pen.bg >= 0 || s.pen.reverse)) {
    screen_reset_pen(s, caps);
  }
  s.out += bytes;
  s.cursor_x = cx;
  s.cursor_y = cy;
  for (int y = best_top; y < best_top + best_len; ++y) in_place[size_t(y)] = 1;
  in_place[size_t(incoming)] = 0;
  if (best_shift > 0) {
    // The slot of the row that leaves the block takes the row that comes in.
    const int leaving = s.shown_slot[size_t(top)];
    for (int y = top; y < bottom; ++y) {
      s.shown_slot[size_t(y)] = s.shown_slot[size_t(y + 1)];
      s.margin_black[size_t(y)] = s.margin_black[size_t(y + 1)];
    }
    s.shown_slot[size_t(bottom)] = leaving;
  } else {
    const int leaving = s.shown_slot[size_t(bottom)];
    for (int y = bottom; y > top; --y) {
      s.shown_slot[size_t(y)] = s.shown_slot[size_t(y - 1)];
      s.margin_black[size_t(y)] = s.margin_black[size_t(y - 1)];
    }
    s.shown_slot[size_t(top)] = leaving;
  }
  s.margin_black[size_t(incoming)] = 0;
  forget_row(s, incoming);
  if (filled) {
    for (int x = 0; x < columns_used; ++x) {
      const uint16_t cell = memory_cell(cells, incoming, x);
      const Wanted w = wanted_cell(cell, cells);
      if (w.blank() && pen_fits(s.pen, w.style, true))
        show_cell(s, incoming, x, cell);  // already the blank it should be
    }
  }
}

bool ansi_like(const TerminalCaps& c) {
  return with(c.cup, 1, 2) == "\x1b[2;3H" && with(c.setaf, 1) == "\x1b[31m" &&
         with(c.setab, 1) == "\x1b[41m" && (c.colours < 16 || with(c.setaf, 9) == "\x1b[91m") &&
         c.bold == "\x1b[1m" && c.rev == "\x1b[7m" && c.smul == "\x1b[4m" && c.blink == "\x1b[5m";
}

// DEC private modes: Meta sends Esc (xterm's metaSendsEscape) and the wheel sends cursor keys
// in the alternate screen (alternateScroll).
constexpr const char* meta_sends_escape_on = "\x1b[?1036h";
constexpr const char* meta_sends_escape_off = "\x1b[?1036l";
constexpr const char* alternate_scroll_on = "\x1b[?1007h";
constexpr const char* alternate_scroll_off = "\x1b[?1007l";
// Button presses and releases reported (1000), in SGR form (1006): any column, and releases told
// apart. Off in the reverse order.
constexpr const char* mouse_reports_on = "\x1b[?1000h\x1b[?1006h";
constexpr const char* mouse_reports_off = "\x1b[?1006l\x1b[?1000l";

void set_terminal_modes(TerminalCaps& c) {
  c.modes_on = c.smkx;
  c.modes_off = c.rmkx;
  if (c.meta_key) {
    c.modes_on += meta_sends_escape_on;
    c.modes_off += meta_sends_escape_off;
  }
  if (c.ansi && !c.smcup.empty()) {
    c.modes_on += alternate_scroll_on;
    c.modes_off += alternate_scroll_off;
  }
}

}  // namespace

std::string fill_capability(const std::string& cap, int a, int b) {
  if (cap.empty()) return {};
  for (const KnownFilling& k : known_fillings)
    if (k.a == a && k.b == b && k.cap == cap) return std::string(k.bytes);
  const char* s = tiparm(cap.c_str(), a, b);
  return s ? terminfo_padded(s) : "";
}

TerminalCaps load_terminal_caps() {
  TerminalCaps c;
  const DescribedCaps d = described_caps();
  auto raw = [](const char* s) { return s != nullptr ? std::string(s) : std::string(); };
  auto ready = [&raw](const char* s) { return terminfo_padded(raw(s)); };  // without parameters
  c.cup = raw(d.cup);
  c.el = ready(d.el);
  c.ech = raw(d.ech);
  c.il1 = ready(d.il1);
  c.dl1 = ready(d.dl1);
  c.csr = raw(d.csr);
  c.ind = ready(d.ind);
  c.ri = ready(d.ri);
  c.rep = raw(d.rep);
  c.sgr0 = ready(d.sgr0);
  c.setaf = raw(d.setaf);
  c.setab = raw(d.setab);
  c.bold = ready(d.bold);
  c.blink = ready(d.blink);
  c.smul = ready(d.smul);
  c.rev = ready(d.rev);
  c.civis = ready(d.civis);
  c.cnorm = ready(d.cnorm);
  c.smcup = ready(d.smcup);
  c.rmcup = ready(d.rmcup);
  c.clear = ready(d.clear);
  c.bel = ready(d.bel);
  if (c.bel.empty()) c.bel = "\a";
  c.smkx = ready(d.smkx);
  c.rmkx = ready(d.rmkx);
  c.ss = raw(d.ss);
  // Se is a shape of its own (xterm's is the steady block, whatever the user chose); style 0
  // is the terminal's configured one.
  c.se = with(c.ss, 0);
  c.meta_key = d.km;
  c.links_described = d.hls != nullptr && *d.hls != 0;
  c.reports_mouse = d.kmous != nullptr && *d.kmous != 0;
  c.auto_margins = d.am;
  c.eat_newline_glitch = d.xenl;
  c.back_colour_erase = d.bce;
  const int colours = d.colors;
  c.colours = colours >= 16 ? 16 : colours >= 8 ? 8 : 0;
  c.colour_count = colours > 0 ? colours : 0;
  if (c.setaf.empty() || c.setab.empty()) c.colours = c.colour_count = 0;
  c.rgb = d.rgb;
  c.ansi = ansi_like(c);
  set_terminal_modes(c);
  return c;
}

TerminalCaps ansi_terminal_caps(int colours, bool back_colour_erase) {
  TerminalCaps c;
  c.cup = "\x1b[%i%p1%d;%p2%dH";
  c.el = "\x1b[K";
  c.ech = "\x1b[%p1%dX";
  c.il1 = "\x1b[L";
  c.dl1 = "\x1b[M";
  c.csr = "\x1b[%i%p1%d;%p2%dr";
  c.ind = "\n";
  c.ri = "\x1bM";
  c.sgr0 = "\x1b[m";
  c.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m";
  c.setab = "\x1b[%?%p1%{8}%<%t4%p1%d%e10%p1%{8}%-%d%;m";
  c.bold = "\x1b[1m";
  c.blink = "\x1b[5m";
  c.smul = "\x1b[4m";
  c.rev = "\x1b[7m";
  c.civis = "\x1b[?25l";
  c.cnorm = "\x1b[?25h";
  c.smcup = "\x1b[?1049h";
  c.rmcup = "\x1b[?1049l";
  c.clear = "\x1b[H\x1b[2J";
  c.bel = "\a";
  c.back_colour_erase = back_colour_erase;
  c.colours = colours;
  c.ansi = true;
  return c;
}

bool take_mouse_reports(TerminalCaps& c) {
  // xterm and its kin: ANSI forms, an alternate screen, the mouse's key string. The Linux
  // console's description names a mouse too, but the console reports it (through gpm) only in
  // the older form, which the decoder drops: there the mouse keeps its own selection.
  if (!c.ansi || c.smcup.empty() || !c.reports_mouse) return false;
  c.modes_on += mouse_reports_on;
  c.modes_off += mouse_reports_off;
  return true;
}

namespace {

// A table of n zeros (at every start and resize, before the first frame: filled as one block).
template <typename T>
void zeros(std::vector<T>& v, size_t n) {
  v.resize(n);
  if (n > 0) std::memset(v.data(), 0, n * sizeof(T));
}

template <typename T>
void clear_all(std::vector<T>& v) {
  if (!v.empty()) std::memset(v.data(), 0, v.size() * sizeof(T));
}

}  // namespace

void screen_reset(TerminalScreen& s, int rows, int columns) {
  s.rows = rows;
  s.columns = columns;
  const size_t n = size_t(std::max(rows, 0));
  zeros(s.shown, n * row_bytes);
  zeros(s.shown_known, n * columns_used);
  zeros(s.shown_all_known, n);
  s.shown_slot.resize(n);
  for (size_t y = 0; y < n; ++y) s.shown_slot[y] = int(y);
  zeros(s.margin_black, n);
  zeros(s.shown_link, n * columns_used);
  s.link_targets.clear();
  s.link_pen = 0;
  s.pen = CellStyle{};
  s.pen_known = false;
  s.cursor_x = s.cursor_y = -1;
  s.cursor_shown = -1;
  s.cursor_block = -1;
}

void screen_adopt_cells(TerminalScreen& s, const std::vector<uint32_t>& cells) {
  const size_t n = std::min(cells.size(), s.shown_slot.size() * columns_used);
  for (size_t i = 0; i < n; ++i)
    show_cell(s, int(i / columns_used), int(i % columns_used), uint16_t(cells[i]));
  std::fill(s.shown_link.begin(), s.shown_link.end(), uint16_t(0));  // nobody else writes links
}

void screen_reset_pen(TerminalScreen& s, const TerminalCaps& caps) {
  s.out += caps.ansi ? std::string("\x1b[m") : caps.sgr0;
  s.pen = CellStyle{};
  s.pen_known = true;
}

void screen_clear(TerminalScreen& s, const TerminalCaps& caps) {
  s.out += caps.sgr0;
  s.pen = CellStyle{};
  s.pen_known = true;
  s.out += caps.clear;
  // Blanks in the terminal's own colours, which no attribute is sure to give: not known.
  clear_all(s.shown_known);
  clear_all(s.shown_all_known);
  clear_all(s.margin_black);
  clear_all(s.shown_link);
  s.cursor_x = s.cursor_y = 0;
}

void screen_draw(TerminalScreen& s, const TerminalCaps& caps, const ScreenCells& cells, bool allow_scroll) {
  ScreenCells c = cells;
  c.rows = std::min(cells.rows, s.rows);
  if (c.rows <= 0) return;
  use_attribute_styles_of(c.style);
  // Room for a whole screen of plain cells, so that a full redraw does not grow the buffer
  // step by step.
  s.out.reserve(s.out.size() + size_t(c.rows) * columns_used * 2);
  const StyleContext& was = s.style;
  if (!(was == c.style)) {
    // Cells whose attribute now looks different (bit 7 when blinking is switched) are sent again.
    // Each attribute is weighed once (-1: not yet), and only for cells that are known: the first
    // frame, when the context is first named, knows none.
    std::array<int8_t, 256> looks_different;
    looks_different.fill(-1);
    uint8_t* const known = s.shown_known.data();
    uint8_t* const end = known + s.shown_known.size();
    for (uint8_t* k = known; (k = static_cast<uint8_t*>(std::memchr(k, 1, size_t(end - k)))) != nullptr;
         ++k) {
      const uint8_t attr = s.shown[2 * size_t(k - known) + 1];
      int8_t& different = looks_different[attr];
      if (different < 0) different = !(style_for_attribute(attr, was) == style_for_attribute(attr, c.style));
      if (different) *k = 0;
    }
    std::fill(s.shown_all_known.begin(), s.shown_all_known.end(), uint8_t(0));
    s.style = c.style;
  }
  if (s.link_targets.size() > max_link_targets) restart_link_table(s);
  // Which rows the terminal already shows where they are; a scroll puts more in place.
  RowFlags in_place(size_t(c.rows));
  for (int y = 0; y < c.rows; ++y)
    in_place[size_t(y)] = row_matches(s, c, y, y) && (!caps.hyperlinks || links_match(s, c, y));
  if (allow_scroll) scroll_if_it_pays(s, caps, c, in_place);
  const bool margins = s.columns > columns_used && !c.style.mono_display && c.style.terminal_colours > 0;
  for (int y = 0; y < c.rows; ++y) {
    draw_row(s, caps, c, y, in_place[size_t(y)] != 0);
    if (margins && !s.margin_black[size_t(y)]) paint_margin(s, caps, c, y);
  }
}

void screen_cursor(TerminalScreen& s, const TerminalCaps& caps, bool visible, int x, int y) {
  const bool inside = x >= 0 && y >= 0 && x < std::min(s.columns, columns_used) && y < s.rows;
  if (!inside) visible = false;
  if (visible || (caps.civis.empty() && inside)) move_to(s, caps, x, y);
  if (int(visible) != s.cursor_shown) {
    s.out += visible ? caps.cnorm : caps.civis;
    s.cursor_shown = visible;
  }
}

void screen_cursor_shape(TerminalScreen& s, const TerminalCaps& caps, bool block) {
  if (caps.ss.empty() || s.cursor_block == int(block)) return;
  constexpr int blinking_block = 1, blinking_underline = 3;  // the PC's cursor blinks
  s.out += with(caps.ss, block ? blinking_block : blinking_underline);
  s.cursor_block = block;
  s.cursor_shape_set = true;
}

void screen_restore_cursor_shape(TerminalScreen& s, const TerminalCaps& caps) {
  if (!s.cursor_shape_set) return;
  s.out += caps.se;
  s.cursor_shape_set = false;
  s.cursor_block = -1;
}

void screen_text(TerminalScreen& s, const TerminalCaps& caps, int x, int y, std::string_view text) {
  if (y < 0 || y >= s.rows || x >= s.columns) return;
  move_to(s, caps, std::max(x, 0), y);
  if (!s.pen_known || !(s.pen == CellStyle{})) screen_reset_pen(s, caps);
  const size_t room = size_t(s.columns - std::max(x, 0));
  s.out += text.substr(0, room);
  s.cursor_x = -1;
}
