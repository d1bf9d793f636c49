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
    {"Enter", 0x1C, 13, 13, 10, 0x1C, 0x1C},
    {"Escape", 0x01, 27, 27, 27, 0x01, 0x01},
    {"Backspace", 0x0E, 8, 8, 127, 0x0E, 0x0E},
    {"Tab", 0x0F, 9, 0, 0, 0x94, 0xA5},  // Shift-Tab is the extended 0Fh
};

// The scan code of each physical key that types a character, by KeyboardEvent.code.
struct CodeScan {
  std::string_view code;
  uint8_t scan;
};
constexpr CodeScan code_scans[] = {
    {"Digit1", 0x02},
    {"Digit2", 0x03},
    {"Digit3", 0x04},
    {"Digit4", 0x05},
    {"Digit5", 0x06},
    {"Digit6", 0x07},
    {"Digit7", 0x08},
    {"Digit8", 0x09},
    {"Digit9", 0x0A},
    {"Digit0", 0x0B},
    {"Minus", 0x0C},
    {"Equal", 0x0D},
    {"KeyQ", 0x10},
    {"KeyW", 0x11},
    {"KeyE", 0x12},
    {"KeyR", 0x13},
    {"KeyT", 0x14},
    {"KeyY", 0x15},
    {"KeyU", 0x16},
    {"KeyI", 0x17},
    {"KeyO", 0x18},
    {"KeyP", 0x19},
    {"BracketLeft", 0x1A},
    {"BracketRight", 0x1B},
    {"KeyA", 0x1E},
    {"KeyS", 0x1F},
    {"KeyD", 0x20},
    {"KeyF", 0x21},
    {"KeyG", 0x22},
    {"KeyH", 0x23},
    {"KeyJ", 0x24},
    {"KeyK", 0x25},
    {"KeyL", 0x26},
    {"Semicolon", 0x27},
    {"Quote", 0x28},
    {"Backquote", 0x29},
    {"Backslash", 0x2B},
    {"KeyZ", 0x2C},
    {"KeyX", 0x2D},
    {"KeyC", 0x2E},
    {"KeyV", 0x2F},
    {"KeyB", 0x30},
    {"KeyN", 0x31},
    {"KeyM", 0x32},
    {"Comma", 0x33},
    {"Period", 0x34},
    {"Slash", 0x35},
    {"Space", 0x39},
    {"IntlBackslash", 0x56},
    {"NumpadMultiply", 0x37},
    {"NumpadSubtract", 0x4A},
    {"NumpadAdd", 0x4E},
    {"Numpad7", 0x47},
    {"Numpad8", 0x48},
    {"Numpad9", 0x49},
    {"Numpad4", 0x4B},
    {"Numpad5", 0x4C},
    {"Numpad6", 0x4D},
    {"Numpad1", 0x4F},
    {"Numpad2", 0x50},
    {"Numpad3", 0x51},
    {"Numpad0", 0x52},
    {"NumpadDecimal", 0x53},
    // The enhanced keyboard's keypad Enter and "/" report E0h in place of a scan code.
    {"NumpadDivide", 0xE0},
    {"NumpadEnter", 0xE0},
};

constexpr const auto& ascii_scans = pc_ascii_scans;

constexpr uint8_t alt_digit_first_scan = 0x78;  // Alt-1 .. Alt-= have codes of their own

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
  if (scan >= 0x02 && scan <= 0x0D) return keystroke(0, uint8_t(alt_digit_first_scan + scan - 0x02));
  if (scan == 0 || scan == 0xE0) return {};
  return keystroke(0, scan);
}

// Ctrl with a character key: the control codes of letters and of the few punctuation keys that
// have one; Ctrl-2 is the extended 03h. Nothing for the rest, as on the PC.
WebKey ctrl_key(char32_t c, uint8_t scan) {
  if (c >= 'A' && c <= 'Z') c += 32;
  if (c >= 'a' && c <= 'z') return keystroke(uint8_t(c - 'a' + 1), scan ? scan : ascii_scans[size_t(c)]);
  switch (scan) {
    case 0x03: return keystroke(0, 0x03);     // Ctrl-2 (Ctrl-@)
    case 0x07: return keystroke(0x1E, 0x07);  // Ctrl-6 (Ctrl-^)
    case 0x0C: return keystroke(0x1F, 0x0C);  // Ctrl-- (Ctrl-_)
    case 0x1A: return keystroke(0x1B, 0x1A);  // Ctrl-[
    case 0x1B: return keystroke(0x1D, 0x1B);  // Ctrl-]
    case 0x2B: return keystroke(0x1C, 0x2B);  // Ctrl-\.
    case 0x39: return keystroke(0x20, 0x39);  // Ctrl-Space is a space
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
    const uint8_t scan = code == "NumpadEnter" ? 0xE0 : k.scan;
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
