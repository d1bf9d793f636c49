// The byte forms of text lines and picture rows, and the reading of
// stored lines back into their parts.
#include "docpack/encode/encode.h"

#include <algorithm>
#include <utility>

#include "doc/decode.h"

// Builds stored lines from text or picture groups, and takes them apart again by looking at the
// first byte. encode_text_line refuses or marks text whose bytes would be misread, so that
// line_kind_of and text_of_line give back what went in. Picture rows pass field by field through
// append_run_field and return through read_field, in the same order. A field whose value is in
// run_escapes takes three bytes, two zeros and a digit; other values take one byte.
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

bool encode_text_line(std::string_view text, bool compressed, int left_margin, std::string& stored,
                      std::string& problem) {
  // DocText ends each line at its first 0D, so one inside the text would split the line and put
  // the following line starts out of step.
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
  // Without the marker, a byte in the code set would be expanded to a letter group, and a leading
  // 01 would be dropped as a marker. Text 01 41 is therefore stored as 01 01 41, and text_of_line
  // removes just the first byte.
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

std::string encode_run_line(const std::vector<RunGroup>& groups, bool with_attrs) {
  std::string out(1, char(with_attrs ? attr_run_marker : run_marker));
  for (const RunGroup& g : groups) {
    // Skipped groups leave no trace, so read_run_groups can return fewer groups than were passed
    // in here.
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
  if (first == attr_run_marker) return LineKind::attr_run;
  if (first == run_marker) return LineKind::run;
  // In an uncompressed document a leading 01 is plain text, which is why encode_text_line adds no
  // marker there.
  if (compressed && first == literal_marker) return LineKind::literal;
  return LineKind::ordinary;
}

namespace {

bool read_field(std::string_view s, size_t& pos, uint8_t& value) {
  if (pos >= s.size()) return false;
  // Two zeros in a row announce an escape; a zero followed by another value, or standing last, is
  // the value 0 itself. `pos` moves only when a field is read whole.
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

// A marker alone is a valid row with no groups. When a group is cut short, the whole groups before
// it stay in `groups`, and decoded_length counts those.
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
  if (kind == LineKind::literal) return std::string(stored.substr(1));
  if (!compressed) return std::string(stored);
  return expand_codes(stored);
}

size_t decoded_length(std::string_view stored, bool compressed) {
  const LineKind kind = line_kind_of(stored, compressed);
  if (kind == LineKind::run || kind == LineKind::attr_run) {
    std::vector<RunGroup> groups;
    read_run_groups(stored, groups);
    size_t n = 0;
    for (const RunGroup& g : groups) n += g.count;
    return n;
  }
  size_t n = 0;
  // A tab adds its full width wherever it stands, without alignment to a tab stop: "a", tab, "b"
  // gives 1 + 8 + 1 = 10.
  for (char c : text_of_line(stored, compressed)) n += uint8_t(c) == tab_byte ? tab_width : 1;
  return n;
}

std::string with_commas(size_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: 16800 gets it at i =
    // 2, with 3 left. The test on `i` keeps 123456 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}
