// Browser key events to BIOS keystrokes: every kind of key with each modifier, as the PC
// keyboard gives them, and the keys that the page leaves to the browser.
#include "platform/web/web_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr unsigned S = web_mod_shift, C = web_mod_ctrl, A = web_mod_alt, G = web_mod_altgraph;

struct KeyCase {
  const char* key;
  const char* code;
  unsigned mods;
  uint8_t ascii, scan;
};

constexpr KeyCase keystrokes[] = {
    // Cursor and editing keys: the enhanced keyboard's codes with Ctrl and Alt.
    {"ArrowUp", "ArrowUp", 0, 0, 0x48},
    {"ArrowDown", "ArrowDown", C, 0, 0x91},
    {"ArrowLeft", "ArrowLeft", C, 0, 0x73},
    {"ArrowRight", "ArrowRight", A, 0, 0x9D},
    {"Home", "Home", C, 0, 0x77},
    {"End", "End", C, 0, 0x75},
    {"PageUp", "PageUp", C, 0, 0x84},
    {"PageDown", "PageDown", 0, 0, 0x51},
    {"PageDown", "PageDown", C, 0, 0x76},
    {"PageDown", "PageDown", S, 0, 0x51},
    {"Insert", "Insert", 0, 0, 0x52},
    {"Delete", "Delete", C, 0, 0x93},
    // Keypad keys with Num Lock off come as the cursor keys they are.
    {"ArrowUp", "Numpad8", 0, 0, 0x48},
    {"PageDown", "Numpad3", 0, 0, 0x51},
    // Function keys.
    {"F1", "F1", 0, 0, 0x3B},
    {"F1", "F1", S, 0, 0x54},
    {"F1", "F1", C, 0, 0x5E},
    {"F1", "F1", A, 0, 0x68},
    {"F5", "F5", 0, 0, 0x3F},
    {"F10", "F10", 0, 0, 0x44},
    {"F11", "F11", 0, 0, 0x85},
    {"F12", "F12", S, 0, 0x88},
    // Keys with an ASCII code of their own.
    {"Enter", "Enter", 0, 13, 0x1C},
    {"Enter", "NumpadEnter", 0, 13, 0xE0},
    {"Enter", "Enter", C, 10, 0x1C},
    {"Escape", "Escape", 0, 27, 0x01},
    {"Backspace", "Backspace", 0, 8, 0x0E},
    {"Backspace", "Backspace", C, 127, 0x0E},
    {"Tab", "Tab", 0, 9, 0x0F},
    {"Tab", "Tab", S, 0, 0x0F},
    {"Tab", "Tab", C, 0, 0x94},
    // Characters: the character typed, the scan code of the key's position.
    {"q", "KeyQ", 0, 'q', 0x10},
    {"Q", "KeyQ", S, 'Q', 0x10},
    {"+", "Equal", S, '+', 0x0D},
    {"+", "NumpadAdd", 0, '+', 0x4E},
    {"-", "NumpadSubtract", 0, '-', 0x4A},
    {" ", "Space", 0, ' ', 0x39},
    {"5", "Numpad5", 0, '5', 0x4C},
    {"/", "NumpadDivide", 0, '/', 0xE0},
    // Another layout: the character it types, on the key where it lies (z on the Y key).
    {"z", "KeyY", 0, 'z', 0x15},
    // Outside ASCII: the code page byte, no scan code.
    {"\xC3\xA9", "Digit2", 0, 0x82, 0},
    {"\xC3\xBC", "BracketLeft", 0, 0x81, 0},
    // AltGr types its character; it is not Ctrl with Alt.
    {"@", "KeyQ", C | A | G, '@', 0x10},
    // Ctrl with letters and the few other keys that have a control code.
    {"a", "KeyA", C, 1, 0x1E},
    {"S", "KeyS", C | S, 19, 0x1F},
    {"[", "BracketLeft", C, 0x1B, 0x1A},
    {"]", "BracketRight", C, 0x1D, 0x1B},
    {"\\", "Backslash", C, 0x1C, 0x2B},
    {"2", "Digit2", C, 0, 0x03},
    {"6", "Digit6", C, 0x1E, 0x07},
    {"-", "Minus", C, 0x1F, 0x0C},
    // Alt: the key's scan code and no ASCII code; the digit row has codes of its own.
    {"x", "KeyX", A, 0, 0x2D},
    {"1", "Digit1", A, 0, 0x78},
    {"=", "Equal", A, 0, 0x83},
    {",", "Comma", A, 0, 0x33},
};

TEST(WebKeys, KeystrokesAsThePcKeyboardGivesThem) {
  for (const KeyCase& c : keystrokes) {
    const WebKey k = bios_key_for(c.key, c.code, c.mods);
    SCOPED_TRACE(std::string(c.key) + " " + c.code + " mods " + std::to_string(c.mods));
    ASSERT_EQ(k.kind, WebKey::Kind::key);
    EXPECT_EQ(k.key.ascii, c.ascii);
    EXPECT_EQ(k.key.scan, c.scan);
  }
}

TEST(WebKeys, KeysThePcGivesNothingForAreLeftToTheBrowser) {
  struct Case {
    const char* key;
    const char* code;
    unsigned mods;
  };
  constexpr Case ignored[] = {
      {"Shift", "ShiftLeft", S},  {"Control", "ControlLeft", C},
      {"Alt", "AltLeft", A},      {"Meta", "MetaLeft", 0},
      {"Dead", "BracketLeft", 0}, {"CapsLock", "CapsLock", 0},
      {";", "Semicolon", C},      {"\xE2\x82\xAC", "KeyE", G},  // Ctrl with ";"; the euro sign
      {"Unidentified", "", 0},    {"", "", 0},
  };
  for (const Case& c : ignored) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(bios_key_for(c.key, c.code, c.mods).kind, WebKey::Kind::none);
  }
}

TEST(WebKeys, CtrlBreakIsABreakNotAKey) {
  EXPECT_EQ(bios_key_for("Pause", "Pause", C).kind, WebKey::Kind::ctrl_break);
  EXPECT_EQ(bios_key_for("Cancel", "Pause", C).kind, WebKey::Kind::ctrl_break);
  // Ctrl-C is the PC's Ctrl-C keystroke in the page: the browser's copy key, not a way out.
  const WebKey c = bios_key_for("c", "KeyC", C);
  ASSERT_EQ(c.kind, WebKey::Kind::key);
  EXPECT_EQ(c.key.ascii, 3);
}

}  // namespace
