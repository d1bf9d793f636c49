// The screen writer: the bytes that bring the terminal's screen from what it shows to what
// text memory holds, as few as it takes. It keeps a copy of what the terminal shows, sends only
// changed cells, moves the cursor the cheapest way, changes colours and attributes only where
// they differ, erases trailing blanks, and turns one-line moves of a block of rows (the viewer's
// line keys) into terminal line insert and delete; where the terminal takes hyperlinks, the
// addresses that the cells show are sent inside OSC 8 links. It only appends to a byte string; the
// terminal layer sends it. Capabilities come from terminfo; where the terminal speaks the ANSI
// forms, shorter sequences are built directly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/style.h"

struct TerminalCaps {
  bool ansi = false;               // CSI forms for cursor moves and SGR may be built directly
  bool auto_margins = true;        // am: writing the last column wraps
  bool eat_newline_glitch = true;  // xenl: ... but only at the next character
  bool back_colour_erase = false;  // bce: erasing fills with the current background
  int colours = 0;                 // 0, 8, or 16 and more
  int colour_count = 0;            // as the description says (256, 16777216, ...)
  bool rgb = false;                // RGB or Tc: 24-bit colours are taken
  std::string cup, el, ech, il1, dl1, csr, ind, ri, rep, sgr0, setaf, setab, bold, blink, smul, rev, civis,
      cnorm, smcup, rmcup, clear, bel;
  std::string smkx, rmkx;  // keypad-transmit mode on and off
  // The cursor's style (its parameter), and the terminal's own shape back (the style 0 where
  // the description can set it; never a shape of our choosing).
  std::string ss, se;
  // What is switched on with our screen and off on every way out: keypad-transmit, Meta sent
  // as Esc (terminals whose Meta may set the eighth bit), the wheel sending cursor keys in the
  // alternate screen (ANSI terminals that have one), and mouse reports where they are asked for
  // (take_mouse_reports).
  std::string modes_on, modes_off;
  bool meta_key = false;         // km: Meta may come as the eighth bit
  bool links_described = false;  // Hls: the description says OSC 8 hyperlinks are taken
  bool reports_mouse = false;    // kmous: the terminal can report the mouse
  bool hyperlinks = false;       // addresses on the screen go out as OSC 8 hyperlinks
};

// Sets terminfo up for the terminal named by TERM on standard output; false when it is unknown.
bool setup_terminfo();
// Sets terminfo up for the named terminal type (tests, probes; null: TERM); false when it is
// unknown.
bool setup_terminfo_named(const char* name);
// A terminfo string (after its parameters are filled in) as it goes to the terminal: its
// "$<..>" padding honoured as tputs does.
std::string terminfo_padded(const std::string& s);
// A parametrised capability filled in with a and b, as it goes to the terminal (nothing for an
// empty one).
std::string fill_capability(const std::string& cap, int a, int b = 0);
// The capabilities of the description set up that the writer uses: its strings (null where it
// has none, parameters and padding as the description holds them), flags and colours.
struct DescribedCaps {
  const char *cup = nullptr, *el = nullptr, *ech = nullptr, *il1 = nullptr, *dl1 = nullptr, *csr = nullptr,
             *ind = nullptr, *ri = nullptr, *rep = nullptr, *sgr0 = nullptr, *setaf = nullptr,
             *setab = nullptr, *bold = nullptr, *blink = nullptr, *smul = nullptr, *rev = nullptr,
             *civis = nullptr, *cnorm = nullptr, *smcup = nullptr, *rmcup = nullptr, *clear = nullptr,
             *bel = nullptr, *smkx = nullptr, *rmkx = nullptr;
  const char *ss = nullptr, *hls = nullptr;  // extended: the cursor's style, hyperlinks
  const char* kmous = nullptr;               // the mouse's key string: the terminal reports it
  bool km = false, am = false, xenl = false, bce = false;
  bool rgb = false;  // extended RGB or Tc: 24-bit colours are taken
  int colors = -1;   // -1: not given
};
DescribedCaps described_caps();
// The capabilities of the terminal that terminfo has been set up for.
TerminalCaps load_terminal_caps();
// The key strings of the terminal's description (set up before): every string capability
// whose name is a key's (k...), for the key decoder to take those it knows.
std::vector<KeyString> load_terminal_key_strings();
// The capabilities of an ANSI terminal like xterm, for tests.
TerminalCaps ansi_terminal_caps(int colours, bool back_colour_erase);
// Mouse reports (button presses and the wheel, in SGR form) switched on with the other modes and
// off with them, where the terminal is an xterm-like one (ANSI forms, an alternate screen) that
// reports the mouse; false, and nothing changed, elsewhere.
bool take_mouse_reports(TerminalCaps& c);

// OSC 8 without an address: the cells written from here on carry no link.
inline constexpr std::string_view link_end = "\x1b]8;;\x1b\\";

struct TerminalScreen {
  int rows = 0, columns = 0;  // the terminal's size
  // What the terminal shows in the emulated columns, in text memory's own layout (character and
  // attribute bytes, 160 a row), so that a whole row compares with memory as one block.
  std::vector<uint8_t> shown;
  std::vector<uint8_t> shown_known;      // 80 a row: 0 where the terminal may show anything
  std::vector<uint8_t> shown_all_known;  // a row: 1 when no cell of it is 0 in shown_known (0 may
                                         // also mean not looked at since a cell was forgotten)
  std::vector<int> shown_slot;           // row y is slot shown_slot[y] of all three: a scroll moves
                                         // the slots, not the cells
  std::vector<uint8_t> margin_black;     // per row: the columns past 80 show the PC's black
  // With hyperlinks: the link each shown cell carries (80 a row, in the slots of `shown`; 0
  // none, n the address link_targets[n - 1]), and the link the terminal writes with now.
  std::vector<uint16_t> shown_link;
  std::vector<std::string> link_targets;
  uint16_t link_pen = 0;
  StyleContext style;  // how the attributes in `shown` were shown
  CellStyle pen;       // the style the terminal writes in now
  bool pen_known = false;
  int cursor_x = -1, cursor_y = -1;  // -1: not known
  int cursor_shown = -1;             // -1 not known, 0 hidden, 1 shown
  int cursor_block = -1;             // -1 the terminal's own shape, 0 underline, 1 block
  bool cursor_shape_set = false;     // a shape sent since the terminal was taken (a reset keeps it)
  std::string out;                   // bytes to send
};

// A terminal of this size whose screen is not known.
void screen_reset(TerminalScreen& s, int rows, int columns);

// The terminal shows these cells (80 a row, character | attribute << 8) from its top row down.
void screen_adopt_cells(TerminalScreen& s, const std::vector<uint32_t>& cells);

// Clears the terminal: everything blank in its default colours, the pen reset.
void screen_clear(TerminalScreen& s, const TerminalCaps& caps);

// Back to the terminal's default style (before leaving the screen to someone else).
void screen_reset_pen(TerminalScreen& s, const TerminalCaps& caps);

struct ScreenCells {
  const uint8_t* text_memory;  // character, attribute pairs, 160 bytes a row
  int rows;                    // rows to bring up to date (at most s.rows)
  StyleContext style;
  bool utf8;  // glyphs as Unicode; otherwise ASCII look-alikes
};

// Brings rows 0 .. cells.rows - 1 up to date, on a terminal wider than 80 columns the columns
// past them in the PC's black. allow_scroll: a block of rows moved by one row may be moved on
// the terminal with line insert and delete.
void screen_draw(TerminalScreen& s, const TerminalCaps& caps, const ScreenCells& cells, bool allow_scroll);

// Shows the cursor at (x, y), 0-based, or hides it. A terminal that cannot hide it (no civis:
// vt100) keeps showing it, so a hidden cursor is parked at (x, y): the caller names a place
// where it covers nothing.
void screen_cursor(TerminalScreen& s, const TerminalCaps& caps, bool visible, int x, int y);

// The cursor's shape as the PC's: a blinking underline or block, where the terminal can set it.
void screen_cursor_shape(TerminalScreen& s, const TerminalCaps& caps, bool block);

// The terminal's own cursor shape back, if one of ours was sent (on the way out).
void screen_restore_cursor_shape(TerminalScreen& s, const TerminalCaps& caps);

// Plain text in the terminal's default style at (x, y), 0-based (messages of the layer itself).
void screen_text(TerminalScreen& s, const TerminalCaps& caps, int x, int y, std::string_view text);
