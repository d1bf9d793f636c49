// Browser keyboard events as the BIOS keystrokes that a PC keyboard gives: the ASCII code and
// the scan code of the key's position, or 0 and the scan code of an extended key, with Shift,
// Ctrl and Alt as the BIOS combines them. Pure: the page hands over the event's key name, its
// physical code and the modifiers, and gets a keystroke, a break, or nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc/machine.h"

// Modifier bits as the page reports them.
constexpr unsigned web_mod_shift = 1, web_mod_ctrl = 2, web_mod_alt = 4, web_mod_altgraph = 8,
                   web_mod_meta = 16;

struct WebKey {
  enum class Kind : uint8_t { none, key, ctrl_break } kind = Kind::none;
  BiosKeystroke key;
};

// `key` is KeyboardEvent.key ("a", "PageDown", "F5", "é"), `code` KeyboardEvent.code ("KeyA",
// "Numpad3"). Kind::none for keys that the PC keyboard gives nothing for (a modifier alone,
// Ctrl with a key that has no control code, characters that code page 437 lacks): the page
// leaves those to the browser.
WebKey bios_key_for(std::string_view key, std::string_view code, unsigned mods);

// True for the keys that stay the browser's whatever the PC would make of them: zoom (Ctrl with
// + - = 0), find, print, reload (F5 and Ctrl-R in every form), full screen, developer tools,
// the address bar, back and forward (Alt-Left, Alt-Right), and every key with Meta (the Mac's
// Command). The page hands them neither to the PC nor cancels them.
bool browser_keeps(std::string_view key, unsigned mods);
