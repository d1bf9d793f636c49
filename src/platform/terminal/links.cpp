// Addresses on the screen as terminal hyperlinks: the terminals that take them, and the
// addresses found in a row of cells.

#include "platform/terminal/links.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// TERM values (or their start, with what follows after a '-') of terminals that take OSC 8.
constexpr std::string_view link_terms[] = {"xterm-kitty",   "kitty",   "foot",    "wezterm",
                                           "xterm-ghostty", "ghostty", "contour", "alacritty"};
// TERM_PROGRAM values of terminals that take OSC 8.
constexpr std::string_view link_programs[] = {"iTerm.app", "WezTerm", "vscode", "ghostty", "Tabby", "rio"};
// The VTE version (VTE_VERSION, as 5000 for 0.50) from which VTE terminals take them.
constexpr long first_vte_with_links = 5000;

bool empty(const char* s) { return s == nullptr || *s == 0; }

bool term_is(std::string_view term, std::string_view name) {
  return term == name ||
         (term.size() > name.size() && term.substr(0, name.size()) == name && term[name.size()] == '-');
}

// The schemes an address starts with, as they are written.
constexpr std::string_view schemes[] = {"https://", "http://", "ftp://", "mailto:"};

// Whether c may stand inside an address: printable ASCII, but not the characters that never do
// unescaped and that text puts around addresses.
bool address_char(uint8_t c) {
  if (c <= 0x20 || c >= 0x7F) return false;
  return std::strchr("\"<>\\^`{|}", c) == nullptr;
}

bool letter_or_digit(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

uint8_t lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; }

// The length of the scheme that starts at x, or 0.
int scheme_at(const uint8_t* row, int columns, int x) {
  for (std::string_view s : schemes) {
    if (x + int(s.size()) > columns) continue;
    bool same = true;
    for (size_t i = 0; i < s.size() && same; ++i) same = lower(row[2 * (x + int(i))]) == uint8_t(s[i]);
    if (same) return int(s.size());
  }
  return 0;
}

// Where an address that starts at start and runs on to end (excluded) really ends: closing
// punctuation of the sentence around it is not part of it, nor a closing bracket without its
// opening one inside the address.
int trimmed_end(const uint8_t* row, int start, int end) {
  while (end > start) {
    const uint8_t c = row[2 * (end - 1)];
    if (std::strchr(".,;:!?'*", c) != nullptr) {
      --end;
      continue;
    }
    if (c == ')' || c == ']') {
      const uint8_t open = c == ')' ? '(' : '[';
      int depth = 0;
      for (int x = start; x < end; ++x) depth += row[2 * x] == open ? 1 : row[2 * x] == c ? -1 : 0;
      if (depth < 0) {
        --end;
        continue;
      }
    }
    break;
  }
  return end;
}

}  // namespace

bool terminal_takes_links(const LinkEnvironment& env) {
  if (!empty(env.setting)) return std::strcmp(env.setting, "on") == 0;
  if (env.described) return true;
  const std::string_view term = empty(env.term) ? "" : env.term;
  const std::string_view program = empty(env.term_program) ? "" : env.term_program;
  if (!empty(env.tmux) || program == "tmux" || term_is(term, "tmux") || term_is(term, "screen")) return false;
  for (std::string_view t : link_terms)
    if (term_is(term, t)) return true;
  for (std::string_view p : link_programs)
    if (program == p) return true;
  if (!empty(env.vte_version)) {
    char* end = nullptr;
    const long v = std::strtol(env.vte_version, &end, 10);
    if (*end == 0 && v >= first_vte_with_links) return true;
  }
  return false;
}

bool links_setting_valid(std::string& message) {
  const char* v = std::getenv("DOCVIEW_LINKS");
  if (empty(v) || std::strcmp(v, "on") == 0 || std::strcmp(v, "off") == 0) return true;
  message = std::string("docview: DOCVIEW_LINKS \"") + v + "\" is not one of on, off.\n";
  return false;
}

int find_row_links(const uint8_t* row, int columns, RowLinks& out) {
  int count = 0;
  for (int x = 0; x < columns && count < max_links_per_row; ++x) {
    // An address starts a word: "xhttp://" is not one.
    const uint8_t c = lower(row[2 * x]);
    if ((c != 'h' && c != 'f' && c != 'm') || (x > 0 && letter_or_digit(row[2 * (x - 1)]))) continue;
    const int scheme = scheme_at(row, columns, x);
    if (scheme == 0) continue;
    int end = x + scheme;
    while (end < columns && address_char(row[2 * end])) ++end;
    const bool cut = end == columns;
    const int last = trimmed_end(row, x + scheme, end);
    bool whole = last > x + scheme && !cut;
    if (whole && c == 'm') {  // mailto: an address with its at sign
      whole = false;
      for (int i = x + scheme; i < last && !whole; ++i) whole = row[2 * i] == '@';
    }
    if (whole) out[size_t(count++)] = LinkSpan{x, last};
    x = end - 1;
  }
  return count;
}
