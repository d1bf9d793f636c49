// The key decoder: turns the bytes that a terminal sends into BIOS keystrokes (an ASCII code
// with its scan code, or 0 and the scan code of an extended key). It does no I/O and keeps no
// clock: the terminal feeds it bytes as they come and tells it when the Esc delay has passed,
// so that a lone Esc (or an unfinished sequence) is settled.
//
// Understood: xterm and its kin (CSI and SS3 forms, modifier parameters ;2 Shift, ;3 Alt, ;5
// Ctrl, ...), tmux and screen, the Linux console (ESC [ [ A..E for F1..F5), rxvt's $ ^ @
// suffixes, CSI u; Alt as an Esc prefix; UTF-8 characters mapped to code page 437. A sequence
// that is not understood is dropped whole. Ctrl-C and Ctrl-Z are not keys: they are reported
// as a break and a suspend request.
//
// Where the terminal reports the mouse (switched on with the screen, see KeyDecoder::mouse), its
// reports in SGR form (ESC [ < b ; x ; y M for a press, m for a release) are read whole: a press
// of the first button is a click at a cell, a notch of the wheel three Up or Down keys; every
// other report, and one in the older form (ESC [ M and three bytes), is dropped whole, and no
// report ever arrives as keys.
//
// The key strings of the terminal's own description (terminfo kcuu1, kdch1, kf1..kf63, ...) are
// looked at before the built-in forms, so that a terminal whose keys differ from xterm's (st's
// Delete in normal mode, rxvt's function key numbers) is read as it describes itself. A
// terminal that sends Meta as the eighth bit has its Meta letters read as Alt letters where
// that cannot be taken for text (see meta_sets_bit8).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/machine.h"

struct DecodedInput {
  enum class Kind : uint8_t { key, ctrl_break, suspend, click } kind = Kind::key;
  BiosKeystroke key;
  uint16_t column = 0, row = 0;  // click: the cell pressed, 1-based (as large as the report says)
};

// A key string of the terminal's description and the keystroke it stands for.
struct TerminalKey {
  std::string bytes;
  BiosKeystroke key;
};

struct KeyDecoder {
  std::string pending;      // the start of a sequence (or character) that is not complete yet
  bool discarding = false;  // inside a runaway sequence: its bytes are dropped up to its end
  std::vector<TerminalKey>
      terminal_keys;  // from the description, by their bytes; ahead of the built-in forms
  // The terminal may send Meta with a letter as the letter with bit 7 set (terminfo "km").
  // Such a byte (outside a UTF-8 locale) is Alt with the letter, unless it starts a whole UTF-8
  // character; in a UTF-8 locale the character U+00C0..U+00FF is, but only where code page 437
  // has no form for it, so that letters such as e acute stay text for the line editor.
  bool meta_sets_bit8 = false;
  bool utf8 = true;  // the input is UTF-8 (the locale's character set)
  // The terminal was asked to report the mouse: its reports are clicks and the wheel. Without
  // it they are dropped as every report is.
  bool mouse = false;
};

// Lines that a notch of the wheel scrolls, as Up or Down keys (as many as a terminal's own
// alternate-scroll mode sends).
constexpr int wheel_lines_per_notch = 3;

// A key string from a terminal description, by terminfo capability name ("kdch1", "kf13").
struct KeyString {
  std::string name;
  std::string bytes;
};

// Takes the key strings of a terminal's description into the decoder, ahead of the built-in
// forms: those of the cursor and editing keys, their shifted and modified forms (kLFT, kUP5,
// ...), Shift-Tab and kf1..kf63; strings of other names are passed over. Function keys are numbered as the
// description numbers them: xterm's way (kf13..kf24 with Shift, kf25.. with Ctrl, ...) or the VT220 way of
// rxvt and the Linux console, where Shift adds ten (kf11 is both F11 and Shift-F1). Where one string stands
// for two keys, the key the program gives a meaning to wins.
void use_terminal_keys(KeyDecoder& decoder, const std::vector<KeyString>& strings);

// Longest run of bytes kept waiting for the end of a sequence; a longer one is dropped, up to
// and including its final byte, as it comes.
constexpr size_t key_sequence_max_bytes = 32;

// Decodes as much of pending + bytes as is complete, appending the results to out.
void decode_key_bytes(KeyDecoder& decoder, std::string_view bytes, std::vector<DecodedInput>& out);

// True while bytes wait for more (a lone Esc, the start of a sequence or of a UTF-8 character).
bool decoder_waiting(const KeyDecoder& decoder);

// The Esc delay has passed without more bytes: what waits is settled. A lone Esc is the Esc key,
// Esc and a character are Alt with that character, an unfinished sequence is dropped. A mouse
// report cut by the pause is dropped with the rest of its bytes, whenever they come.
void decoder_expire(KeyDecoder& decoder, std::vector<DecodedInput>& out);
