// The PC keyboard in the page: named keys by their KeyboardEvent.key name, characters by the
// character typed and the scan code of the physical key (US positions, as the BIOS numbers
// them), so that a reader's own layout types its own characters.
#include "platform/web/web_keys.h"

#include "charset/cp437.h"
#include "platform/pc/keyboard.h"

namespace {

// The cursor, editing and function keys by their KeyboardEvent.key names.
struct NamedKey {
  std::string_view name;
  uint8_t key;  // in pc_named_codes
};
constexpr NamedKey named_keys[] = {
    {"ArrowUp", pc_key::up},       {"ArrowDown", pc_key::down}, {"ArrowLeft", pc_key::left},
    {"ArrowRight", pc_key::right}, {"Home", pc_key::home},      {"End", pc_key::end},
    {"PageUp", pc_key::pgup},      {"PageDown", pc_key::pgdn},  {"Insert", pc_key::ins},
    {"Delete", pc_key::del},       {"F1", pc_key::f1},          {"F2", pc_key::f1 + 1},
    {"F3", pc_key::f1 + 2},        {"F4", pc_key::f1 + 3},      {"F5", pc_key::f1 + 4},
    {"F6", pc_key::f1 + 5},        {"F7", pc_key::f1 + 6},      {"F8", pc_key::f1 + 7},
    {"F9", pc_key::f1 + 8},        {"F10", pc_key::f1 + 9},     {"F11", pc_key::f1 + 10},
    {"F12", pc_key::f1 + 11},
};

// Keys that give an ASCII code of their own: plain, Shift, Ctrl (ascii and scan each), and the
// scan code with Alt (ASCII 0). An ASCII code of 0 with a scan code is an extended key.
struct ControlKey {
  std::string_view name;
  uint8_t scan;
  uint8_t plain, shift;
  uint8_t ctrl_ascii, ctrl_scan;
  uint8_t alt_scan;
};
constexpr ControlKey control_keys[] = {
    {"Enter", pc_scan::enter, 13, 13, 10, pc_scan::enter, pc_scan::enter},
    {"Escape", pc_scan::esc, 27, 27, 27, pc_scan::esc, pc_scan::esc},
    {"Backspace", pc_scan::backspace, 8, 8, 127, pc_scan::backspace, pc_scan::backspace},
    {"Tab", pc_scan::tab, 9, 0, 0, pc_scan::ctrl_tab, pc_scan::alt_tab},  // Shift-Tab is the extended 0Fh
};

constexpr const auto& ascii_scans = pc_ascii_scans;

// The scan code of each physical key that types a character, by KeyboardEvent.code: the
// keypad's digits are the cursor keys' places.
struct CodeScan {
  std::string_view code;
  uint8_t scan;
};
constexpr CodeScan code_scans[] = {
    {"Digit1", ascii_scans['1']},
    {"Digit2", ascii_scans['2']},
    {"Digit3", ascii_scans['3']},
    {"Digit4", ascii_scans['4']},
    {"Digit5", ascii_scans['5']},
    {"Digit6", ascii_scans['6']},
    {"Digit7", ascii_scans['7']},
    {"Digit8", ascii_scans['8']},
    {"Digit9", ascii_scans['9']},
    {"Digit0", ascii_scans['0']},
    {"Minus", ascii_scans['-']},
    {"Equal", ascii_scans['=']},
    {"KeyQ", ascii_scans['q']},
    {"KeyW", ascii_scans['w']},
    {"KeyE", ascii_scans['e']},
    {"KeyR", ascii_scans['r']},
    {"KeyT", ascii_scans['t']},
    {"KeyY", ascii_scans['y']},
    {"KeyU", ascii_scans['u']},
    {"KeyI", ascii_scans['i']},
    {"KeyO", ascii_scans['o']},
    {"KeyP", ascii_scans['p']},
    {"BracketLeft", ascii_scans['[']},
    {"BracketRight", ascii_scans[']']},
    {"KeyA", ascii_scans['a']},
    {"KeyS", ascii_scans['s']},
    {"KeyD", ascii_scans['d']},
    {"KeyF", ascii_scans['f']},
    {"KeyG", ascii_scans['g']},
    {"KeyH", ascii_scans['h']},
    {"KeyJ", ascii_scans['j']},
    {"KeyK", ascii_scans['k']},
    {"KeyL", ascii_scans['l']},
    {"Semicolon", ascii_scans[';']},
    {"Quote", ascii_scans['\'']},
    {"Backquote", ascii_scans['`']},
    {"Backslash", ascii_scans['\\']},
    {"KeyZ", ascii_scans['z']},
    {"KeyX", ascii_scans['x']},
    {"KeyC", ascii_scans['c']},
    {"KeyV", ascii_scans['v']},
    {"KeyB", ascii_scans['b']},
    {"KeyN", ascii_scans['n']},
    {"KeyM", ascii_scans['m']},
    {"Comma", ascii_scans[',']},
    {"Period", ascii_scans['.']},
    {"Slash", ascii_scans['/']},
    {"Space", ascii_scans[' ']},
    {"IntlBackslash", pc_scan::key_102},
    {"NumpadMultiply", pc_scan::keypad_star},
    {"NumpadSubtract", pc_scan::keypad_minus},
    {"NumpadAdd", pc_scan::keypad_plus},
    {"Numpad7", pc_scan::home},
    {"Numpad8", pc_scan::up},
    {"Numpad9", pc_scan::pgup},
    {"Numpad4", pc_scan::left},
    {"Numpad5", pc_scan::keypad_5},
    {"Numpad6", pc_scan::right},
    {"Numpad1", pc_scan::end},
    {"Numpad2", pc_scan::down},
    {"Numpad3", pc_scan::pgdn},
    {"Numpad0", pc_scan::ins},
    {"NumpadDecimal", pc_scan::del},
    // The enhanced keyboard's keypad Enter and "/" report E0h in place of a scan code.
    {"NumpadDivide", pc_scan::enhanced_keypad},
    {"NumpadEnter", pc_scan::enhanced_keypad},
};

// The browser's own keys (see browser_keeps): the key's name, letters in lower case, and the
// exact Shift, Ctrl and Alt held; F5 with any of them.
struct BrowserKey {
  std::string_view key;
  unsigned mods;
};
constexpr unsigned ctrl_only = web_mod_ctrl, ctrl_shift = web_mod_ctrl | web_mod_shift;
constexpr BrowserKey browser_keys[] = {
    {"+", ctrl_only},
    {"+", ctrl_shift},
    {"=", ctrl_only},
    {"-", ctrl_only},
    {"_", ctrl_shift},
    {"0", ctrl_only},
    {"f", ctrl_only},
    {"p", ctrl_only},
    {"r", ctrl_only},
    {"r", ctrl_shift},
    {"l", ctrl_only},
    {"i", ctrl_shift},
    {"j", ctrl_shift},
    {"F11", 0},
    {"F12", 0},
    {"ArrowLeft", web_mod_alt},
    {"ArrowRight", web_mod_alt},
};

WebKey keystroke(uint8_t ascii, uint8_t scan) { return {WebKey::Kind::key, {ascii, scan}}; }

// The one character that `key` names, or 0 when it names a key ("Enter") or several characters.
char32_t single_character(std::string_view key) {
  if (key.empty()) return 0;
  const uint8_t b0 = uint8_t(key[0]);
  size_t length = 1;
  char32_t c = b0;
  if (b0 >= 0xF0) {
    length = 4;
    c = b0 & 0x07;
  } else if (b0 >= 0xE0) {
    length = 3;
    c = b0 & 0x0F;
  } else if (b0 >= 0xC0) {
    length = 2;
    c = b0 & 0x1F;
  } else if (b0 >= 0x80)
    return 0;
  if (key.size() != length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const uint8_t b = uint8_t(key[i]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  return c;
}

uint8_t scan_of_code(std::string_view code) {
  for (const CodeScan& c : code_scans)
    if (c.code == code) return c.scan;
  return 0;
}

// Alt with the key at `scan`: the digit row has codes of its own, every other key gives its
// scan code with ASCII 0.
WebKey alt_key(uint8_t scan) {
  if (scan >= ascii_scans['1'] && scan <= ascii_scans['='])
    return keystroke(0, uint8_t(pc_scan::alt_1 + scan - ascii_scans['1']));
  if (scan == 0 || scan == pc_scan::enhanced_keypad) return {};
  return keystroke(0, scan);
}

// Ctrl with a character key: the control codes of letters and of the few punctuation keys that
// have one; Ctrl-2 is the extended 03h. Nothing for the rest, as on the PC.
WebKey ctrl_key(char32_t c, uint8_t scan) {
  if (c >= 'A' && c <= 'Z') c += 32;
  if (c >= 'a' && c <= 'z') return keystroke(uint8_t(c - 'a' + 1), scan ? scan : ascii_scans[size_t(c)]);
  switch (scan) {
    case ascii_scans['2']: return keystroke(0, scan);      // Ctrl-2 (Ctrl-@)
    case ascii_scans['6']: return keystroke(0x1E, scan);   // Ctrl-6 (Ctrl-^)
    case ascii_scans['-']: return keystroke(0x1F, scan);   // Ctrl-- (Ctrl-_)
    case ascii_scans['[']: return keystroke(0x1B, scan);   // Ctrl-[
    case ascii_scans[']']: return keystroke(0x1D, scan);   // Ctrl-]
    case ascii_scans['\\']: return keystroke(0x1C, scan);  // Ctrl-\.
    case ascii_scans[' ']: return keystroke(0x20, scan);   // Ctrl-Space is a space
    default: return {};
  }
}

}  // namespace

WebKey bios_key_for(std::string_view key, std::string_view code, unsigned mods) {
  const bool shift = mods & web_mod_shift;
  // AltGr types characters (reported as Ctrl and Alt on some systems); it is not a modifier of
  // the PC's.
  const bool altgraph = mods & web_mod_altgraph;
  const bool ctrl = (mods & web_mod_ctrl) && !altgraph;
  const bool alt = (mods & web_mod_alt) && !altgraph;

  if ((key == "Pause" || key == "Cancel") && ctrl) return {WebKey::Kind::ctrl_break, {}};

  for (const NamedKey& k : named_keys) {
    if (k.name != key) continue;
    const PcExtendedCodes& c = pc_named_codes[k.key];
    return keystroke(0, alt ? c.alt : ctrl ? c.ctrl : shift ? c.shift : c.plain);
  }
  for (const ControlKey& k : control_keys) {
    if (k.name != key) continue;
    const uint8_t scan = code == "NumpadEnter" ? pc_scan::enhanced_keypad : k.scan;
    if (alt) return keystroke(0, k.alt_scan);
    if (ctrl) return keystroke(k.ctrl_ascii, k.ctrl_scan);
    if (shift) return keystroke(k.shift, k.shift ? scan : k.scan);
    return keystroke(k.plain, scan);
  }

  const char32_t c = single_character(key);
  if (c == 0) return {};  // a modifier alone, a dead key, a key the PC lacks
  uint8_t scan = scan_of_code(code);
  if (scan == 0 && c < 0x80) scan = ascii_scans[size_t(c)];
  if (alt) return alt_key(scan);
  if (ctrl) return ctrl_key(c, scan);
  const int byte = unicode_to_cp437(c);
  if (byte <= 0 || byte == 0x7F) return {};
  return keystroke(uint8_t(byte), byte < 0x80 ? scan : 0);
}

bool browser_keeps(std::string_view key, unsigned mods) {
  if (mods & web_mod_meta) return true;
  if (mods & web_mod_altgraph) return false;  // AltGr types characters
  if (key == "F5") return true;
  const unsigned held = mods & (web_mod_shift | web_mod_ctrl | web_mod_alt);
  const bool letter = key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z';
  for (const BrowserKey& b : browser_keys) {
    if (b.mods != held) continue;
    if (letter ? b.key.size() == 1 && b.key[0] == key[0] + ('a' - 'A') : b.key == key) return true;
  }
  return false;
}
