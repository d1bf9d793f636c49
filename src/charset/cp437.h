// Code page 437 as the terminal meets it: every byte's glyph as a Unicode code point, the
// glyphs as the screen shows them (NUL and FFh as blanks), UTF-8 encoding, and the way back
// from a typed Unicode character to its code page byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The Unicode form of each byte's glyph; the control range shows its PC glyphs (01h is a face).
char32_t cp437_to_unicode(uint8_t byte);

// The glyph that a screen cell shows: as cp437_to_unicode, with 00h and FFh shown as a blank.
char32_t cp437_screen_glyph(uint8_t byte);

// The glyph a cell shows on a terminal that shows UTF-8 (utf8), or only ASCII: the screen
// glyph or its ASCII stand-in.
char32_t cp437_cell_glyph(uint8_t byte, bool utf8);

// The code page byte for a typed character: ASCII as it stands, the glyphs of 80h..FFh (and a
// few look-alikes of them) as their bytes; -1 when code page 437 has no form for it.
int unicode_to_cp437(char32_t code_point);

// The UTF-8 bytes of a code point, written to out (room for four); their count.
size_t encode_utf8(char32_t code_point, char* out);
void append_utf8(std::string& out, char32_t code_point);

// The glyph of a byte on a terminal that cannot show Unicode: an ASCII look-alike ("+" for a
// corner, "#" for a block, the base letter of an accented one, "?" where there is none).
char cp437_ascii_glyph(uint8_t byte);

// CP437 bytes as UTF-8; bytes below 80h pass as they stand (control characters included).
std::string cp437_text_to_utf8(const std::string& text);
