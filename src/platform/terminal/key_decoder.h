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
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/machine.h"

struct DecodedInput {
  enum class Kind : uint8_t { key, ctrl_break, suspend } kind = Kind::key;
  BiosKeystroke key;
};

struct KeyDecoder {
  std::string pending;      // the start of a sequence (or character) that is not complete yet
  bool discarding = false;  // inside a runaway sequence: its bytes are dropped up to its end
};

// Longest run of bytes kept waiting for the end of a sequence; a longer one is dropped, up to
// and including its final byte, as it comes.
constexpr size_t key_sequence_max_bytes = 32;

// Decodes as much of pending + bytes as is complete, appending the results to out.
void decode_key_bytes(KeyDecoder& decoder, std::string_view bytes, std::vector<DecodedInput>& out);

// True while bytes wait for more (a lone Esc, the start of a sequence or of a UTF-8 character).
bool decoder_waiting(const KeyDecoder& decoder);

// The Esc delay has passed without more bytes: what waits is settled. A lone Esc is the Esc key,
// Esc and a character are Alt with that character, an unfinished sequence is dropped.
void decoder_expire(KeyDecoder& decoder, std::vector<DecodedInput>& out);

// BIOS scan codes of the extended keys the decoder produces, by name.
namespace bios_scan {
constexpr uint8_t esc = 0x01, backspace = 0x0E, tab = 0x0F, enter = 0x1C;
constexpr uint8_t f1 = 0x3B, f10 = 0x44, f11 = 0x85, f12 = 0x86;
constexpr uint8_t home = 0x47, up = 0x48, pgup = 0x49, left = 0x4B, right = 0x4D, end = 0x4F, down = 0x50,
                  pgdn = 0x51, ins = 0x52, del = 0x53;
constexpr uint8_t shift_f1 = 0x54, ctrl_f1 = 0x5E, alt_f1 = 0x68;
constexpr uint8_t ctrl_left = 0x73, ctrl_right = 0x74, ctrl_end = 0x75, ctrl_pgdn = 0x76, ctrl_home = 0x77,
                  ctrl_pgup = 0x84;
}  // namespace bios_scan
