// Setting terminfo up for the terminal on standard output. Kept apart: <term.h> defines
// capability names (lines, columns, ...) as macros that clash with ordinary identifiers, so it
// comes after every other header here.
#include "platform/terminal/screen_writer.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include <curses.h>
#include <term.h>

namespace {

// A string of the description as it stands: null where it is absent or cancelled.
const char* present(const char* s) { return s == reinterpret_cast<const char*>(-1) ? nullptr : s; }

// The description as ncurses keeps it (its fields are public for reading).
const TERMTYPE& description() { return *reinterpret_cast<const TERMTYPE*>(cur_term); }

// Calls f(name, value) for each string capability the description has, the standard ones
// first, then its extended ones (Ss, kUP5, ...).
template <typename F>
void each_string(F f) {
  const TERMTYPE& d = description();
  const int standard = d.num_Strings - d.ext_Strings;
  for (int i = 0; i < d.num_Strings; ++i) {
    const char* value = present(d.Strings[i]);
    if (value == nullptr) continue;
    const char* name =
        i < standard ? strnames[i] : d.ext_Names[d.ext_Booleans + d.ext_Numbers + i - standard];
    f(name, value);
  }
}

std::string* padding_sink = nullptr;
int put_padded(int c) {
  padding_sink->push_back(char(c));
  return c;
}

}  // namespace

std::string terminfo_padded(const std::string& s) {
  if (s.find("$<") == std::string::npos) return s;
  if (cur_term != nullptr) {
    // tputs decides, by the description's flow control and the line speed, whether padding
    // becomes pad characters or nothing; either way the "$<..>" itself never goes out.
    std::string out;
    padding_sink = &out;
    tputs(s.c_str(), 1, put_padded);
    padding_sink = nullptr;
    return out;
  }
  // No terminal set up (tests of strings alone): the padding is dropped as on a terminal with
  // flow control.
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const size_t close = s.compare(i, 2, "$<") == 0 ? s.find('>', i) : std::string::npos;
    if (close != std::string::npos) {
      i = close;
      continue;
    }
    out += s[i];
  }
  return out;
}

bool setup_terminfo() { return setup_terminfo_named(nullptr); }

bool setup_terminfo_named(const char* name) {
  // A description set up before is let go: setupterm does not free the one it replaces.
  if (cur_term != nullptr) del_curterm(cur_term);
  int err = 0;
  return setupterm(name, STDOUT_FILENO, &err) == OK;
}

// The standard capabilities by their place in the description (term.h's names for them), the
// extended ones in one pass over the description's own: looking each up by name compares it
// with every name before it, four hundred for an extended one.
DescribedCaps described_caps() {
  DescribedCaps d;
  if (cur_term == nullptr) return d;
  d.cup = present(cursor_address);
  d.el = present(clr_eol);
  d.ech = present(erase_chars);
  d.il1 = present(insert_line);
  d.dl1 = present(delete_line);
  d.csr = present(change_scroll_region);
  d.ind = present(scroll_forward);
  d.ri = present(scroll_reverse);
  d.rep = present(repeat_char);
  d.sgr0 = present(exit_attribute_mode);
  d.setaf = present(set_a_foreground);
  d.setab = present(set_a_background);
  d.bold = present(enter_bold_mode);
  d.blink = present(enter_blink_mode);
  d.smul = present(enter_underline_mode);
  d.rev = present(enter_reverse_mode);
  d.civis = present(cursor_invisible);
  d.cnorm = present(cursor_normal);
  d.smcup = present(enter_ca_mode);
  d.rmcup = present(exit_ca_mode);
  d.clear = present(clear_screen);
  d.bel = present(bell);
  d.smkx = present(keypad_xmit);
  d.rmkx = present(keypad_local);
  d.kmous = present(key_mouse);
  d.km = has_meta_key > 0;
  d.am = auto_right_margin > 0;
  d.xenl = eat_newline_glitch > 0;
  d.bce = back_color_erase > 0;
  // The copy the fields belong to holds numbers up to 32767; a larger count (a direct-colour
  // description's 16777216) is read whole by name.
  d.colors = max_colors < 0 ? -1 : max_colors < 32767 ? int(max_colors) : tigetnum("colors");
  const TERMTYPE& t = description();
  const int first_extended_flag = t.num_Booleans - t.ext_Booleans;
  for (int j = 0; j < t.ext_Booleans; ++j) {
    const char* name = t.ext_Names[j];
    if ((std::strcmp(name, "RGB") == 0 || std::strcmp(name, "Tc") == 0) &&
        t.Booleans[first_extended_flag + j] > 0)
      d.rgb = true;
  }
  const int first_extended = t.num_Strings - t.ext_Strings;
  for (int j = 0; j < t.ext_Strings; ++j) {
    const char* name = t.ext_Names[t.ext_Booleans + t.ext_Numbers + j];
    const char* value = present(t.Strings[first_extended + j]);
    if (std::strcmp(name, "Ss") == 0) d.ss = value;
    if (std::strcmp(name, "Hls") == 0) d.hls = value;
  }
  return d;
}

std::vector<KeyString> load_terminal_key_strings() {
  // Every key capability's name starts with k; the decoder takes those it knows.
  std::vector<KeyString> keys;
  if (cur_term == nullptr) return keys;
  keys.reserve(160);
  each_string([&keys](const char* name, const char* value) {
    if (name[0] == 'k' && value[0] != 0) keys.push_back({name, value});
  });
  return keys;
}
