// The character forms of imported text: code page 437 first, then the stand-in table, then the
// compatibility decomposition of utf8proc with the marks taken off.
#include "docpack/import/chars.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <vector>

#include "docpack/encode/encode.h"

namespace {

struct StandIn {
  char32_t ch;
  const char* bytes;  // CP437; empty: dropped
};

// Characters that code page 437 lacks, or has only at a byte that a text line cannot carry,
// and that the decomposition does not reach. Sorted by character. The tilde, which the viewer
// hides and prints as a page break, stands as the approximation sign. The angle brackets are
// those that manual pages rendered as text put around addresses.
constexpr StandIn stand_ins[] = {
    {0x007E, "\xF7"}, {0x00A6, "|"},    {0x00A8, "\""},  {0x00A9, "(c)"}, {0x00AD, ""},     {0x00AE, "(R)"},
    {0x00AF, "-"},    {0x00B4, "'"},    {0x00B8, ","},   {0x00BE, "3/4"}, {0x00D0, "D"},    {0x00D7, "x"},
    {0x00D8, "O"},    {0x00DE, "Th"},   {0x00F0, "d"},   {0x00F8, "o"},   {0x00FE, "th"},   {0x0110, "D"},
    {0x0111, "d"},    {0x0126, "H"},    {0x0127, "h"},   {0x0131, "i"},   {0x0141, "L"},    {0x0142, "l"},
    {0x0152, "OE"},   {0x0153, "oe"},   {0x0166, "T"},   {0x0167, "t"},   {0x02B9, "'"},    {0x02BB, "'"},
    {0x02BC, "'"},    {0x02BE, "'"},    {0x02BF, "'"},   {0x02C6, "^"},   {0x02C8, "'"},    {0x02DC, "\xF7"},
    {0x2010, "-"},    {0x2011, "-"},    {0x2012, "-"},   {0x2013, "-"},   {0x2014, "--"},   {0x2015, "--"},
    {0x2016, "||"},   {0x2018, "'"},    {0x2019, "'"},   {0x201A, ","},   {0x201B, "'"},    {0x201C, "\""},
    {0x201D, "\""},   {0x201E, "\""},   {0x201F, "\""},  {0x2020, "+"},   {0x2021, "++"},   {0x2023, ">"},
    {0x2026, "..."},  {0x2030, "%o"},   {0x2032, "'"},   {0x2033, "\""},  {0x2039, "<"},    {0x203A, ">"},
    {0x2043, "-"},    {0x2044, "/"},    {0x2060, ""},    {0x20AC, "EUR"}, {0x2190, "<-"},   {0x2192, "->"},
    {0x2194, "<->"},  {0x21D0, "<="},   {0x21D2, "=>"},  {0x21D4, "<=>"}, {0x2212, "-"},    {0x2217, "*"},
    {0x2260, "!="},   {0x2329, "<"},    {0x232A, ">"},   {0x23AA, "|"},   {0x256D, "\xDA"}, {0x256E, "\xBF"},
    {0x256F, "\xD9"}, {0x2570, "\xC0"}, {0x25BA, ">"},   {0x25C4, "<"},   {0x25CB, "o"},    {0x25CF, "\x07"},
    {0x25E6, "o"},    {0x2610, "[ ]"},  {0x2611, "[x]"}, {0x2612, "[x]"}, {0x2713, "v"},    {0x2714, "v"},
    {0x2717, "x"},    {0x2718, "x"},    {0x27E8, "<"},   {0x27E9, ">"},   {0x3008, "<"},    {0x3009, ">"},
    {0xFEFF, ""},
};

constexpr bool sorted_stand_ins() {
  for (size_t i = 1; i < std::size(stand_ins); ++i)
    if (stand_ins[i - 1].ch >= stand_ins[i].ch) return false;
  return true;
}

static_assert(sorted_stand_ins(), "the stand-ins are sorted by character for the binary search");

const StandIn* find_stand_in(char32_t ch) {
  const StandIn* end = std::end(stand_ins);
  const StandIn* it =
      std::lower_bound(std::begin(stand_ins), end, ch, [](const StandIn& e, char32_t c) { return e.ch < c; });
  return it != end && it->ch == ch ? it : nullptr;
}

// Bytes that a text line cannot carry as themselves, or that would go wrong in a sent file:
// colour switches, tab, line feed, form feed, line end, the end-of-file mark, the escape.
bool carried_in_text(int byte) {
  if (byte > 0 && in_control_set(uint8_t(byte))) return false;
  switch (byte) {
    case tab_byte:
    case 10:
    case form_feed_byte:
    case carriage_return:
    case 26:
    case attr_run_marker:
    case tilde_byte: return false;
    default: return byte > 0;
  }
}

bool is_mark(char32_t ch) {
  const utf8proc_category_t c = utf8proc_category(utf8proc_int32_t(ch));
  return c == UTF8PROC_CATEGORY_MN || c == UTF8PROC_CATEGORY_MC || c == UTF8PROC_CATEGORY_ME;
}

bool is_zero_width(char32_t ch) {
  const utf8proc_category_t c = utf8proc_category(utf8proc_int32_t(ch));
  return c == UTF8PROC_CATEGORY_CF || is_mark(ch);
}

// The glyph or the table's stand-in; false when neither has one.
bool direct_form(char32_t ch, CharForm& form) {
  if (const StandIn* s = find_stand_in(ch)) {
    form.fate = *s->bytes ? CharFate::stand_in : CharFate::dropped;
    form.bytes = s->bytes;
    return true;
  }
  const int b = ch == 0 ? -1 : cp437_from_unicode(ch);
  if (b >= 0 && carried_in_text(b)) {
    form.fate = CharFate::glyph;
    form.bytes.assign(1, char(b));
    return true;
  }
  return false;
}

}  // namespace

CharForm import_char_form(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F && ch != '~') return {CharFate::glyph, std::string(1, char(ch))};
  CharForm form;
  if (direct_form(ch, form)) return form;
  if (is_zero_width(ch)) return {CharFate::dropped, ""};
  // The compatibility decomposition, marks left out: "ř" is "r", "ﬁ" is "fi", "½" stays.
  std::array<utf8proc_int32_t, 32> parts{};
  int boundary = 0;
  const utf8proc_ssize_t n =
      utf8proc_decompose_char(utf8proc_int32_t(ch), parts.data(), utf8proc_ssize_t(parts.size()),
                              utf8proc_option_t(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT), &boundary);
  if (n > 0 && size_t(n) <= parts.size() && !(n == 1 && char32_t(parts[0]) == ch)) {
    std::string bytes;
    bool whole = true;
    for (utf8proc_ssize_t i = 0; i < n && whole; ++i) {
      const char32_t part = char32_t(parts[size_t(i)]);
      if (is_mark(part)) continue;
      CharForm inner;
      whole = direct_form(part, inner);
      bytes += inner.bytes;
    }
    if (whole && !bytes.empty()) return {CharFate::stand_in, bytes};
  }
  return {CharFate::unknown, "?"};
}

void compose_marks(std::u32string& chars) {
  // Marks start at U+0300: most text has none to look up.
  if (std::none_of(chars.begin(), chars.end(), [](char32_t c) { return c >= 0x300 && is_mark(c); })) return;
  std::vector<utf8proc_int32_t> buffer;
  for (char32_t c : chars) {
    std::array<utf8proc_int32_t, 32> parts{};
    int boundary = 0;
    const utf8proc_ssize_t n = utf8proc_decompose_char(
        utf8proc_int32_t(c), parts.data(), utf8proc_ssize_t(parts.size()), UTF8PROC_DECOMPOSE, &boundary);
    if (n <= 0 || size_t(n) > parts.size()) {
      buffer.push_back(utf8proc_int32_t(c));
    } else {
      buffer.insert(buffer.end(), parts.begin(), parts.begin() + n);
    }
  }
  const utf8proc_ssize_t n =
      utf8proc_normalize_utf32(buffer.data(), utf8proc_ssize_t(buffer.size()), UTF8PROC_COMPOSE);
  if (n < 0) return;
  chars.assign(buffer.begin(), buffer.begin() + n);
}
