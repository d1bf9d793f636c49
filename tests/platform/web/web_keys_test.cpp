// Browser key events to BIOS keystrokes: every kind of key with each modifier, as the PC
// keyboard gives them, and the keys that the page leaves to the browser.
#include "platform/web/web_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr unsigned shift = web_mod_shift, ctrl = web_mod_ctrl, alt = web_mod_alt, altgr = web_mod_altgraph;

struct KeyCase {
  const char* key;
  const char* code;
  unsigned mods;
  uint8_t ascii, scan;
};

constexpr KeyCase keystrokes[] = {
    // Cursor and editing keys: the enhanced keyboard's codes with Ctrl and Alt.
    {"ArrowUp", "ArrowUp", 0, 0, 0x48},
    {"ArrowDown", "ArrowDown", ctrl, 0, 0x91},
    {"ArrowLeft", "ArrowLeft", ctrl, 0, 0x73},
    {"ArrowRight", "ArrowRight", alt, 0, 0x9D},
    {"Home", "Home", ctrl, 0, 0x77},
    {"End", "End", ctrl, 0, 0x75},
    {"PageUp", "PageUp", ctrl, 0, 0x84},
    {"PageDown", "PageDown", 0, 0, 0x51},
    {"PageDown", "PageDown", ctrl, 0, 0x76},
    {"PageDown", "PageDown", shift, 0, 0x51},
    {"Insert", "Insert", 0, 0, 0x52},
    {"Delete", "Delete", ctrl, 0, 0x93},
    // Keypad keys with Num Lock off come as the cursor keys they are.
    {"ArrowUp", "Numpad8", 0, 0, 0x48},
    {"PageDown", "Numpad3", 0, 0, 0x51},
    // Function keys.
    {"F1", "F1", 0, 0, 0x3B},
    {"F1", "F1", shift, 0, 0x54},
    {"F1", "F1", ctrl, 0, 0x5E},
    {"F1", "F1", alt, 0, 0x68},
    {"F5", "F5", 0, 0, 0x3F},
    {"F10", "F10", 0, 0, 0x44},
    {"F11", "F11", 0, 0, 0x85},
    {"F12", "F12", shift, 0, 0x88},
    // Keys with an ASCII code of their own.
    {"Enter", "Enter", 0, 13, 0x1C},
    {"Enter", "NumpadEnter", 0, 13, 0xE0},
    {"Enter", "Enter", ctrl, 10, 0x1C},
    {"Escape", "Escape", 0, 27, 0x01},
    {"Backspace", "Backspace", 0, 8, 0x0E},
    {"Backspace", "Backspace", ctrl, 127, 0x0E},
    {"Tab", "Tab", 0, 9, 0x0F},
    {"Tab", "Tab", shift, 0, 0x0F},
    {"Tab", "Tab", ctrl, 0, 0x94},
    // Characters: the character typed, the scan code of the key's position.
    {"q", "KeyQ", 0, 'q', 0x10},
    {"Q", "KeyQ", shift, 'Q', 0x10},
    {"+", "Equal", shift, '+', 0x0D},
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
    {"@", "KeyQ", ctrl | alt | altgr, '@', 0x10},
    // Ctrl with letters and the few other keys that have a control code.
    {"a", "KeyA", ctrl, 1, 0x1E},
    {"S", "KeyS", ctrl | shift, 19, 0x1F},
    {"[", "BracketLeft", ctrl, 0x1B, 0x1A},
    {"]", "BracketRight", ctrl, 0x1D, 0x1B},
    {"\\", "Backslash", ctrl, 0x1C, 0x2B},
    {"2", "Digit2", ctrl, 0, 0x03},
    {"6", "Digit6", ctrl, 0x1E, 0x07},
    {"-", "Minus", ctrl, 0x1F, 0x0C},
    // Alt: the key's scan code and no ASCII code; the digit row has codes of its own.
    {"x", "KeyX", alt, 0, 0x2D},
    {"1", "Digit1", alt, 0, 0x78},
    {"=", "Equal", alt, 0, 0x83},
    {",", "Comma", alt, 0, 0x33},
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
      {"Shift", "ShiftLeft", shift}, {"Control", "ControlLeft", ctrl},
      {"Alt", "AltLeft", alt},       {"Meta", "MetaLeft", 0},
      {"Dead", "BracketLeft", 0},    {"CapsLock", "CapsLock", 0},
      {";", "Semicolon", ctrl},      {"\xE2\x82\xAC", "KeyE", altgr},  // Ctrl with ";"; the euro sign
      {"Unidentified", "", 0},       {"", "", 0},
  };
  for (const Case& c : ignored) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(bios_key_for(c.key, c.code, c.mods).kind, WebKey::Kind::none);
  }
}

TEST(WebKeys, TheBrowsersOwnKeysStayTheBrowsers) {
  struct Case {
    const char* key;
    unsigned mods;
    bool kept;
  };
  constexpr unsigned meta = web_mod_meta;
  constexpr Case cases[] = {
      // Zoom, from the main keys and the keypad alike.
      {"+", ctrl, true},
      {"+", ctrl | shift, true},
      {"=", ctrl, true},
      {"-", ctrl, true},
      {"_", ctrl | shift, true},
      {"0", ctrl, true},
      // Find, print, reload, the address bar, developer tools, full screen, back and forward.
      {"f", ctrl, true},
      {"F", ctrl, true},
      {"p", ctrl, true},
      {"r", ctrl, true},
      {"R", ctrl | shift, true},
      {"F5", 0, true},
      {"F5", ctrl, true},
      {"F5", shift, true},
      {"l", ctrl, true},
      {"I", ctrl | shift, true},
      {"F11", 0, true},
      {"F12", 0, true},
      {"ArrowLeft", alt, true},
      {"ArrowRight", alt, true},
      {"f", meta, true},
      {"=", meta, true},
      // The PC's: the same keys with other modifiers, and the viewer's own.
      {"f", 0, false},
      {"+", 0, false},
      {"-", 0, false},
      {"0", 0, false},
      {"f", ctrl | alt, false},
      {"F12", shift, false},
      {"F11", ctrl, false},
      {"ArrowLeft", 0, false},
      {"ArrowLeft", ctrl, false},
      {"i", ctrl, false},
      {"Tab", 0, false},
      {"F1", 0, false},
      {"Escape", 0, false},
      {"f", ctrl | web_mod_altgraph, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.mods));
    EXPECT_EQ(browser_keeps(c.key, c.mods), c.kept);
  }
}

TEST(WebKeys, CtrlBreakIsABreakNotAKey) {
  EXPECT_EQ(bios_key_for("Pause", "Pause", ctrl).kind, WebKey::Kind::ctrl_break);
  EXPECT_EQ(bios_key_for("Cancel", "Pause", ctrl).kind, WebKey::Kind::ctrl_break);
  // Ctrl-C is the PC's Ctrl-C keystroke in the page: the browser's copy key, not a way out.
  const WebKey c = bios_key_for("c", "KeyC", ctrl);
  ASSERT_EQ(c.kind, WebKey::Kind::key);
  EXPECT_EQ(c.key.ascii, 3);
}

}  // namespace
