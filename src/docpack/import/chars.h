// Imported text into code page 437: the glyph where the code page has one that a text line can
// carry, else a stand-in (typographic quotes and dashes, arrows, signs, and letters with
// diacritics by their Unicode decomposition to the base letter), else "?" with a warning.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How one character came through.
enum class CharFate {
  glyph,     // its own code page 437 byte
  stand_in,  // bytes that stand for it (a decomposition, "--" for an em dash, ...)
  dropped,   // nothing: a zero-width character, a byte-order mark, a combining mark
  unknown,   // "?": nothing stands for it
};

struct CharForm {
  CharFate fate = CharFate::glyph;
  std::string bytes;  // CP437
};

// The form of `ch` in an imported text line. Never gives a byte that the line would read as
// markup or a control: no colour switches, tab, line end, form feed or tilde (the tilde, which
// the viewer hides and prints as a page break, stands as the approximation sign), and no arrow
// in the control range. Tab (U+0009) and form feed are the callers' to place.
CharForm import_char_form(char32_t ch);

// The stand-in that a tilde takes.
inline constexpr unsigned char tilde_stand_in = 0xF7;  // "≈"

// Puts decomposed letters back together (NFC), so that "e" with a combining acute is "é".
// `chars` is left as it is when it holds no combining mark.
void compose_marks(std::u32string& chars);
