// The screen writer, checked against a small model terminal: whatever the writer sends, the
// model must end up showing text memory exactly (glyphs and styles), with few bytes for the
// changes the viewer makes most (a one-row scroll, a page, a status digit).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "charset/cp437.h"
#include "platform/terminal/screen_writer.h"
#include "platform/terminal/style.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace {

// ---- A model ANSI terminal ----------------------------------------------------------------

struct ModelCell {
  char32_t glyph = U' ';
  CellStyle style;   // default colours are -1
  std::string link;  // the OSC 8 address the cell was written with
};

struct ModelTerminal {
  int rows, columns;
  bool bce;
  std::vector<ModelCell> cells;
  int x = 0, y = 0;
  bool wrap_pending = false;
  int top = 0, bottom;
  CellStyle pen;
  bool cursor_shown = true;
  char32_t last_glyph = U' ';
  std::string link;            // the OSC 8 link open now
  std::string osc;             // every OSC sequence seen, as sent
  std::vector<uint8_t> drawn;  // per cell: written or erased since it was last cleared

  ModelTerminal(int r, int c, bool back_colour_erase)
      : rows(r),
        columns(c),
        bce(back_colour_erase),
        cells(size_t(r * c)),
        bottom(r - 1),
        drawn(size_t(r * c)) {}

  ModelCell& at(int cx, int cy) { return cells[size_t(cy * columns + cx)]; }
  ModelCell blank() const {
    ModelCell b;
    if (bce) b.style.bg = pen.bg;
    return b;
  }
  void scroll_up(int from, int to) {
    for (int r = from; r < to; ++r)
      for (int c = 0; c < columns; ++c) at(c, r) = at(c, r + 1);
    for (int c = 0; c < columns; ++c) at(c, to) = blank();
  }
  void scroll_down(int from, int to) {
    for (int r = to; r > from; --r)
      for (int c = 0; c < columns; ++c) at(c, r) = at(c, r - 1);
    for (int c = 0; c < columns; ++c) at(c, from) = blank();
  }
  void put(char32_t g) {
    if (wrap_pending) {
      x = 0;
      wrap_pending = false;
      if (y == bottom)
        scroll_up(top, bottom);
      else if (y < rows - 1)
        ++y;
    }
    ModelCell& c = at(x, y);
    drawn[size_t(y * columns + x)] = 1;
    c.glyph = g;
    c.style = pen;
    c.link = link;
    last_glyph = g;
    if (x == columns - 1)
      wrap_pending = true;
    else
      ++x;
  }
  void sgr(const std::vector<int>& p) {
    for (size_t i = 0; i < p.size(); ++i) {
      const int v = p[i];
      if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {  // 256-colour forms
        (v == 38 ? pen.fg : pen.bg) = p[i + 2];
        i += 2;
      } else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {  // 24-bit forms
        (v == 38 ? pen.fg : pen.bg) = rgb_colour + (p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4]);
        i += 4;
      } else if (v == 0)
        pen = CellStyle{};
      else if (v == 1)
        pen.bold = true;
      else if (v == 4)
        pen.underline = true;
      else if (v == 5)
        pen.blink = true;
      else if (v == 7)
        pen.reverse = true;
      else if (v == 22)
        pen.bold = false;
      else if (v == 24)
        pen.underline = false;
      else if (v == 25)
        pen.blink = false;
      else if (v == 27)
        pen.reverse = false;
      else if (v >= 30 && v <= 37)
        pen.fg = v - 30;
      else if (v == 39)
        pen.fg = -1;
      else if (v >= 40 && v <= 47)
        pen.bg = v - 40;
      else if (v == 49)
        pen.bg = -1;
      else if (v >= 90 && v <= 97)
        pen.fg = v - 90 + 8;
      else if (v >= 100 && v <= 107)
        pen.bg = v - 100 + 8;
      else
        ADD_FAILURE() << "SGR " << v;
    }
  }
  void csi(const std::string& params, char f) {
    std::vector<int> p;
    bool priv = !params.empty() && params[0] == '?';
    std::string cur;
    for (char ch : priv ? params.substr(1) : params) {
      if (ch == ';') {
        p.push_back(cur.empty() ? -1 : std::stoi(cur));
        cur.clear();
      } else
        cur += ch;
    }
    p.push_back(cur.empty() ? -1 : std::stoi(cur));
    auto arg = [&](size_t i, int d) { return i < p.size() && p[i] >= 0 ? p[i] : d; };
    if (priv) {
      if (arg(0, 0) == 25) cursor_shown = f == 'h';
      return;
    }
    if ((f == 'h' || f == 'l') && arg(0, 0) == 34) return;  // screen's cursor visibility
    wrap_pending = f == 'm' ? wrap_pending : false;
    switch (f) {
      case 'H':
        y = arg(0, 1) - 1;
        x = arg(1, 1) - 1;
        break;
      case 'C': x = std::min(columns - 1, x + arg(0, 1)); break;
      case 'D': x = std::max(0, x - arg(0, 1)); break;
      case 'G': x = arg(0, 1) - 1; break;
      case 'd': y = arg(0, 1) - 1; break;
      case 'K':
        for (int c = x; c < columns; ++c) {
          at(c, y) = blank();
          drawn[size_t(y * columns + c)] = 1;
        }
        break;
      case 'X':
        for (int c = x; c < std::min(columns, x + arg(0, 1)); ++c) {
          at(c, y) = blank();
          drawn[size_t(y * columns + c)] = 1;
        }
        break;
      case 'J':
        for (ModelCell& c : cells) c = blank();
        break;
      case 'L':
        if (y >= top && y <= bottom) scroll_down(y, bottom);
        x = 0;
        break;
      case 'M':
        if (y >= top && y <= bottom) scroll_up(y, bottom);
        x = 0;
        break;
      case 'r':
        top = arg(0, 1) - 1;
        bottom = arg(1, rows) - 1;
        x = y = 0;
        break;
      case 'm':
        sgr(p.size() == 1 && p[0] < 0 ? std::vector<int>{0} : [&] {
          for (int& v : p)
            if (v < 0) v = 0;
          return p;
        }());
        break;
      case 'b':
        for (int i = 0; i < arg(0, 1); ++i) put(last_glyph);
        break;
      default: ADD_FAILURE() << "CSI " << params << f;
    }
  }
  void feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      const uint8_t b = uint8_t(bytes[i]);
      if (b == 0x1B) {
        ASSERT_LT(i + 1, bytes.size());
        if (bytes[i + 1] == '[') {
          size_t j = i + 2;
          while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
          ASSERT_LT(j, bytes.size());
          csi(bytes.substr(i + 2, j - i - 2), bytes[j]);
          i = j + 1;
        } else if (bytes[i + 1] == ']') {  // OSC, up to ST: only hyperlinks (8;params;address)
          const size_t st = bytes.find("\x1b\\", i);
          ASSERT_NE(st, std::string::npos);
          const std::string body = bytes.substr(i + 2, st - i - 2);
          osc += bytes.substr(i, st + 2 - i);
          ASSERT_EQ(body.substr(0, 2), "8;");
          link = body.substr(body.find(';', 2) + 1);
          i = st + 2;
        } else if (bytes[i + 1] == '(') {  // character set designation: always ASCII here
          i += 3;
        } else if (bytes[i + 1] == 'M') {
          wrap_pending = false;
          if (y == top)
            scroll_down(top, bottom);
          else if (y > 0)
            --y;
          i += 2;
        } else {
          ADD_FAILURE() << "ESC " << bytes[i + 1];
          i += 2;
        }
      } else if (b == '\r') {
        x = 0;
        wrap_pending = false;
        ++i;
      } else if (b == '\n') {
        wrap_pending = false;
        if (y == bottom)
          scroll_up(top, bottom);
        else if (y < rows - 1)
          ++y;
        ++i;
      } else if (b == '\b') {
        if (x > 0) --x;
        wrap_pending = false;
        ++i;
      } else if (b == 0x0E || b == 0x0F) {  // shift out and in: the character set stays ASCII
        ++i;
      } else if (b < 0x20) {
        ADD_FAILURE() << "control " << int(b);
        ++i;
      } else {
        // UTF-8
        char32_t cp = b;
        size_t n = 1;
        if (b >= 0xF0) {
          cp = b & 7;
          n = 4;
        } else if (b >= 0xE0) {
          cp = b & 15;
          n = 3;
        } else if (b >= 0xC0) {
          cp = b & 31;
          n = 2;
        }
        for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (uint8_t(bytes[i + k]) & 0x3F);
        put(cp);
        i += n;
      }
    }
  }
};

// A style as it shows: colours in reverse video as the two colours swapped (bold aside, which
// some terminals apply to the foreground before swapping).
CellStyle shown(CellStyle c) {
  // A writer may reach the same look by swapping the colours or by reverse video, so both are
  // brought to one form: colours 7 and 0 reversed become 0 and 7. A default colour of -1 can't be
  // swapped, as it means something different on each side.
  if (c.reverse && c.fg >= 0 && c.bg >= 0 && !c.bold) {
    std::swap(c.fg, c.bg);
    c.reverse = false;
  }
  return c;
}

// ---- Text memory ---------------------------------------------------------------------------

struct Memory {
  // Each cell is a character byte followed by its attribute byte, 80 cells to a row, so column 79
  // of row 24 starts at 24 * 160 + 158 = 3998. Unwritten cells hold 0 in both bytes.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(100 * 160, 0);
  void put(int x, int y, uint8_t attr, const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
      bytes[size_t(y * 160 + (x + int(i)) * 2)] = uint8_t(s[i]);
      bytes[size_t(y * 160 + (x + int(i)) * 2 + 1)] = attr;
    }
  }
  void fill_row(int y, uint8_t attr) { put(0, y, attr, std::string(80, ' ')); }
};

// A viewer-like screen: status rows in 70h, text rows of numbered lines from `first` in 07h.
void viewer_page(Memory& m, int rows, int first, int count) {
  m.put(0, 0, 0x70, std::string(80, ' '));
  m.put(0, 0, 0x70, "Title of the document");
  for (int r = 1; r < rows - 1; ++r) {
    m.fill_row(r, 0x07);
    const int line = first + r - 1;
    if (line <= count)
      m.put(0, r, 0x07, "Line " + std::to_string(line) + " of a text that goes on for a while.");
  }
  m.put(0, rows - 1, 0x70, std::string(80, ' '));
  char buf[32];
  std::snprintf(buf, sizeof buf, " L:%5d", first + rows - 3);
  m.put(0, rows - 1, 0x70, buf);
}

// Joins the writer's state, the model and the style context for one test. A test that calls
// screen_draw itself must feed screen.out to the model and clear it before using expect_shows, as
// draw does; otherwise the model falls behind what the writer believes is shown.
struct Writer {
  TerminalCaps caps;
  TerminalScreen screen;
  ModelTerminal model;
  StyleContext style;
  size_t last_bytes = 0;

  Writer(int rows, int columns, bool bce, bool ansi = true, int colours = 16,
         Palette palette = Palette::terminal)
      : caps(ansi_terminal_caps(colours, bce)), model(rows, columns, bce) {
    // The flag has to be set before start, which already hands caps to screen_clear.
    caps.ansi = ansi;
    start(rows, columns);
    style.palette = palette;
  }
  // A terminal as its terminfo description has it.
  Writer(int rows, int columns, const TerminalCaps& described)
      : caps(described), model(rows, columns, described.back_colour_erase) {
    start(rows, columns);
  }
  void start(int rows, int columns) {
    style.terminal_colours = caps.colours;
    style.blink_enabled = false;
    screen_reset(screen, rows, columns);
    screen_clear(screen, caps);
  }

  void draw(const Memory& m, int rows, bool scroll = true) {
    screen_draw(screen, caps, ScreenCells{m.bytes.data(), rows, style, true}, scroll);
    last_bytes = screen.out.size();
    model.feed(screen.out);
    screen.out.clear();
  }

  // The model shows text memory exactly; columns past 80 are blank in the PC's black.
  void expect_shows(const Memory& m, int rows) {
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < model.columns; ++x) {
        const ModelCell& got = model.at(x, y);
        if (x >= 80) {
          EXPECT_EQ(got.glyph, U' ');
          EXPECT_EQ(got.style.bg, style_for_attribute(0x00, style).bg)
              << "column " << x + 1 << " row " << y + 1;
          continue;
        }
        const uint8_t ch = m.bytes[size_t(y * 160 + x * 2)], attr = m.bytes[size_t(y * 160 + x * 2 + 1)];
        CellStyle want = style_for_attribute(attr, style);
        const char32_t glyph = want.invisible ? U' ' : cp437_screen_glyph(ch);
        ASSERT_EQ(got.glyph, glyph) << "glyph at column " << x + 1 << " row " << y + 1;
        // The model has no invisible style, as sgr never sets it. Hidden text is expected as a
        // blank instead, so the flag is dropped before styles are compared.
        want.invisible = false;
        // A reversed blank shows its foreground colour, so that is the side compared. Bold, blink
        // and the unseen colour may differ, which leaves the writer free to keep the pen it has.
        if (glyph == U' ') {  // a blank shows its background, reverse and underline only
          EXPECT_EQ(got.style.reverse, want.reverse);
          EXPECT_EQ(got.style.underline, want.underline);
          EXPECT_EQ(want.reverse ? got.style.fg : got.style.bg, want.reverse ? want.fg : want.bg)
              << "blank at column " << x + 1 << " row " << y + 1;
        } else {
          ASSERT_EQ(shown(got.style), shown(want)) << "style at column " << x + 1 << " row " << y + 1;
        }
      }
    }
  }
};

struct Terminal {
  const char* name;
  int columns;
  bool bce;
  bool ansi;
  int colours;
  Palette palette = Palette::terminal;
};
constexpr Terminal terminals[] = {
    {"xterm_80", 80, true, true, 16},
    {"tmux_80_no_bce", 80, false, true, 16},
    {"wide_100", 100, true, true, 16},
    {"wide_100_no_bce", 100, false, true, 16},
    {"wide_100_pc_palette", 100, true, true, 16, Palette::rgb},
    {"terminfo_forms", 80, true, false, 16},
    {"eight_colours", 80, false, true, 8},
    {"pc_palette_24_bit", 80, true, true, 16, Palette::rgb},
    {"pc_palette_24_bit_terminfo_forms", 80, true, false, 16, Palette::rgb},
    {"pc_palette_256", 80, false, true, 16, Palette::cube256},
};

class WriterOn : public ::testing::TestWithParam<Terminal> {};

TEST_P(WriterOn, PagingScrollingAndStatusChangesShowExactly) {
  const Terminal& t = GetParam();
  Writer w(25, t.columns, t.bce, t.ansi, t.colours, t.palette);
  Memory m;
  viewer_page(m, 25, 1, 100);
  w.draw(m, 25);
  w.expect_shows(m, 25);
  // Line down, line down, line up, page down, end: each time what text memory holds.
  for (int first : {2, 3, 2, 24, 78, 1}) {
    viewer_page(m, 25, first, 100);
    w.draw(m, 25);
    w.expect_shows(m, 25);
  }
}

TEST_P(WriterOn, RandomCellsAndAttributesShowExactly) {
  const Terminal& t = GetParam();
  Writer w(25, t.columns, t.bce, t.ansi, t.colours, t.palette);
  std::mt19937 rng(437);
  Memory m;
  for (int round = 0; round < 30; ++round) {
    // Mostly small changes, sometimes a whole new screen; every glyph and attribute occurs.
    const int changes = round % 7 == 0 ? 2000 : int(rng() % 40);
    for (int i = 0; i < changes; ++i) {
      const int x = int(rng() % 80), y = int(rng() % 25);
      const uint8_t ch = uint8_t(rng() % 4 == 0 ? ' ' : rng() % 256),
                    attr = uint8_t(rng() % 4 == 0 ? 0x07 : rng() % 256);
      m.put(x, y, attr, std::string(1, char(ch)));
    }
    // From this round on, cells with bit 7 set look different although their bytes may be the
    // same, so the writer has to notice a change of style as well as of bytes.
    if (round == 12) w.style.blink_enabled = true;  // bit 7 switches its meaning
    if (round % 5 == 0) {                           // a block of rows moved by one
      const int dir = round % 10 == 0 ? 1 : -1;
      // The source rows come from a snapshot. Copying in place with dir = -1 would read rows
      // already overwritten and fill rows 3 to 19 with row 2.
      std::vector<uint8_t> copy = m.bytes;
      for (int y = 3; y < 20; ++y)
        std::copy_n(&copy[size_t((y + dir) * 160)], 160, &m.bytes[size_t(y * 160)]);
    }
    w.draw(m, 25);
    w.expect_shows(m, 25);
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, WriterOn, ::testing::ValuesIn(terminals),
                         [](const ::testing::TestParamInfo<Terminal>& i) {
                           return std::string(i.param.name);
                         });

// Real descriptions from the terminfo database, padded ones (vt100) among them: what goes out
// must show text memory exactly, with no "$<" padding marks on the screen.
class WriterOnDescription : public ::testing::TestWithParam<const char*> {};

TEST_P(WriterOnDescription, ScreensShowExactlyWithoutPaddingMarks) {
  ASSERT_TRUE(setup_terminfo_named(GetParam()));
  Writer w(25, 80, load_terminal_caps());
  std::mt19937 rng(12);
  Memory m;
  std::string sent;
  for (int round = 0; round < 12; ++round) {
    viewer_page(m, 25, 1 + round, 100);
    for (int i = 0; i < (round % 4 == 0 ? 500 : 20); ++i)
      m.put(int(rng() % 80), int(rng() % 25), uint8_t(rng() % 256), std::string(1, char(' ' + rng() % 95)));
    screen_draw(w.screen, w.caps, ScreenCells{m.bytes.data(), 25, w.style, true}, true);
    screen_cursor(w.screen, w.caps, round % 2 == 0, 3, 24);
    sent += w.screen.out;
    w.model.feed(w.screen.out);
    w.screen.out.clear();
    w.expect_shows(m, 25);
  }
  EXPECT_EQ(sent.find("$<"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Descriptions, WriterOnDescription,
                         ::testing::Values("vt100", "vt102", "xterm", "xterm-256color", "linux", "screen",
                                           "tmux-256color", "st-256color", "rxvt-unicode-256color"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           std::string n = i.param;
                           for (char& c : n)
                             if (!std::isalnum(uint8_t(c))) c = '_';
                           return n;
                         });

// Capabilities filled in at every start come from a table of their common spellings: each
// gives what terminfo's own filling gives.
TEST(Writer, CapabilitiesAreFilledInAsTerminfoFillsThem) {
  for (const char* term : {"xterm", "xterm-256color", "xterm-16color", "xterm-direct", "linux",
                           "screen-256color", "tmux-256color", "rxvt-unicode-256color", "vt100"}) {
    ASSERT_TRUE(setup_terminfo_named(term)) << term;
    const TerminalCaps caps = load_terminal_caps();
    const struct {
      const std::string& cap;
      int a, b;
    } fillings[] = {{caps.cup, 1, 2},   {caps.cup, 24, 79}, {caps.setaf, 1, 0}, {caps.setaf, 9, 0},
                    {caps.setab, 1, 0}, {caps.setab, 9, 0}, {caps.ss, 0, 0},    {caps.ss, 3, 0}};
    for (const auto& f : fillings) {
      if (f.cap.empty()) continue;
      const char* by_terminfo = tiparm(f.cap.c_str(), f.a, f.b);
      ASSERT_NE(by_terminfo, nullptr) << term;
      EXPECT_EQ(fill_capability(f.cap, f.a, f.b), terminfo_padded(by_terminfo)) << term << " " << f.cap;
    }
  }
}

// What goes on with the screen and off on every way out, by description.
TEST(Writer, ModesByDescription) {
  // Each off string undoes its on string item by item: h pairs with l, and ESC = with ESC >. A
  // mode added to one needs its partner in the other, or it would stay set after the viewer ends.
  const struct {
    const char* term;
    const char* on;
    const char* off;
  } cases[] = {
      {"xterm-256color", "\x1b[?1h\x1b=\x1b[?1036h\x1b[?1007h", "\x1b[?1l\x1b>\x1b[?1036l\x1b[?1007l"},
      {"st-256color", "\x1b[?1h\x1b=\x1b[?1007h", "\x1b[?1l\x1b>\x1b[?1007l"},  // no Meta as bit 7
      {"rxvt-unicode-256color", "\x1b=\x1b[?1036h", "\x1b>\x1b[?1036l"},
      {"linux", "", ""},  // no keypad-transmit string, no alternate screen
      {"vt100", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(setup_terminfo_named(c.term)) << c.term;
    const TerminalCaps caps = load_terminal_caps();
    EXPECT_EQ(caps.modes_on, c.on) << c.term;
    EXPECT_EQ(caps.modes_off, c.off) << c.term;
  }
}

// Mouse reports, when asked for: on ANSI terminals whose description has the mouse's key string,
// after the other modes on, and off after them on every way out; elsewhere nothing changes.
TEST(Writer, MouseReportsWhereTheDescriptionReportsTheMouse) {
  const struct {
    const char* term;
    bool taken;
  } cases[] = {{"xterm-256color", true}, {"xterm", true},  {"tmux-256color", true}, {"st-256color", true},
               {"screen", true},         {"vt100", false}, {"vt102", false},        {"linux", false}};
  for (const auto& c : cases) {
    ASSERT_TRUE(setup_terminfo_named(c.term)) << c.term;
    const TerminalCaps plain = load_terminal_caps();
    TerminalCaps caps = plain;
    EXPECT_EQ(take_mouse_reports(caps), c.taken) << c.term;
    if (c.taken) {
      EXPECT_EQ(caps.modes_on, plain.modes_on + "\x1b[?1000h\x1b[?1006h") << c.term;
      EXPECT_EQ(caps.modes_off, plain.modes_off + "\x1b[?1006l\x1b[?1000l") << c.term;
    } else {
      EXPECT_EQ(caps.modes_on, plain.modes_on) << c.term;
      EXPECT_EQ(caps.modes_off, plain.modes_off) << c.term;
    }
  }
}

TEST(Writer, CursorShapeOnlyWhenItChangesAndOnlyWhereItCanBeSet) {
  ASSERT_TRUE(setup_terminfo_named("xterm-256color"));
  TerminalCaps caps = load_terminal_caps();
  TerminalScreen s;
  screen_reset(s, 25, 80);
  screen_cursor_shape(s, caps, false);
  EXPECT_EQ(s.out, "\x1b[3 q");  // a blinking underline, as the PC's
  screen_cursor_shape(s, caps, false);
  EXPECT_EQ(s.out, "\x1b[3 q");
  screen_cursor_shape(s, caps, true);
  EXPECT_EQ(s.out, "\x1b[3 q\x1b[1 q");
  // On the way out: the terminal's own shape (style 0), not the description's Se (a steady
  // block), and only once; a reset of the screen (a resize) does not forget that it is owed.
  screen_reset(s, 30, 80);
  s.out.clear();
  screen_restore_cursor_shape(s, caps);
  EXPECT_EQ(s.out, "\x1b[0 q");
  screen_restore_cursor_shape(s, caps);
  EXPECT_EQ(s.out, "\x1b[0 q");
  // A screen whose shape was never set is left with the user's.
  TerminalScreen untouched;
  screen_reset(untouched, 25, 80);
  screen_restore_cursor_shape(untouched, caps);
  EXPECT_EQ(untouched.out, "");
  ASSERT_TRUE(setup_terminfo_named("linux"));
  caps = load_terminal_caps();
  s.out.clear();
  screen_cursor_shape(s, caps, true);
  screen_restore_cursor_shape(s, caps);
  EXPECT_EQ(s.out, "");
}

// The viewer's line step on a status row and a page in each other's colours: the pen goes
// from one to the other with reverse video, not with two long colour codes.
TEST(Writer, ALineStepBetweenSwappedColoursCostsOneShortSwitch) {
  for (Palette palette : {Palette::terminal, Palette::cube256, Palette::rgb}) {
    Writer w(25, 80, true, true, 16, palette);
    Memory m;
    viewer_page(m, 25, 1, 100);
    w.draw(m, 25);
    viewer_page(m, 25, 2, 100);
    w.draw(m, 25);
    viewer_page(m, 25, 3, 100);
    screen_draw(w.screen, w.caps, ScreenCells{m.bytes.data(), 25, w.style, true}, true);
    const std::string out = w.screen.out;
    w.model.feed(out);
    w.screen.out.clear();
    w.expect_shows(m, 25);
    EXPECT_EQ(out.find("38;"), std::string::npos) << out;
    EXPECT_LE(out.size(), 44u + 30u) << out;
  }
}

TEST(Writer, RepeatsOnlyAsciiCharacters) {
  Writer w(25, 80, true);
  // The template sends the character once and then a count less by one, so 60 equals signs become
  // one followed by ESC[59b. The frame line is three bytes in UTF-8 and must be written out 60
  // times.
  w.caps.rep = "%p1%c\x1b[%p2%{1}%-%db";
  Memory m;
  for (int y = 0; y < 25; ++y) m.fill_row(y, 0x07);
  m.put(0, 2, 0x1F, std::string(60, char(0xC4)));  // a frame's line
  m.put(0, 3, 0x1F, std::string(60, '='));
  w.draw(m, 25);
  w.expect_shows(m, 25);
  // Reset and clear make the writer forget what is shown; without them a second draw of the same
  // memory would send nothing to search.
  screen_reset(w.screen, 25, 80);
  screen_clear(w.screen, w.caps);
  screen_draw(w.screen, w.caps, ScreenCells{m.bytes.data(), 25, w.style, true}, false);
  const std::string sent = w.screen.out;
  EXPECT_NE(sent.find("=\x1b[59b"), std::string::npos) << sent;
  size_t lines = 0;
  for (size_t at = sent.find("\u2500"); at != std::string::npos; at = sent.find("\u2500", at + 1)) ++lines;
  EXPECT_EQ(lines, 60u);
}

TEST(Writer, ALineDownSendsTheNewRowAndTheChangedDigitsOnly) {
  Writer w(25, 80, true);
  Memory m;
  viewer_page(m, 25, 1, 100);
  w.draw(m, 25);
  viewer_page(m, 25, 2, 100);
  TerminalScreen before = w.screen;
  screen_draw(w.screen, w.caps, ScreenCells{m.bytes.data(), 25, w.style, true}, true);
  const std::string out = w.screen.out;
  w.model.feed(out);
  w.screen.out.clear();
  w.expect_shows(m, 25);
  // The rows move by line delete and insert; only the new bottom text row is written out.
  EXPECT_NE(out.find("\x1b[M"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[L"), std::string::npos) << out;
  EXPECT_NE(out.find("Line 24 of"), std::string::npos);
  EXPECT_EQ(out.find("Line 23 of"), std::string::npos);
  EXPECT_LE(out.size(), 44u + 47u) << out;  // the 44-character row and at most 47 more
}

TEST(Writer, NothingChangedSendsNothing) {
  Writer w(25, 80, true);
  Memory m;
  viewer_page(m, 25, 1, 100);
  w.draw(m, 25);
  w.draw(m, 25);
  EXPECT_EQ(w.last_bytes, 0u);
}

TEST(Writer, AWriteIntoTheLastColumnNeverLeavesTheCursorWhereItIsNot) {
  // After column 80 of an 80-column terminal the cursor waits to wrap: the next cell written
  // on another row must get a move of its own.
  Writer w(25, 80, true);
  Memory m;
  for (int y = 0; y < 25; ++y) m.fill_row(y, 0x07);
  w.draw(m, 25);
  // After X the model's cursor is still at x = 79 on row 4, so a relative move reckoned from the
  // start of row 5 would put Y in the wrong place.
  m.put(79, 4, 0x1E, "X");
  m.put(0, 5, 0x1E, "Y");
  m.put(79, 24, 0x4F, "Z");  // the bottom right corner
  w.draw(m, 25);
  w.expect_shows(m, 25);
  EXPECT_EQ(w.model.rows, 25);
  EXPECT_EQ(w.model.at(0, 0).glyph, U' ');  // nothing scrolled
}

TEST(Writer, CursorShowsAndHidesOnlyWhenItChanges) {
  Writer w(25, 80, true);
  screen_cursor(w.screen, w.caps, true, 4, 23);
  EXPECT_NE(w.screen.out.find("\x1b[?25h"), std::string::npos);
  w.model.feed(w.screen.out);
  w.screen.out.clear();
  EXPECT_EQ(w.model.x, 4);
  EXPECT_EQ(w.model.y, 23);
  screen_cursor(w.screen, w.caps, true, 4, 23);
  EXPECT_EQ(w.screen.out, "");
  // Hiding must send only the mode switch: the position 0, 0 is not the current one, yet no move
  // goes out.
  screen_cursor(w.screen, w.caps, false, 0, 0);
  EXPECT_EQ(w.screen.out, "\x1b[?25l");
}

// A terminal without civis (vt100) shows its cursor all the time: hidden, it is parked where
// the caller says, and never told to hide or show.
TEST(Writer, ACursorThatCannotBeHiddenIsParked) {
  Writer w(25, 80, true);
  w.caps.civis.clear();
  w.caps.cnorm.clear();
  screen_cursor(w.screen, w.caps, false, 79, 24);
  w.model.feed(w.screen.out);
  EXPECT_EQ(w.model.x, 79);
  EXPECT_EQ(w.model.y, 24);
  w.screen.out.clear();
  screen_cursor(w.screen, w.caps, false, 79, 24);
  EXPECT_EQ(w.screen.out, "");
  screen_cursor(w.screen, w.caps, true, 4, 23);
  w.model.feed(w.screen.out);
  EXPECT_EQ(w.model.x, 4);
  w.screen.out.clear();
  screen_cursor(w.screen, w.caps, false, 79, 40);  // off the screen: left where it is
  EXPECT_EQ(w.screen.out, "");
}

}  // namespace

// ---- Hyperlinks ----------------------------------------------------------------------------

// A page of text rows 1..23 from `lines` (line `first` at the top), status rows around it.
void page_of(Memory& m, const std::vector<std::string>& lines, int first) {
  m.put(0, 0, 0x70, std::string(80, ' '));
  m.put(0, 0, 0x70, "Links");
  for (int r = 1; r < 24; ++r) {
    m.fill_row(r, 0x07);
    const size_t line = size_t(first + r - 1);
    if (line < lines.size()) m.put(0, r, 0x07, lines[line]);
  }
  m.put(0, 24, 0x70, std::string(80, ' '));
  m.put(0, 24, 0x70, " L:" + std::to_string(first));
}

// The address each model cell should carry: (row, first column, address) for every link.
struct ExpectedLink {
  int row, column;
  std::string address;
};

void expect_links(const Writer& w, const std::vector<ExpectedLink>& links) {
  for (int y = 0; y < w.model.rows; ++y) {
    for (int x = 0; x < w.model.columns; ++x) {
      std::string want;
      for (const ExpectedLink& l : links)
        if (l.row == y && x >= l.column && x < l.column + int(l.address.size())) want = l.address;
      EXPECT_EQ(w.model.cells[size_t(y * w.model.columns + x)].link, want)
          << "column " << x + 1 << " row " << y + 1;
    }
  }
}

std::vector<std::string> lines_with_addresses() {
  std::vector<std::string> lines;
  for (int i = 0; i < 60; ++i) lines.push_back("Line " + std::to_string(i) + " of plain text.");
  lines[3] = "  [1] https://example.org/track";
  lines[5] = "See https://a.example/x?y=1, or (http://b.example/p).";
  lines[30] = "Nothing here but http:// alone and xhttps://not.one";
  return lines;
}

TEST(Writer, AddressesGoOutAsHyperlinksThatFollowScrollsAndChanges) {
  Writer w(25, 80, true);
  w.caps.hyperlinks = true;
  const std::vector<std::string> lines = lines_with_addresses();
  Memory m;
  page_of(m, lines, 0);
  w.draw(m, 25);
  w.expect_shows(m, 25);
  expect_links(w, {{4, 6, "https://example.org/track"},
                   {6, 4, "https://a.example/x?y=1"},
                   {6, 33, "http://b.example/p"}});
  // A line down moves the rows with line delete and insert; their links move with them, and
  // nothing is sent again for them.
  page_of(m, lines, 1);
  w.model.osc.clear();
  w.draw(m, 25);
  w.expect_shows(m, 25);
  EXPECT_EQ(w.model.osc, "");
  expect_links(w, {{3, 6, "https://example.org/track"},
                   {5, 4, "https://a.example/x?y=1"},
                   {5, 33, "http://b.example/p"}});
  // The address changes while the cells of what stays an address do not: they are sent again
  // with the new one.
  Memory changed = m;
  changed.put(0, 3, 0x07, "  [1] https://example.org/tr ck");
  w.draw(changed, 25);
  w.expect_shows(changed, 25);
  expect_links(
      w,
      {{3, 6, "https://example.org/tr"}, {5, 4, "https://a.example/x?y=1"}, {5, 33, "http://b.example/p"}});
  // The address that runs into the last column carries none (the rest of it may lie past the
  // edge).
  changed.put(50, 8, 0x07, "https://cut.example/that-goes-on-and-on");
  w.draw(changed, 25);
  w.expect_shows(changed, 25);
  expect_links(
      w,
      {{3, 6, "https://example.org/tr"}, {5, 4, "https://a.example/x?y=1"}, {5, 33, "http://b.example/p"}});
  // Every link sequence the writer sent was closed on its row: no erase or move carries one.
  EXPECT_EQ(w.model.link, "");
}

TEST(Writer, NoLinkBytesWhereLinksAreOffOrAFrameHasNoAddress) {
  const std::vector<std::string> lines = lines_with_addresses();
  Writer on(25, 80, true), off(25, 80, true);
  on.caps.hyperlinks = true;
  Memory m;
  // Frames from line 8 on show no address (line 30's are not ones): the bytes are the same.
  for (int first = 8; first < 14; ++first) {
    page_of(m, lines, first);
    on.draw(m, 25);
    off.draw(m, 25);
    EXPECT_EQ(on.last_bytes, off.last_bytes) << "top line " << first;
  }
  EXPECT_EQ(on.model.osc, "");
  // Where links are off, a page with addresses sends none.
  page_of(m, lines, 0);
  off.draw(m, 25);
  off.expect_shows(m, 25);
  EXPECT_EQ(off.model.osc, "");
  expect_links(off, {});
}

TEST(Writer, OnlyPrintableAsciiReachesTheTerminalInsideALink) {
  Writer w(25, 80, true);
  w.caps.hyperlinks = true;
  Memory m;
  page_of(m, {}, 0);
  // Text memory holds control-range characters (glyphs on the PC) after the address.
  m.put(0, 2, 0x07, std::string("https://x.example/a\x1b]8;;evil\x07/b\x9b") + "c");
  w.draw(m, 25);
  w.expect_shows(m, 25);
  expect_links(w, {{2, 0, "https://x.example/a"}});
  ASSERT_NE(w.model.osc, "");
  // Each sequence: ESC ] 8 ; ; address ESC \, the address in printable ASCII.
  const std::string& osc = w.model.osc;
  for (size_t at = 0; at < osc.size();) {
    ASSERT_EQ(osc.compare(at, 5, "\x1b]8;;"), 0) << osc;
    const size_t st = osc.find("\x1b\\", at + 5);
    ASSERT_NE(st, std::string::npos);
    for (size_t i = at + 5; i < st; ++i) EXPECT_TRUE(osc[i] > 0x20 && osc[i] < 0x7F) << int(osc[i]);
    at = st + 2;
  }
}

// xterm's bold font spills a pixel of a bold glyph into the next column: where a bold glyph is
// overwritten, the cell to its right is drawn again too (or erased), even though it did not
// change, and only there.
TEST(Writer, TheCellRightOfAnOverwrittenBoldGlyphIsDrawnAgain) {
  struct Case {
    const char* name;
    uint8_t was_attr, now_attr;
    char was, now;
    bool right_drawn;
  };
  // On eight colours a bright foreground (0Fh, 0Eh) is bold.
  const Case cases[] = {
      {"bold block to blank", 0x0F, 0x07, char(0xDB), ' ', true},
      {"bold block to another bold glyph", 0x0F, 0x0E, char(0xDB), char(0xB2), true},
      {"bold block to plain", 0x0F, 0x07, char(0xDB), 'x', true},
      {"plain block to blank", 0x07, 0x07, char(0xDB), ' ', false},
      {"bold blank to text", 0x0F, 0x07, ' ', 'x', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Writer w(25, 80, false, true, 8);
    Memory m;
    for (int y = 0; y < 25; ++y) m.fill_row(y, 0x07);
    m.put(10, 3, 0x07, "left");
    m.put(20, 3, c.was_attr, std::string(1, c.was));
    m.put(30, 3, 0x07, "right");
    w.draw(m, 25);
    std::fill(w.model.drawn.begin(), w.model.drawn.end(), uint8_t(0));
    m.put(20, 3, c.now_attr, std::string(1, c.now));
    w.draw(m, 25);
    w.expect_shows(m, 25);
    EXPECT_EQ(w.model.drawn[size_t(3 * 80 + 20)], 1);
    EXPECT_EQ(w.model.drawn[size_t(3 * 80 + 21)], c.right_drawn ? 1 : 0);
    EXPECT_EQ(w.model.drawn[size_t(3 * 80 + 19)], 0);
  }
}
