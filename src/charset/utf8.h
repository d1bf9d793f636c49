// UTF-8: the bytes of a code point, and the decoding of a line with the place of its first
// malformed sequence.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The UTF-8 bytes of a code point, written to out (room for four); their count.
size_t encode_utf8(char32_t code_point, char* out);
void append_utf8(std::string& out, char32_t code_point);

// One UTF-8 decoded line: its characters, or the 1-based column of the first malformed byte
// sequence (a column counts characters, as an editor shows them).
struct Utf8Line {
  std::u32string chars;
  int bad_column = 0;  // 0 when the line is well formed
};
// Overlong forms, surrogates and values past U+10FFFF are malformed.
Utf8Line decode_utf8(std::string_view bytes);
