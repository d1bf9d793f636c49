// Addresses on the screen as terminal hyperlinks (OSC 8): whether the terminal takes them, and
// where a row of text memory shows an address. The emulated PC's screen is only cells, so the
// addresses are found in the cells as they are written: the listed "[n] https://..." lines and
// bare addresses in the text. Pure: the environment and the cells come in, the answers go out.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// What tells whether the terminal takes OSC 8 hyperlinks: the setting DOCVIEW_LINKS ("on",
// "off", unset or empty), TERM, TERM_PROGRAM, VTE_VERSION and TMUX from the environment, and
// whether the terminal's description says so itself (the "Hls" capability).
struct LinkEnvironment {
  const char* setting = nullptr;
  const char* term = nullptr;
  const char* term_program = nullptr;
  const char* vte_version = nullptr;
  const char* tmux = nullptr;
  bool described = false;
};

// The setting decides where it is given. Otherwise: the description's word; inside tmux or
// screen nothing else (they pass a link on only where they say they can, and the variables
// around them may be the outer terminal's); otherwise the terminals known to take them (kitty,
// WezTerm, foot, iTerm2, VTE 0.50 and later, ...).
bool terminal_takes_links(const LinkEnvironment& env);

// DOCVIEW_LINKS is unset, empty, "on" or "off"; otherwise false and a message.
bool links_setting_valid(std::string& message);

// An address in a row: cells start .. end - 1, the characters of which are its text (printable
// ASCII only, so that nothing but the address itself can reach the terminal inside the link).
struct LinkSpan {
  int start = 0, end = 0;
};
constexpr int max_links_per_row = 16;  // an 80-column row has room for few more
using RowLinks = std::array<LinkSpan, max_links_per_row>;

// The addresses in one row of text memory (columns character, attribute pairs); their count.
// An address that runs into the row's last column is left out: the rest of it may lie past the
// screen's edge, and a link to part of an address would open the wrong page.
int find_row_links(const uint8_t* row, int columns, RowLinks& out);
