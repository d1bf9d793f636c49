// Code page 437 and UTF-8, the byte forms of text lines and picture rows, and the reading of
// stored lines back into their parts.
#include "docpack_encode.h"

#include <algorithm>
#include <utility>

#include "doc/decode.h"

namespace {

// Converts characters between Unicode and code page 437, decodes and writes UTF-8, and turns text
// lines and picture rows into stored bytes and back. A compile-time table sorted by character
// serves the lookup from Unicode to a byte. When a line is stored, encode_text_line and
// encode_run_line settle its first byte; when it is read, line_kind_of judges it by that byte, and
// text_of_line and decoded_length follow its answer. The fields of picture rows pass through
// append_run_field and read_field, which must agree on the escape form. No state is kept between
// calls.
struct UnicodeToByte {
  char32_t ch;
  uint8_t byte;
};

// Forms editors often put in place of the code page's own.
constexpr UnicodeToByte look_alikes[] = {
    {0x03B2, 0xE1},
    {0x03BC, 0xE6},
    {0x2126, 0xEA},
};

constexpr size_t reverse_size = 256 + std::size(look_alikes);

// Every Unicode form with its byte, sorted by character for a binary search. The control-range
// bytes 0x01..0x1F are reached through their glyphs, which is how the table holds them.
constexpr std::array<UnicodeToByte, reverse_size> reverse_table = [] {
  std::array<UnicodeToByte, reverse_size> table{};
  size_t n = 0;
  for (int b = 0; b < 256; ++b) table[n++] = {cp437_unicode[size_t(b)], uint8_t(b)};
  for (const UnicodeToByte& extra : look_alikes) table[n++] = extra;
  std::sort(table.begin(), table.end(),
            [](const UnicodeToByte& a, const UnicodeToByte& b) { return a.ch < b.ch; });
  return table;
}();

// Comparing neighbours is enough because the table is sorted. With two equal characters the binary
// search would give whichever byte the sort had put first.
constexpr bool forms_are_distinct() {
  for (size_t i = 1; i < reverse_table.size(); ++i)
    if (reverse_table[i - 1].ch == reverse_table[i].ch) return false;
  return true;
}
static_assert(forms_are_distinct(), "every Unicode form stands for one byte");

}  // namespace

// U+007F misses the shortcut and is not in the table either, since byte 7F is held there as
// U+2302, so it gives -1. U+0000 is in the table and gives 0, so callers must tell 0 from -1.
int cp437_from_unicode(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return int(ch);
  auto it = std::lower_bound(reverse_table.begin(), reverse_table.end(), ch,
                             [](const UnicodeToByte& e, char32_t c) { return e.ch < c; });
  if (it == reverse_table.end() || it->ch != ch) return -1;
  return it->byte;
}

// U+00E9 takes the two-byte branch: E9 >> 6 is 3, which gives C3, and the low six bits, 29, give
// A9.
void append_utf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out.push_back(char(ch));
  } else if (ch < 0x800) {
    out.push_back(char(0xC0 | (ch >> 6)));
    out.push_back(char(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(char(0xE0 | (ch >> 12)));
    out.push_back(char(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(char(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (ch >> 18)));
    out.push_back(char(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(char(0x80 | (ch & 0x3F)));
  }
}

// Decoding stops at the first malformed sequence. The characters before it stay in chars, so the
// reported column is their count plus one: a bad byte after three good characters gives column 4.
Utf8Line decode_utf8(std::string_view bytes) {
  Utf8Line line;
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t lead = uint8_t(bytes[i]);
    int extra;
    char32_t ch;
    // The least value that needs a sequence of this length. C0 80 decodes to 0, which is below 80,
    // and is refused as overlong.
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
      line.bad_column = int(line.chars.size()) + 1;
      return line;
    }
    // The last byte needed is at i + extra, so this keeps the loop below inside the line: a C3 as
    // the final byte is refused here.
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
      // Each continuation byte adds six bits: C3 A9 starts with 3, and 3 << 6 | 29 gives E9.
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

// Value 0 is itself in run_escapes, so it is not written as a plain byte, and two zeros at the
// start of a field mark an escape. A count of 13 becomes 00 00 33, which keeps the line end 0D out
// of the row.
void append_run_field(std::string& out, uint8_t value) {
  for (const RunEscape& e : run_escapes) {
    if (e.value == value) {
      out.push_back(char(0));
      out.push_back(char(0));
      out.push_back(char(e.digit));
      return;
    }
  }
  out.push_back(char(value));
}

// Both refusals come before the choice of form and leave stored as it was.
bool encode_text_line(std::string_view text, bool compressed, int left_margin, std::string& stored,
                      std::string& problem) {
  if (text.find(char(carriage_return)) != std::string_view::npos) {
    problem = "a text line cannot hold byte 0D, the line end";
    return false;
  }
  if (!text.empty() && (uint8_t(text[0]) == run_marker || uint8_t(text[0]) == attr_run_marker)) {
    // Neither reader can be told otherwise: the page drawing would take the line for a picture
    // row even behind a literal marker, and no invisible byte leaves every output unchanged.
    problem = uint8_t(text[0]) == run_marker
                  ? "a text line cannot begin with byte 00: the viewer would read it as a picture row"
                  : "a text line cannot begin with \xE2\x86\x90 (byte 1B): the viewer would read it as a "
                    "picture row";
    return false;
  }
  if (!compressed) {
    stored.assign(text);
    return true;
  }
  // In a compressed line the code bytes stand for letter groups, so text that holds one as a
  // character must be stored whole behind the marker. Text that begins with 01 needs the marker
  // too: it is stored with 01 01 in front, and the reader drops just the first.
  const bool literal = (!text.empty() && uint8_t(text[0]) == literal_marker) ||
                       std::any_of(text.begin(), text.end(), [](char c) { return in_code_set(uint8_t(c)); });
  if (literal) {
    stored.assign(1, char(literal_marker));
    stored.append(text);
  } else {
    stored = compress_for_screen(text, left_margin);
  }
  return true;
}

// A group with attribute 07, character C4 and count 10 is stored as 1B 07 C4 00 00 32 with
// attributes, and as 00 C4 00 00 32 without them.
std::string encode_run_line(const std::vector<RunGroup>& groups, bool with_attrs) {
  std::string out(1, char(with_attrs ? attr_run_marker : run_marker));
  for (const RunGroup& g : groups) {
    if (g.count == 0) continue;
    if (with_attrs) append_run_field(out, g.attr);
    append_run_field(out, g.ch);
    append_run_field(out, g.count);
  }
  return out;
}

LineKind line_kind_of(std::string_view stored, bool compressed) {
  if (stored.empty()) return LineKind::ordinary;
  const uint8_t first = uint8_t(stored[0]);
  // The two picture row markers hold whether or not the document is compressed. Byte 01 is a
  // marker only in a compressed one, matching encode_text_line, which adds it only there.
  if (first == attr_run_marker) return LineKind::attr_run;
  if (first == run_marker) return LineKind::run;
  if (compressed && first == literal_marker) return LineKind::literal;
  return LineKind::ordinary;
}

namespace {

// Moves pos past the field, by three bytes for an escape and by one for a plain byte. A field that
// is absent or lacks its digit gives false and leaves pos alone. A zero without a second zero
// after it is the value 0, and so is an escape whose digit is not in the table.
bool read_field(std::string_view s, size_t& pos, uint8_t& value) {
  if (pos >= s.size()) return false;
  if (s[pos] == 0 && pos + 1 < s.size() && s[pos + 1] == 0) {
    if (pos + 2 >= s.size()) return false;
    const uint8_t digit = uint8_t(s[pos + 2]);
    value = 0;
    for (const RunEscape& e : run_escapes)
      if (e.digit == digit) value = e.value;
    pos += 3;
    return true;
  }
  value = uint8_t(s[pos++]);
  return true;
}

}  // namespace

// The first byte decides only whether groups carry attributes. A marker alone gives true with no
// groups, and groups read before a cut stay in the list.
bool read_run_groups(std::string_view stored, std::vector<RunGroup>& groups) {
  groups.clear();
  if (stored.empty()) return false;
  const bool with_attrs = uint8_t(stored[0]) == attr_run_marker;
  size_t pos = 1;
  while (pos < stored.size()) {
    RunGroup g;
    if (with_attrs && !read_field(stored, pos, g.attr)) return false;
    if (!read_field(stored, pos, g.ch) || !read_field(stored, pos, g.count)) return false;
    groups.push_back(g);
  }
  return true;
}

std::string text_of_line(std::string_view stored, bool compressed) {
  const LineKind kind = line_kind_of(stored, compressed);
  // The bytes of a literal line stand for themselves, so they must not reach expand_codes.
  if (kind == LineKind::literal) return std::string(stored.substr(1));
  if (!compressed) return std::string(stored);
  return expand_codes(stored);
}

size_t decoded_length(std::string_view stored, bool compressed) {
  const LineKind kind = line_kind_of(stored, compressed);
  if (kind == LineKind::run || kind == LineKind::attr_run) {
    std::vector<RunGroup> groups;
    // The result is not looked at: a row that is cut short counts with its complete groups.
    read_run_groups(stored, groups);
    size_t n = 0;
    for (const RunGroup& g : groups) n += g.count;
    return n;
  }
  size_t n = 0;
  // A tab adds a flat 8 wherever it stands, so "a", tab, "b" counts 10. A colour switch counts 1
  // like other bytes.
  for (char c : text_of_line(stored, compressed)) n += uint8_t(c) == tab_byte ? 8 : 1;
  return n;
}
