// UTF-8 encoding and the checked decoding of a line.
#include "charset/utf8.h"

// Converts between code points and UTF-8. The encoder picks one to four bytes by the size of the
// code point and checks nothing, so a surrogate is encoded like any other value. The decoder is
// strict: it stops at the first bad sequence and keeps the characters before it.
size_t encode_utf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = char(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = char(0xC0 | (c >> 6));
    out[1] = char(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = char(0xE0 | (c >> 12));
    out[1] = char(0x80 | ((c >> 6) & 0x3F));
    out[2] = char(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (c >> 18));
  out[1] = char(0x80 | ((c >> 12) & 0x3F));
  out[2] = char(0x80 | ((c >> 6) & 0x3F));
  out[3] = char(0x80 | (c & 0x3F));
  return 4;
}

void append_utf8(std::string& out, char32_t c) {
  char bytes[4];
  out.append(bytes, encode_utf8(c, bytes));
}

Utf8Line decode_utf8(std::string_view bytes) {
  Utf8Line line;
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t lead = uint8_t(bytes[i]);
    int extra;
    char32_t ch;
    // The lowest code point that needs this many bytes: C0 80 decodes to 0, below 80h, and is
    // refused as overlong.
    char32_t smallest;
    if (lead < 0x80) {
      extra = 0, ch = lead, smallest = 0;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, ch = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, ch = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, ch = lead & 0x07, smallest = 0x10000;
    } else {
      // A continuation byte or F8h..FFh cannot start a character; after two good characters the
      // column is 3.
      line.bad_column = int(line.chars.size()) + 1;
      return line;
    }
    // The sequence's last byte must lie inside the line, or the loop below would read past its
    // end.
    if (i + size_t(extra) >= bytes.size() && extra > 0) {
      line.bad_column = int(line.chars.size()) + 1;
      return line;
    }
    for (int k = 1; k <= extra; ++k) {
      const uint8_t next = uint8_t(bytes[i + size_t(k)]);
      if ((next & 0xC0) != 0x80) {
        line.bad_column = int(line.chars.size()) + 1;
        return line;
      }
      ch = (ch << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are malformed.
    if (ch < smallest || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) {
      line.bad_column = int(line.chars.size()) + 1;
      return line;
    }
    line.chars.push_back(ch);
    i += size_t(extra) + 1;
  }
  return line;
}
