// The key decoder: terminal byte sequences to BIOS keystrokes. Every rule works on the bytes
// received so far and answers "complete", "dropped" or "wait for more", so that a sequence
// split across reads decodes exactly as one that arrives whole.
#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "charset/cp437.h"
#include "platform/pc/keyboard.h"

namespace {

// ---- Tables --------------------------------------------------------------------------------

// The PC's own key codes (platform/pc/keyboard.h), by the names the tables below use.
using namespace pc_key;
constexpr const auto& named_codes = pc_named_codes;
using ExtendedCodes = PcExtendedCodes;

// Modifier bits as xterm numbers them (its parameter is 1 + these).
constexpr int mod_shift = 1, mod_alt = 2, mod_ctrl = 4, mod_meta = 8;

// Modifier bits from an xterm modifier parameter (2 = Shift, 3 = Alt, 5 = Ctrl, ...).
int mods_from(long m) { return m >= 2 && m <= 16 ? int(m - 1) : 0; }

// The scan code of a named key with modifiers; Alt goes before Ctrl before Shift.
uint8_t named_scan(int key, int mods) {
  const ExtendedCodes& c = named_codes[size_t(key)];
  if (mods & (mod_alt | mod_meta)) return c.alt;
  if (mods & mod_ctrl) return c.ctrl;
  if (mods & mod_shift) return c.shift;
  return c.plain;
}

// "CSI n ~" keys: xterm, tmux, screen, the Linux console and rxvt. Shift-F3..F10 are the Linux
// console's and rxvt's own numbers; their Shift-F1 and F2 collide with F11 and F12.
struct TildeKey {
  uint8_t number;
  uint8_t key;
  uint8_t mods;
};
constexpr TildeKey tilde_keys[] = {
    {1, home, 0},
    {2, ins, 0},
    {3, del, 0},
    {4, end, 0},
    {5, pgup, 0},
    {6, pgdn, 0},
    {7, home, 0},
    {8, end, 0},
    {11, f1, 0},
    {12, f1 + 1, 0},
    {13, f1 + 2, 0},
    {14, f1 + 3, 0},
    {15, f1 + 4, 0},
    {17, f1 + 5, 0},
    {18, f1 + 6, 0},
    {19, f1 + 7, 0},
    {20, f1 + 8, 0},
    {21, f1 + 9, 0},
    {23, f1 + 10, 0},
    {24, f1 + 11, 0},
    {25, f1 + 2, mod_shift},
    {26, f1 + 3, mod_shift},
    {28, f1 + 4, mod_shift},
    {29, f1 + 5, mod_shift},
    {31, f1 + 6, mod_shift},
    {32, f1 + 7, mod_shift},
    {33, f1 + 8, mod_shift},
    {34, f1 + 9, mod_shift},
};

constexpr const auto& ascii_scans = pc_ascii_scans;

// The keypad in application mode (SS3 j..y) sends these characters.
constexpr char keypad_chars[] = "*+,-./0123456789";

// Key capabilities of terminfo: the plain cursor and editing keys and their standard shifted
// forms.
struct KeyCapability {
  const char* name;
  uint8_t key;
  uint8_t mods;
};
constexpr KeyCapability key_capabilities[] = {
    {"kcuu1", up, 0},          {"kcud1", down, 0},         {"kcub1", left, 0},
    {"kcuf1", right, 0},       {"khome", home, 0},         {"kend", end, 0},
    {"kpp", pgup, 0},          {"knp", pgdn, 0},           {"kich1", ins, 0},
    {"kdch1", del, 0},         {"kri", up, mod_shift},     {"kind", down, mod_shift},
    {"kLFT", left, mod_shift}, {"kRIT", right, mod_shift}, {"kHOM", home, mod_shift},
    {"kEND", end, mod_shift},  {"kPRV", pgup, mod_shift},  {"kNXT", pgdn, mod_shift},
    {"kIC", ins, mod_shift},   {"kDC", del, mod_shift},    {"kUP", up, mod_shift},
    {"kDN", down, mod_shift},
};
// The extended names that carry xterm's modifier number (kUP5 is Ctrl-Up), 3 to 8.
constexpr KeyCapability modified_key_bases[] = {
    {"kUP", up, 0},   {"kDN", down, 0},  {"kLFT", left, 0}, {"kRIT", right, 0}, {"kHOM", home, 0},
    {"kEND", end, 0}, {"kPRV", pgup, 0}, {"kNXT", pgdn, 0}, {"kIC", ins, 0},    {"kDC", del, 0},
};
constexpr int first_modifier_number = 3, last_modifier_number = 8;
constexpr int function_key_capabilities = 63;  // kf1 .. kf63
// xterm's numbering: twelve keys a group, the groups plain, Shift, Ctrl, Ctrl-Shift, Alt,
// Alt-Shift.
constexpr int function_key_group_mods[] = {0,       mod_shift,          mod_ctrl, mod_ctrl | mod_shift,
                                           mod_alt, mod_alt | mod_shift};

// Extended keys that the program acts on (the viewer's key tables and the line editor): where a
// terminal sends one string for two keys, one of these wins. In order: Up, Alt-F1, Down,
// Alt-F9, PgUp, Alt-F2, PgDn, Alt-F10, Home, Ctrl-F10, Ctrl-PgUp, End, Alt-F8, Ctrl-PgDn,
// Shift-F3, Left, Alt-F4, Right, Alt-F6, Del, Ctrl-Left, Shift-Tab, Shift-F1, Ctrl-Right, Alt-C,
// F1, F10, Ctrl-F7, Ins.
constexpr uint8_t program_keys[] = {
    pc_scan::up,        pc_scan::alt_f(1),  pc_scan::down,      pc_scan::alt_f(9),   pc_scan::pgup,
    pc_scan::alt_f(2),  pc_scan::pgdn,      pc_scan::alt_f(10), pc_scan::home,       pc_scan::ctrl_f(10),
    pc_scan::ctrl_pgup, pc_scan::end,       pc_scan::alt_f(8),  pc_scan::ctrl_pgdn,  pc_scan::shift_f(3),
    pc_scan::left,      pc_scan::alt_f(4),  pc_scan::right,     pc_scan::alt_f(6),   pc_scan::del,
    pc_scan::ctrl_left, pc_scan::shift_tab, pc_scan::shift_f1,  pc_scan::ctrl_right, pc_scan::alt_c,
    pc_scan::f1,        pc_scan::f10,       pc_scan::ctrl_f(7), pc_scan::ins,
};

bool program_key(const BiosKeystroke& k) {
  if (k.ascii != 0) return false;
  for (uint8_t code : program_keys)
    if (code == k.scan) return true;
  return false;
}

// The keys a capability stands for: none, one, or two where the numbering makes a function key
// ambiguous.
struct Meanings {
  std::array<BiosKeystroke, 2> keys{};
  int count = 0;
  void add(BiosKeystroke k) { keys[size_t(count++)] = k; }
};

Meanings function_key_meanings(int n, bool vt220_numbering) {
  Meanings keys;
  if (n < 1 || n > function_key_capabilities) return keys;
  if (vt220_numbering) {
    // F1..F12 as they are; Shift adds ten, so F11 and F12 are also Shift-F1 and Shift-F2.
    if (n <= 12) keys.add({0, named_scan(f1 + n - 1, 0)});
    if (n >= 11 && n <= 22) keys.add({0, named_scan(f1 + n - 11, mod_shift)});
    return keys;
  }
  keys.add({0, named_scan(f1 + (n - 1) % 12, function_key_group_mods[(n - 1) / 12])});
  return keys;
}

// The keys a capability stands for; none for a name that is not a key capability. The most
// common names are looked for first: function keys, then modified keys (kUP5), which no plain
// capability's name could be.
Meanings capability_meanings(const std::string& name, bool vt220_numbering) {
  Meanings found;
  if (name.size() > 2 && name.compare(0, 2, "kf") == 0 &&
      name.find_first_not_of("0123456789", 2) == std::string::npos)
    return function_key_meanings(std::atoi(name.c_str() + 2), vt220_numbering);
  for (const KeyCapability& k : modified_key_bases) {
    const size_t len = std::strlen(k.name);
    if (name.size() == len + 1 && name.compare(0, len, k.name) == 0) {
      const int m = name[len] - '0';
      if (m >= first_modifier_number && m <= last_modifier_number) {
        found.add({0, named_scan(k.key, mods_from(m))});
        return found;
      }
    }
  }
  if (name == "kcbt") {
    found.add({0, pc_scan::tab});
    return found;
  }
  for (const KeyCapability& k : key_capabilities) {
    if (name == k.name) {
      found.add({0, named_scan(k.key, k.mods)});
      return found;
    }
  }
  return found;
}

// ---- Results -------------------------------------------------------------------------------

void emit(std::vector<DecodedInput>& out, uint8_t ascii, uint8_t scan) {
  out.push_back({DecodedInput::Kind::key, {ascii, scan}});
}

void emit_named(std::vector<DecodedInput>& out, int key, int mods) { emit(out, 0, named_scan(key, mods)); }

// A control byte as the PC keyboard gives it: Ctrl with a letter is the letter's scan code.
void emit_control(std::vector<DecodedInput>& out, uint8_t b) {
  switch (b) {
    case 0x03: out.push_back({DecodedInput::Kind::ctrl_break, {}}); return;
    case 0x1A: out.push_back({DecodedInput::Kind::suspend, {}}); return;
    case 0x00: emit(out, 0, ascii_scans['2']); return;  // Ctrl-@: the extended code of Ctrl-2
    case 0x08:
    case 0x7F: emit(out, 8, pc_scan::backspace); return;  // terminals send either for Backspace
    case 0x09: emit(out, 9, pc_scan::tab); return;
    case 0x0A: emit(out, 10, pc_scan::enter); return;  // Ctrl-Enter
    case 0x0D: emit(out, 13, pc_scan::enter); return;
    case 0x1B: emit(out, 27, pc_scan::esc); return;
    case 0x1C: emit(out, b, ascii_scans['\\']); return;
    case 0x1D: emit(out, b, ascii_scans[']']); return;
    case 0x1E: emit(out, b, ascii_scans['6']); return;
    case 0x1F: emit(out, b, ascii_scans['-']); return;
    default: emit(out, b, ascii_scans[size_t('a' + b - 1)]); return;  // Ctrl-A .. Ctrl-Z
  }
}

void emit_plain(std::vector<DecodedInput>& out, uint8_t c) { emit(out, c, c < 0x80 ? ascii_scans[c] : 0); }

// Alt with a character: the scan code of its key and no ASCII code.
void emit_alt_char(std::vector<DecodedInput>& out, uint8_t c) {
  if (c >= 'A' && c <= 'Z') c = uint8_t(c + 32);
  constexpr const char* digit_row = "1234567890-=";
  constexpr const char* shifted_digit_row = "!@#$%^&*()_+";
  for (int i = 0; i < 12; ++i) {
    if (c == uint8_t(digit_row[i]) || c == uint8_t(shifted_digit_row[i])) {
      emit(out, 0, uint8_t(pc_scan::alt_1 + i));  // Alt-1 .. Alt-= have codes of their own
      return;
    }
  }
  if (c == ' ') {
    emit_plain(out, c);
    return;
  }
  if (c < 0x80 && ascii_scans[c] != 0) {
    emit(out, 0, ascii_scans[c]);
    return;
  }
  emit_plain(out, c);
}

// A character with xterm modifiers (CSI u and modifyOtherKeys forms).
void emit_modified_char(std::vector<DecodedInput>& out, long code, int mods) {
  if (code == 9) {
    if (mods & mod_shift)
      emit(out, 0, pc_scan::tab);
    else
      emit_control(out, 9);
    return;
  }
  if (code == 13 || code == 27 || code == 127 || code == 8) {
    if (mods & (mod_alt | mod_meta)) {
      const uint8_t scan = code == 13 ? pc_scan::enter : code == 27 ? pc_scan::esc : pc_scan::backspace;
      emit(out, 0, scan);
    } else {
      emit_control(out, uint8_t(code));
    }
    return;
  }
  if (code < 0x20 || code >= 0x7F) {
    const int b = code >= 0x80 ? unicode_to_cp437(char32_t(code)) : -1;
    if (b >= 0x80) emit_plain(out, uint8_t(b));
    return;
  }
  const uint8_t c = uint8_t(code);
  if (mods & (mod_alt | mod_meta)) {
    emit_alt_char(out, c);
    return;
  }
  if (mods & mod_ctrl) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      emit_control(out, uint8_t(c & 0x1F));
      return;
    }
    if (c == '@' || c == ' ' || c == '2') {
      emit_control(out, 0);
      return;
    }
    if (c >= '[' && c <= '_') {
      emit_control(out, uint8_t(c - 0x40));
      return;
    }
  }
  emit_plain(out, c);
}

// ---- Sequences -----------------------------------------------------------------------------

constexpr size_t wait_for_more = 0;

// What a CSI or SS3 sequence turned out to be.
struct Sequence {
  enum class Kind : uint8_t {
    incomplete,
    unknown,
    runaway,
    named,
    bios,
    character,
    mouse
  } kind = Kind::incomplete;
  size_t length = 0;   // bytes the sequence takes, ESC included
  int key = 0;         // named key
  int mods = 0;        // modifier bits (named key or character)
  BiosKeystroke bios;  // a keystroke of its own
  long character = 0;  // CSI u / modifyOtherKeys
  // A mouse report: its button code (with the modifier and motion bits), the cell, and
  // whether a button was let go.
  uint16_t button = 0, column = 0, row = 0;
  bool release = false;
};

Sequence sequence(Sequence::Kind kind, size_t length) {
  Sequence s;
  s.kind = kind;
  s.length = length;
  return s;
}
Sequence unknown(size_t length) { return sequence(Sequence::Kind::unknown, length); }
Sequence named(size_t length, int key, int mods) {
  Sequence s = sequence(Sequence::Kind::named, length);
  s.key = key;
  s.mods = mods;
  return s;
}
Sequence bios(size_t length, uint8_t ascii, uint8_t scan) {
  Sequence s = sequence(Sequence::Kind::bios, length);
  s.bios = {ascii, scan};
  return s;
}

// Parameters of a sequence: numbers separated by ";" (a ":" sub-parameter is ignored); an
// empty parameter is -1. private_marker: the parameters hold one of "<=>?" (mouse reports and
// answers to queries, never keys).
struct Params {
  std::vector<long> values;
  bool private_marker = false;
};

Params parse_params(std::string_view p) {
  Params r;
  long value = -1;
  bool in_sub = false;
  for (char ch : p) {
    if (ch >= '0' && ch <= '9') {
      if (!in_sub) value = (value < 0 ? 0 : value) * 10 + (ch - '0');
      if (value > 1'000'000) value = 1'000'000;
    } else if (ch == ';') {
      r.values.push_back(value);
      value = -1;
      in_sub = false;
    } else if (ch == ':') {
      in_sub = true;
    } else {
      r.private_marker = true;
    }
  }
  r.values.push_back(value);
  return r;
}

long param(const Params& p, size_t i, long fallback) {
  return i < p.values.size() && p.values[i] >= 0 ? p.values[i] : fallback;
}

// Mouse reports in SGR form: "ESC [ < b ; x ; y M" (a press) or "... m" (a release), three
// fields of digits. Numbers saturate, so that no report is read as a smaller one.
constexpr uint16_t first_button = 0, wheel_up = 64, wheel_down = 65;
constexpr long report_number_max = 0xFFFF;

Sequence mouse_report(std::string_view s, size_t length, size_t params_end) {
  const char f = s[length - 1];
  if (length - 1 != params_end || (f != 'M' && f != 'm')) return unknown(length);
  std::array<long, 3> fields{};
  size_t field = 0;
  bool digits = false;  // the field at hand has one
  for (size_t i = 3; i < params_end; ++i) {
    const char ch = s[i];
    if (ch >= '0' && ch <= '9') {
      fields[field] = std::min(fields[field] * 10 + (ch - '0'), report_number_max);
      digits = true;
    } else if (ch == ';' && digits && field + 1 < fields.size()) {
      ++field;
      digits = false;
    } else {
      return unknown(length);
    }
  }
  if (field + 1 != fields.size() || !digits || fields[1] < 1 || fields[2] < 1) return unknown(length);
  Sequence r = sequence(Sequence::Kind::mouse, length);
  r.button = uint16_t(fields[0]);
  r.column = uint16_t(fields[1]);
  r.row = uint16_t(fields[2]);
  r.release = f == 'm';
  return r;
}

// The older form that a terminal without the SGR one sends: ESC [ M and three bytes.
constexpr size_t old_mouse_report_bytes = 6;

// Modifiers of a cursor or F1..F4 key: "CSI 1 ; m X" and the older "CSI m X".
int cursor_mods(const Params& p) {
  if (p.values.size() >= 2) return mods_from(param(p, 1, 1));
  return mods_from(param(p, 0, 1));
}

// Scans "ESC x params intermediates final" from s; x is at index 1. Returns the length up to
// and including the final byte, wait_for_more, or with malformed set the bytes to drop (with
// runaway set too when the sequence outgrew key_sequence_max_bytes).
size_t scan_sequence_body(std::string_view s, size_t& params_end, bool& malformed, bool& runaway,
                          bool allow_dollar_final) {
  size_t i = 2;
  while (i < s.size() && i < key_sequence_max_bytes && uint8_t(s[i]) >= 0x30 && uint8_t(s[i]) <= 0x3F) ++i;
  params_end = i;
  // rxvt ends Shift-modified keys with "$", which is otherwise an intermediate byte. Within the
  // longest sequence kept only: past it the sequence is a runaway however its bytes come in.
  if (allow_dollar_final && i < s.size() && i < key_sequence_max_bytes && s[i] == '$') return i + 1;
  while (i < s.size() && i < key_sequence_max_bytes && uint8_t(s[i]) >= 0x20 && uint8_t(s[i]) <= 0x2F) ++i;
  if (i >= key_sequence_max_bytes) {
    malformed = runaway = true;
    return key_sequence_max_bytes;
  }
  if (i >= s.size()) return wait_for_more;
  const uint8_t f = uint8_t(s[i]);
  if (f >= 0x40 && f <= 0x7E) return i + 1;
  malformed = true;  // a control or non-ASCII byte inside: the sequence so far is dropped
  return i;
}

Sequence parse_csi(std::string_view s) {
  if (s.size() < 3) return {};
  if (s[2] == '[') {  // Linux console: ESC [ [ A .. E are F1 .. F5
    if (s.size() < 4) return {};
    const uint8_t f = uint8_t(s[3]);
    if (f >= 'A' && f <= 'E') return named(4, f1 + (f - 'A'), 0);
    return unknown(f >= 0x40 && f <= 0x7E ? 4 : 3);
  }
  size_t params_end = 0;
  bool malformed = false, runaway = false;
  const size_t length = scan_sequence_body(s, params_end, malformed, runaway, true);
  if (length == wait_for_more) return {};
  if (runaway) return sequence(Sequence::Kind::runaway, length);
  if (malformed) return unknown(length);
  if (s[2] == '<') return mouse_report(s, length, params_end);
  const Params p = parse_params(s.substr(2, params_end - 2));
  if (p.private_marker) return unknown(length);
  const bool has_intermediate = length - 1 > params_end && s[length - 1] != '$';
  if (has_intermediate) return unknown(length);
  switch (s[length - 1]) {
    case 'A': return named(length, up, cursor_mods(p));
    case 'B': return named(length, down, cursor_mods(p));
    case 'C': return named(length, right, cursor_mods(p));
    case 'D': return named(length, left, cursor_mods(p));
    case 'H': return named(length, home, cursor_mods(p));
    case 'F': return named(length, end, cursor_mods(p));
    case 'P':
      // Bare, it is st's Delete in normal keypad mode (the "delete character" control).
      if (params_end == 2) return named(length, del, 0);
      return named(length, f1, cursor_mods(p));
    case 'Q': return named(length, f1 + 1, cursor_mods(p));
    case 'R': return named(length, f1 + 2, cursor_mods(p));
    case 'S': return named(length, f1 + 3, cursor_mods(p));
    case 'Z':
      return bios(length, 0, pc_scan::tab);  // Shift-Tab
    // st in normal keypad mode sends the editing controls: insert mode on and off (Insert,
    // Shift-Insert), insert line (Ctrl-Insert), erase in line and display (Shift-End,
    // Shift-Delete, Ctrl-End, Shift-Home).
    case 'h':
    case 'l':
      if (p.values.size() == 1 && param(p, 0, -1) == 4)
        return named(length, ins, s[length - 1] == 'l' ? mod_shift : 0);
      return unknown(length);
    case 'L': return params_end == 2 ? named(length, ins, mod_ctrl) : unknown(length);
    case 'K':
      if (params_end == 2) return named(length, end, mod_shift);
      return param(p, 0, -1) == 2 ? named(length, del, mod_shift) : unknown(length);
    case 'J':
      if (params_end == 2) return named(length, end, mod_ctrl);
      return param(p, 0, -1) == 2 ? named(length, home, mod_shift) : unknown(length);
    case 'a': return named(length, up, mod_shift);  // rxvt Shift-arrows
    case 'b': return named(length, down, mod_shift);
    case 'c': return named(length, right, mod_shift);
    case 'd': return named(length, left, mod_shift);
    case 'u': {
      Sequence r = sequence(Sequence::Kind::character, length);
      r.character = param(p, 0, -1);
      r.mods = mods_from(param(p, 1, 1));
      return r.character < 0 ? unknown(length) : r;
    }
    case '~':
    case '^':
    case '$':
    case '@': {
      const long n = param(p, 0, -1);
      const char f = s[length - 1];
      int mods = f == '^' ? mod_ctrl : f == '$' ? mod_shift : f == '@' ? (mod_ctrl | mod_shift) : 0;
      if (f == '~' && n == 27 && p.values.size() >= 3) {  // xterm modifyOtherKeys
        Sequence r = sequence(Sequence::Kind::character, length);
        r.character = param(p, 2, -1);
        r.mods = mods_from(param(p, 1, 1));
        return r.character < 0 ? unknown(length) : r;
      }
      if (f == '~') mods = mods_from(param(p, 1, 1));
      for (const TildeKey& t : tilde_keys)
        if (t.number == n) return named(length, t.key, mods | t.mods);
      return unknown(length);
    }
    default: return unknown(length);
  }
}

Sequence parse_ss3(std::string_view s) {
  size_t params_end = 0;
  bool malformed = false, runaway = false;
  const size_t length = scan_sequence_body(s, params_end, malformed, runaway, false);
  if (length == wait_for_more) return {};
  if (runaway) return sequence(Sequence::Kind::runaway, length);
  if (malformed || length - 1 != params_end) return unknown(length);
  const Params p = parse_params(s.substr(2, params_end - 2));
  if (p.private_marker) return unknown(length);
  const int mods = params_end > 2 ? mods_from(param(p, p.values.size() - 1, 1)) : 0;
  const char f = s[length - 1];
  switch (f) {
    case 'A': return named(length, up, mods);
    case 'B': return named(length, down, mods);
    case 'C': return named(length, right, mods);
    case 'D': return named(length, left, mods);
    case 'H': return named(length, home, mods);
    case 'F': return named(length, end, mods);
    case 'P': return named(length, f1, mods);
    case 'Q': return named(length, f1 + 1, mods);
    case 'R': return named(length, f1 + 2, mods);
    case 'S': return named(length, f1 + 3, mods);
    case 'M': return bios(length, 13, pc_scan::enter);  // keypad Enter
    case 'X': return bios(length, '=', ascii_scans['=']);
    case 'a': return named(length, up, mod_ctrl);  // rxvt Ctrl-arrows
    case 'b': return named(length, down, mod_ctrl);
    case 'c': return named(length, right, mod_ctrl);
    case 'd': return named(length, left, mod_ctrl);
    default:
      if (f >= 'j' && f <= 'y') {
        const uint8_t c = uint8_t(keypad_chars[f - 'j']);
        return bios(length, c, ascii_scans[c]);
      }
      return unknown(length);
  }
}

void emit_sequence(std::vector<DecodedInput>& out, const Sequence& q, int extra_mods) {
  switch (q.kind) {
    case Sequence::Kind::named: emit_named(out, q.key, q.mods | extra_mods); break;
    case Sequence::Kind::bios:
      if (extra_mods && q.bios.scan == pc_scan::enter)
        emit(out, 0, pc_scan::enter);  // Alt-Enter
      else
        out.push_back({DecodedInput::Kind::key, q.bios});
      break;
    case Sequence::Kind::character: emit_modified_char(out, q.character, q.mods | extra_mods); break;
    default: break;  // not understood: dropped whole
  }
}

// A press of the first button is a click at its cell; a notch of the wheel scrolls as the line
// keys do. Releases, the other buttons, modified presses and motion are dropped.
void emit_mouse(std::vector<DecodedInput>& out, const Sequence& q) {
  if (q.release) return;
  if (q.button == first_button) {
    out.push_back({DecodedInput::Kind::click, {}, q.column, q.row});
    return;
  }
  if (q.button == wheel_up || q.button == wheel_down)
    for (int i = 0; i < wheel_lines_per_notch; ++i) emit_named(out, q.button == wheel_up ? up : down, 0);
}

// The keystroke that the terminal's description gives these bytes, or null (the keys are in
// the order of their bytes).
const BiosKeystroke* terminal_key(const KeyDecoder& d, std::string_view bytes) {
  const auto t = std::lower_bound(d.terminal_keys.begin(), d.terminal_keys.end(), bytes,
                                  [](const TerminalKey& k, std::string_view b) { return k.bytes < b; });
  return t != d.terminal_keys.end() && t->bytes == bytes ? &t->key : nullptr;
}

size_t decode_escape(const KeyDecoder& d, std::string_view s, bool expire, std::vector<DecodedInput>& out,
                     bool& runaway) {
  if (s.size() == 1) {
    if (!expire) return wait_for_more;
    emit_control(out, 0x1B);
    return 1;
  }
  const uint8_t c = uint8_t(s[1]);
  if (c == '[' && d.mouse && s.size() >= 3 && s[2] == 'M') {  // a report in the older form
    if (s.size() < old_mouse_report_bytes) return expire ? s.size() : wait_for_more;
    return old_mouse_report_bytes;
  }
  if (c == '[' || c == 'O') {
    const Sequence q = c == '[' ? parse_csi(s) : parse_ss3(s);
    if (q.kind == Sequence::Kind::incomplete) {
      if (!expire) return wait_for_more;
      if (s.size() == 2) {  // nothing followed: Alt with "[" or "O"
        emit_alt_char(out, c);
        return 2;
      }
      return s.size();  // an unfinished sequence: dropped
    }
    if (q.kind == Sequence::Kind::mouse) {
      if (d.mouse) emit_mouse(out, q);
      return q.length;
    }
    runaway = q.kind == Sequence::Kind::runaway;
    if (const BiosKeystroke* k = runaway ? nullptr : terminal_key(d, s.substr(0, q.length))) {
      out.push_back({DecodedInput::Kind::key, *k});
      return q.length;
    }
    emit_sequence(out, q, 0);
    return q.length;
  }
  if (const BiosKeystroke* k = terminal_key(d, s.substr(0, 2))) {  // the Linux console's Esc Tab
    out.push_back({DecodedInput::Kind::key, *k});
    return 2;
  }
  if (c == 0x1B) {
    // Esc Esc: Alt with a sequence (some terminals send Alt-Up so), or Esc pressed twice.
    if (s.size() == 2) {
      if (!expire) return wait_for_more;
      emit_control(out, 0x1B);
      return 1;
    }
    const uint8_t c2 = uint8_t(s[2]);
    if (c2 == '[' || c2 == 'O') {
      const std::string_view inner = s.substr(1);
      const Sequence q = c2 == '[' ? parse_csi(inner) : parse_ss3(inner);
      if (q.kind == Sequence::Kind::incomplete && !expire) return wait_for_more;
      // No terminal sends Alt with a mouse report: the Esc was typed, and the report that
      // follows it is read on its own.
      const bool report =
          q.kind == Sequence::Kind::mouse || (c2 == '[' && d.mouse && inner.size() >= 3 && inner[2] == 'M');
      if (q.kind != Sequence::Kind::incomplete && !report) {
        runaway = q.kind == Sequence::Kind::runaway;
        emit_sequence(out, q, mod_alt);
        return q.length + 1;
      }
    }
    emit_control(out, 0x1B);
    return 1;
  }
  if (c >= 0x20 && c <= 0x7E) {
    emit_alt_char(out, c);
    return 2;
  }
  switch (c) {
    case 0x08:
    case 0x7F: emit(out, 0, pc_scan::backspace); return 2;  // Alt-Backspace
    case 0x0D: emit(out, 0, pc_scan::enter); return 2;      // Alt-Enter
    case 0x09: emit(out, 0, pc_scan::alt_tab); return 2;    // Alt-Tab
    default: break;
  }
  emit_control(out, 0x1B);  // Esc, then whatever follows on its own
  return 1;
}

bool is_letter(uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The length of the UTF-8 character that a lead byte starts; 0 for a byte that starts none.
size_t utf8_length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

enum class Utf8Start : uint8_t { character, incomplete, none };

// Whether s starts with a whole UTF-8 character (its lead and continuation bytes).
Utf8Start utf8_start(std::string_view s) {
  const size_t length = utf8_length(uint8_t(s[0]));
  if (length == 0) return Utf8Start::none;
  for (size_t i = 1; i < length; ++i) {
    if (i >= s.size()) return Utf8Start::incomplete;
    if ((uint8_t(s[i]) & 0xC0) != 0x80) return Utf8Start::none;
  }
  return Utf8Start::character;
}

size_t decode_utf8(const KeyDecoder& d, std::string_view s, bool expire, std::vector<DecodedInput>& out) {
  const uint8_t lead = uint8_t(s[0]);
  const size_t length = utf8_length(lead);
  if (length == 0) return 1;  // not a lead byte: dropped
  char32_t cp = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (size_t i = 1; i < length; ++i) {
    if (i >= s.size()) return expire ? s.size() : wait_for_more;
    const uint8_t b = uint8_t(s[i]);
    if ((b & 0xC0) != 0x80) return i;  // broken character: dropped, the byte starts anew
    cp = (cp << 6) | (b & 0x3F);
  }
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return length;
  const int b = unicode_to_cp437(cp);
  if (b < 0 && d.meta_sets_bit8 && cp >= 0xC0 && cp <= 0xFF && is_letter(cp & 0x7F)) {
    emit_alt_char(out, uint8_t(cp & 0x7F));  // Meta as bit 7, in a UTF-8 locale
    return length;
  }
  if (b >= 0x80) emit_plain(out, uint8_t(b));  // no form in code page 437: dropped
  return length;
}

size_t decode_one(const KeyDecoder& d, std::string_view s, bool expire, std::vector<DecodedInput>& out,
                  bool& runaway) {
  const uint8_t b = uint8_t(s[0]);
  if (b == 0x1B) return decode_escape(d, s, expire, out, runaway);
  if (b < 0x20 || b == 0x7F) {
    emit_control(out, b);
    return 1;
  }
  if (b < 0x80) {
    emit_plain(out, b);
    return 1;
  }
  if (!d.utf8 && d.meta_sets_bit8 && b >= 0xC0 && is_letter(b & 0x7F)) {
    // Meta as bit 7, outside a UTF-8 locale; but bytes that make a whole UTF-8 character are
    // read as one (a terminal that sends UTF-8 whatever the locale says).
    const Utf8Start start = utf8_start(s);
    if (start == Utf8Start::character) return decode_utf8(d, s, expire, out);
    if (start == Utf8Start::incomplete && !expire) return wait_for_more;
    emit_alt_char(out, uint8_t(b & 0x7F));
    return 1;
  }
  return decode_utf8(d, s, expire, out);
}

void run(KeyDecoder& d, bool expire, std::vector<DecodedInput>& out) {
  size_t pos = 0;
  while (pos < d.pending.size()) {
    if (d.discarding) {
      const uint8_t b = uint8_t(d.pending[pos]);
      if (b >= 0x20 && b <= 0x3F) {
        ++pos;
        continue;
      }
      d.discarding = false;
      if (b >= 0x40 && b <= 0x7E) ++pos;  // its final byte goes with it
      continue;
    }
    bool runaway = false;
    const size_t used = decode_one(d, std::string_view(d.pending).substr(pos), expire, out, runaway);
    if (used == wait_for_more) break;
    pos += used;
    d.discarding = runaway;
  }
  d.pending.erase(0, pos);
}

}  // namespace

void decode_key_bytes(KeyDecoder& decoder, std::string_view bytes, std::vector<DecodedInput>& out) {
  decoder.pending.append(bytes);
  run(decoder, false, out);
}

bool decoder_waiting(const KeyDecoder& decoder) { return !decoder.pending.empty(); }

void decoder_expire(KeyDecoder& decoder, std::vector<DecodedInput>& out) {
  // What waits is one unfinished item. A mouse report that the pause cut (a slow link) still has
  // its rest to come, which must not become keys: it is dropped up to the report's final byte
  // when it comes. Otherwise a pause ends even a runaway sequence.
  const bool report_cut = decoder.mouse && decoder.pending.compare(0, 3, "\x1b[<") == 0;
  run(decoder, true, out);
  decoder.discarding = report_cut;
}

void use_terminal_keys(KeyDecoder& decoder, const std::vector<KeyString>& strings) {
  // rxvt and the Linux console number Shift-F3 as F13 ("CSI 25 ~"); xterm's kf13 is Shift-F1.
  bool vt220_numbering = false;
  for (const KeyString& k : strings)
    if (k.name == "kf13" && k.bytes == "\x1b[25~") vt220_numbering = true;
  // The strings that stand for keys, with their keys, in the description's order.
  struct Found {
    std::string_view bytes;
    BiosKeystroke key;
    uint16_t order;
  };
  std::vector<Found> found;
  found.reserve(strings.size());
  for (const KeyString& k : strings) {
    // Only multi-byte strings that start with Esc: single bytes (Backspace, Ctrl-Z) keep their
    // built-in meaning.
    if (k.bytes.size() < 2 || k.bytes[0] != '\x1b') continue;
    const Meanings meanings = capability_meanings(k.name, vt220_numbering);
    if (meanings.count == 0) continue;
    BiosKeystroke key = meanings.keys[0];
    for (int i = 0; i < meanings.count; ++i)
      if (program_key(meanings.keys[size_t(i)])) key = meanings.keys[size_t(i)];
    found.push_back({k.bytes, key, uint16_t(found.size())});
  }
  // In the order of their bytes, one key for each: the first capability that sends them, unless
  // a later one means a key that the program takes and the first does not. (Views are sorted,
  // their order breaking ties, so that no string is moved.)
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    const int c = a.bytes.compare(b.bytes);
    return c != 0 ? c < 0 : a.order < b.order;
  });
  std::vector<TerminalKey>& keys = decoder.terminal_keys;
  keys.clear();
  keys.reserve(found.size());
  for (const Found& f : found) {
    if (!keys.empty() && keys.back().bytes == f.bytes) {
      if (program_key(f.key) && !program_key(keys.back().key)) keys.back().key = f.key;
      continue;
    }
    keys.push_back({std::string(f.bytes), f.key});
  }
}
