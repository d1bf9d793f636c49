// The search's reading of the document. A line's plain text is decoded exactly as DecodeLine
// gives it, upper-cased on the way, into a buffer that the search reuses. To pass over the
// many lines that do not hold the key without decoding each, a matcher reads DocText's bytes
// straight through: its states are "k characters of the key matched" in an ordinary or a
// literal line, plus "at the start of a line", and a transition takes in everything one byte
// adds to the plain text (a letter group, a tab's eight spaces, nothing for a colour switch).
// It stops where a line's plain text completes the key, or at a run line, which it leaves to
// the exact check. Transitions are built the first time they are taken.
#include "search/scan.h"

#include <cstring>

#include "charset/line_format.h"
#include "doc/decode.h"
#include "doc/document.h"
#include "search/find.h"

namespace {

constexpr uint8_t cr = carriage_return;
constexpr uint8_t tab = tab_byte;
constexpr int max_decoded = int(max_decoded_chars);
constexpr size_t max_key = 80;

// Transition entries: the row (state × 256) of the next state, or one of these.
constexpr uint16_t to_match = 0xFFFF;     // the key is complete
constexpr uint16_t to_run_line = 0xFFFE;  // a run line begins here
constexpr uint16_t not_built = 0xFFFD;

inline uint8_t fold(uint8_t b) { return uint8_t(b - (uint8_t(b - 'a') < 26 ? 32 : 0)); }

inline uint8_t text_byte(const uint8_t* text, uint32_t pos) { return pos < doc_text_bytes ? text[pos] : cr; }

inline uint32_t line_start(int line) {
  const uint8_t* table = document.DocInfo + line_count_at;
  return uint32_t(table[2 * line] | (table[2 * line + 1] << 8));
}

int key_length() { return int(search.scan_key.size()); }
// States 0 .. k-1: matched in an ordinary line; k .. 2k-1: in a literal line; 2k: line start.
uint16_t ordinary_row(int matched) { return uint16_t(matched * 256); }
uint16_t literal_row(int matched) { return uint16_t((key_length() + matched) * 256); }
uint16_t line_start_row() { return uint16_t(2 * key_length() * 256); }

// The key's failure links: key_links[i] is the length of the longest proper prefix of
// key[0..i] that is also its suffix.
void link_key() {
  const std::string& key = search.scan_key;
  int k = 0;
  for (size_t i = 1; i < key.size(); ++i) {
    while (k > 0 && key[i] != key[size_t(k)]) k = search.key_links[size_t(k - 1)];
    if (key[i] == key[size_t(k)]) ++k;
    search.key_links[i] = uint8_t(k);
  }
  if (!key.empty()) search.key_links[0] = 0;
}

int take(int matched, uint8_t c) {
  const std::string& key = search.scan_key;
  while (matched > 0 && uint8_t(key[size_t(matched)]) != c) matched = search.key_links[size_t(matched - 1)];
  if (uint8_t(key[size_t(matched)]) == c) ++matched;
  return matched;
}

uint16_t build_transition(uint32_t row, uint8_t b) {
  const int k = key_length();
  bool literal = false;
  int matched = 0;
  if (row == line_start_row()) {
    if (b == cr) return line_start_row();
    if (b == run_marker || b == attr_run_marker) return to_run_line;
    if (b == literal_marker && Compressed() != 0) return literal_row(0);
  } else {
    if (b == cr) return line_start_row();
    const int state = int(row / 256);
    literal = state >= k;
    matched = literal ? state - k : state;
  }
  const auto& adds = literal ? search.adds_literal[b] : search.adds_ordinary[b];
  const int n = literal ? search.length_literal[b] : search.length_ordinary[b];
  for (int i = 0; i < n; ++i) {
    matched = take(matched, uint8_t(adds[size_t(i)]));
    if (matched == k) return to_match;
  }
  return literal ? literal_row(matched) : ordinary_row(matched);
}

// Runs the matcher from state row at q up to end; the position of the byte at which it
// stopped, or end.
uint32_t run_matcher(const uint8_t* text, uint32_t row, uint32_t q, uint32_t end) {
  uint16_t* const t = search.transitions.data();
  for (; q < end; ++q) {
    const uint8_t b = text[q];
    uint16_t next = t[row + b];
    if (next >= not_built) {
      if (next == not_built) next = t[row + b] = build_transition(row, b);
      if (next >= not_built) return q;
    }
    row = next;
  }
  return end;
}

constexpr int matcher_copies = 4;

// One step of the side-by-side copies, building the entries not built yet: the next states,
// or stopped when a copy stops there.
struct SideBySideStep {
  uint32_t r0, r1, r2, r3;
  bool stopped;
};

[[gnu::noinline]] SideBySideStep take_side_by_side_step(uint32_t r0, uint32_t r1, uint32_t r2, uint32_t r3,
                                                        uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  uint16_t* const t = search.transitions.data();
  auto next = [t](uint32_t row, uint8_t b) -> uint32_t {
    uint16_t& e = t[row + b];
    if (e == not_built) e = build_transition(row, b);
    return e;
  };
  const SideBySideStep s{next(r0, b0), next(r1, b1), next(r2, b2), next(r3, b3), false};
  if ((s.r0 | s.r1 | s.r2 | s.r3) >= not_built) return {r0, r1, r2, r3, true};
  return s;
}

// The four copies' positions and states.
struct Copies {
  const uint8_t *p0, *p1, *p2, *p3;
  uint32_t r0, r1, r2, r3;
};

// The copies stepped side by side up to p0_end or to the first step at which one of them meets
// an entry that is not a plain next state (a stop, or not built yet). A leaf of its own, so
// that the states and positions all stay in registers.
[[gnu::noinline]] void run_side_by_side(Copies& c, const uint8_t* p0_end) {
  const uint16_t* const t = search.transitions.data();
  const uint8_t *p0 = c.p0, *p1 = c.p1, *p2 = c.p2, *p3 = c.p3;
  uint32_t r0 = c.r0, r1 = c.r1, r2 = c.r2, r3 = c.r3;
  for (; p0 < p0_end; ++p0, ++p1, ++p2, ++p3) {
    const uint32_t n0 = t[r0 + *p0], n1 = t[r1 + *p1], n2 = t[r2 + *p2], n3 = t[r3 + *p3];
    // Rows are multiples of 256; only the special entries have a low byte.
    if (((n0 | n1 | n2 | n3) & 0xFF) != 0) break;
    r0 = n0, r1 = n1, r2 = n2, r3 = n3;
  }
  c = {p0, p1, p2, p3, r0, r1, r2, r3};
}

// The stretch split at line starts into parts that copies of the matcher read side by side:
// each step of one copy waits for the table entry that the step before it found, and the
// independent copies keep the processor busy meanwhile. The first part that stops gives the
// answer, so after the side-by-side run the parts are finished in order.
[[gnu::noinline]] uint32_t run_matcher_split(const uint8_t* text, uint32_t begin, uint32_t end) {
  constexpr int parts = matcher_copies;
  uint32_t from[parts + 1];
  from[0] = begin;
  from[parts] = end;
  for (int i = 1; i < parts; ++i) {
    uint32_t at = begin + uint32_t(uint64_t(end - begin) * uint32_t(i) / parts);
    if (at < from[i - 1]) at = from[i - 1];
    const void* c = at < end ? std::memchr(text + at, cr, end - at) : nullptr;
    from[i] = c ? uint32_t(static_cast<const uint8_t*>(c) - text) + 1 : end;
  }
  uint32_t steps = end - begin;
  for (int i = 0; i < parts; ++i)
    if (from[i + 1] - from[i] < steps) steps = from[i + 1] - from[i];

  // Side by side while every copy meets a plain next state; the rare step that meets an entry
  // not built yet builds it, and a stop ends the side-by-side run.
  Copies c{text + from[0],   text + from[1],   text + from[2],   text + from[3],
           line_start_row(), line_start_row(), line_start_row(), line_start_row()};
  const uint8_t* const p0_end = c.p0 + steps;
  for (;;) {
    run_side_by_side(c, p0_end);
    if (c.p0 >= p0_end) break;
    const SideBySideStep next = take_side_by_side_step(c.r0, c.r1, c.r2, c.r3, *c.p0, *c.p1, *c.p2, *c.p3);
    if (next.stopped) break;
    c = {c.p0 + 1, c.p1 + 1, c.p2 + 1, c.p3 + 1, next.r0, next.r1, next.r2, next.r3};
  }
  // Each part finished in order, from where the side-by-side run left it.
  const uint32_t done = uint32_t(c.p0 - (text + from[0]));
  uint32_t q = run_matcher(text, c.r0, from[0] + done, from[1]);
  if (q < from[1]) return q;
  q = run_matcher(text, c.r1, from[1] + done, from[2]);
  if (q < from[2]) return q;
  q = run_matcher(text, c.r2, from[2] + done, from[3]);
  if (q < from[3]) return q;
  q = run_matcher(text, c.r3, from[3] + done, from[4]);
  if (q < from[4]) return q;
  return end;
}

// Where the matcher reads from one probe byte on: at least this many bytes (to the end of the
// line there), at most max_matcher_part; split into side-by-side copies from split_matcher_part.
constexpr uint32_t min_matcher_part = 64;
constexpr uint32_t max_matcher_part = 16384;
constexpr uint32_t split_matcher_part = 1024;

// The first byte from q on where the probe may be (or a run line begin), end when there is
// none: a byte that gives the probe alone, or adds nothing, or may begin a run line; or the
// first of two bytes that give it together.
uint32_t next_probe_byte(const uint8_t* text, uint32_t q, uint32_t end) {
  const auto& cls = search.byte_class;
  constexpr uint8_t alone = byte_adds_probe | byte_run_marker | byte_adds_nothing;
  static_assert(byte_ends_probe << 1 == byte_starts_probe);
  // Eight bytes a step while none of them is wanted, then byte by byte. A pair probe looks at
  // the ninth as well, for the pair that the eighth begins.
  if (!search.probe_is_pair) {
    while (q + 8 <= end) {
      const uint8_t* t = text + q;
      if ((cls[t[0]] | cls[t[1]] | cls[t[2]] | cls[t[3]] | cls[t[4]] | cls[t[5]] | cls[t[6]] | cls[t[7]]) &
          alone)
        break;
      q += 8;
    }
  } else {
    while (q + 9 <= end) {
      const uint8_t* t = text + q;
      const uint8_t c0 = cls[t[0]], c1 = cls[t[1]], c2 = cls[t[2]], c3 = cls[t[3]], c4 = cls[t[4]];
      const uint8_t c5 = cls[t[5]], c6 = cls[t[6]], c7 = cls[t[7]], c8 = cls[t[8]];
      const uint8_t single = (c0 | c1 | c2 | c3 | c4 | c5 | c6 | c7) & alone;
      const uint8_t pairs = ((c0 << 1) & c1) | ((c1 << 1) & c2) | ((c2 << 1) & c3) | ((c3 << 1) & c4) |
                            ((c4 << 1) & c5) | ((c5 << 1) & c6) | ((c6 << 1) & c7) | ((c7 << 1) & c8);
      if (single | (pairs & byte_starts_probe)) break;
      q += 8;
    }
  }
  for (; q < end; ++q) {
    const uint8_t c = cls[text[q]];
    if (c & alone) return q;
    if ((c & byte_ends_probe) && q + 1 < end && (cls[text[q + 1]] & byte_starts_probe)) return q;
  }
  return end;
}

// The first line of lo .. hi that starts at or after pos, hi + 1 when none does; the line
// table is ascending. Gallops from lo, since the line wanted is usually close.
int first_line_from(int lo, int hi, uint32_t pos) {
  if (line_start(lo) >= pos) return lo;
  int below = lo;  // starts before pos
  int step = 1;
  while (below + step <= hi && line_start(below + step) < pos) {
    below += step;
    step *= 2;
  }
  int above = below + step <= hi ? below + step : hi + 1;  // starts at or after pos, or hi + 1
  while (above - below > 1) {
    const int mid = below + (above - below) / 2;
    if (line_start(mid) < pos)
      below = mid;
    else
      above = mid;
  }
  return above;
}

// The characters a byte value adds in either kind of line, through f (adds, length).
template <typename F>
void for_both_kinds(int b, F f) {
  f(search.adds_ordinary[size_t(b)], int(search.length_ordinary[size_t(b)]));
  f(search.adds_literal[size_t(b)], int(search.length_literal[size_t(b)]));
}

// What every byte value adds to the plain text in an ordinary and in a literal line, and how
// many byte values add, end with or begin with each character. These follow from the
// WordTable and the document's Compressed setting alone.
void build_byte_tables(bool compressed) {
  for (int b = 0; b < 256; ++b) {
    auto& ordinary = search.adds_ordinary[size_t(b)];
    auto& literal = search.adds_literal[size_t(b)];
    ordinary.fill(' ');
    literal.fill(' ');
    uint8_t ordinary_length = 1, literal_length = 1;
    if (b == tab) {
      ordinary_length = literal_length = 8;
    } else if (in_control_set(uint8_t(b))) {
      ordinary_length = literal_length = 0;
    } else {
      ordinary[0] = literal[0] = char(fold(uint8_t(b)));
      if (compressed && in_code_set(uint8_t(b))) {
        const WordEntry& w = word_for(uint8_t(b));
        for (int i = 0; i < w.length; ++i) ordinary[size_t(i)] = char(fold(uint8_t(w.text[i])));
        ordinary_length = w.length;
      }
    }
    search.length_ordinary[size_t(b)] = ordinary_length;
    search.length_literal[size_t(b)] = literal_length;
  }
  search.chars_adding.fill(0);
  search.chars_ending.fill(0);
  search.chars_starting.fill(0);
  search.bytes_adding_nothing = 0;
  for (int b = 0; b < 256; ++b) {
    uint64_t adds[4] = {}, ends[4] = {}, starts[4] = {};
    auto mark = [](uint64_t* set, uint8_t c) { set[c >> 6] |= uint64_t(1) << (c & 63); };
    bool nothing = false;
    for_both_kinds(b, [&](const std::array<char, 8>& chars, int length) {
      if (length == 0) nothing = true;
      for (int i = 0; i < length; ++i) mark(adds, uint8_t(chars[size_t(i)]));
      if (length > 0) {
        mark(starts, uint8_t(chars[0]));
        mark(ends, uint8_t(chars[size_t(length - 1)]));
      }
    });
    search.bytes_adding_nothing = uint16_t(search.bytes_adding_nothing + nothing);
    for (int c = 0; c < 256; ++c) {
      const uint64_t bit = uint64_t(1) << (c & 63);
      search.chars_adding[size_t(c)] = uint16_t(search.chars_adding[size_t(c)] + ((adds[c >> 6] & bit) != 0));
      search.chars_ending[size_t(c)] = uint16_t(search.chars_ending[size_t(c)] + ((ends[c >> 6] & bit) != 0));
      search.chars_starting[size_t(c)] =
          uint16_t(search.chars_starting[size_t(c)] + ((starts[c >> 6] & bit) != 0));
    }
  }
  search.tables_for_compressed = compressed ? 1 : 0;
}

// The probe and the byte classes for it. A line holds the key only if its plain text holds the
// probe: a character of the key, found where a byte adds it; or two characters of the key in
// a row, found where one byte adds both or where one byte ends with the first and the next
// begins with the second (a colour switch between the two adds nothing, so bytes that add
// nothing count as finds then). The piece chosen is the one fewest byte values can give,
// weighing a pair that needs two bytes by the chance of the two meeting.
void choose_probe() {
  search.byte_class.fill(0);
  search.byte_class[run_marker] |= byte_run_marker;
  search.byte_class[attr_run_marker] |= byte_run_marker;
  search.probe_is_pair = false;
  const std::string& key = search.scan_key;
  if (key.empty()) return;
  const auto& adding = search.chars_adding;
  const auto& ending = search.chars_ending;
  const auto& starting = search.chars_starting;
  auto holds_pair = [](int b, uint8_t first, uint8_t second) {
    bool found = false;
    for_both_kinds(b, [&](const std::array<char, 8>& chars, int length) {
      for (int i = 0; i + 1 < length; ++i)
        found = found || (uint8_t(chars[size_t(i)]) == first && uint8_t(chars[size_t(i + 1)]) == second);
    });
    return found;
  };

  // Chances out of 65,536 that a byte (or a pair of bytes) gives the piece. Of the pairs, the
  // one whose two bytes meet least often is weighed.
  uint8_t single = uint8_t(key[0]);
  for (const char c : key)
    if (adding[uint8_t(c)] < adding[single]) single = uint8_t(c);
  int pair_at = -1;
  int pair_meet = 0;
  for (size_t i = 0; i + 1 < key.size(); ++i) {
    const int meet = ending[uint8_t(key[i])] * starting[uint8_t(key[i + 1])];
    if (pair_at < 0 || meet < pair_meet) {
      pair_at = int(i);
      pair_meet = meet;
    }
  }
  uint8_t first = 0, second = 0;
  // A pair counts every byte that adds nothing; it cannot beat a character fewer bytes add.
  if (pair_at >= 0 && adding[single] > search.bytes_adding_nothing) {
    first = uint8_t(key[size_t(pair_at)]);
    second = uint8_t(key[size_t(pair_at + 1)]);
    int within = 0;
    for (int b = 0; b < 256; ++b) within += holds_pair(b, first, second);
    search.probe_is_pair = (within + search.bytes_adding_nothing) * 256 + pair_meet < adding[single] * 256;
  }

  for (int b = 0; b < 256; ++b) {
    uint8_t& cls = search.byte_class[size_t(b)];
    if (!search.probe_is_pair) {
      bool adds = false;
      for_both_kinds(b, [&](const std::array<char, 8>& chars, int length) {
        for (int i = 0; i < length; ++i) adds = adds || uint8_t(chars[size_t(i)]) == single;
      });
      if (adds) cls |= byte_adds_probe;
      continue;
    }
    if (holds_pair(b, first, second)) cls |= byte_adds_probe;
    for_both_kinds(b, [&](const std::array<char, 8>& chars, int length) {
      if (length == 0) cls |= byte_adds_nothing;
      if (length > 0 && uint8_t(chars[size_t(length - 1)]) == first) cls |= byte_ends_probe;
      if (length > 0 && uint8_t(chars[0]) == second) cls |= byte_starts_probe;
    });
  }
  search.byte_class[cr] = 0;  // a pair never reaches across a line end
  search.byte_class[run_marker] |= byte_run_marker;
  search.byte_class[attr_run_marker] |= byte_run_marker;
}

}  // namespace

void prepare_search(std::string_view key) {
  const int compressed = Compressed() != 0 ? 1 : 0;
  if (search.tables_for_compressed != compressed) build_byte_tables(compressed != 0);
  search.scan_key.assign(key.substr(0, max_key));
  link_key();
  search.transitions.assign(size_t(2 * key_length() + 1) * 256, not_built);
  choose_probe();
}

// DecodeLine (line, false), upper-cased: the same classification and the same 255-character
// cut, with each byte of an ordinary line one table look-up and one 8-byte copy.
int decode_line_upper(int line) {
  char* const out = search.line_upper.data();
  if (line < 1 || line > LineCount()) return 0;
  const uint8_t* const text = document.DocText;
  const uint32_t start = line_start(line);
  const uint8_t first = text_byte(text, start);
  if (first == attr_run_marker || first == run_marker) {
    uint32_t pos = start;
    ClassifyLine(pos);
    line_kind.LiteralFlag = false;
    ++pos;
    int len = 0;
    while (len < max_decoded && text_byte(text, pos) != cr) {
      ReadRun(pos);
      const char c = char(fold(VisibleChar(line_kind.RunChar)));
      int n = line_kind.RunCount;
      if (n > max_decoded - len) n = max_decoded - len;
      std::memset(out + len, c, size_t(n));
      len += n;
    }
    return len;
  }
  const uint8_t* p = text + start;
  const uint8_t* const end = text + doc_text_bytes;
  const bool literal = Compressed() != 0 && first == literal_marker;
  if (literal) ++p;
  const auto& adds = literal ? search.adds_literal : search.adds_ordinary;
  const auto& lengths = literal ? search.length_literal : search.length_ordinary;
  int len = 0;
  while (p < end) {
    const uint8_t b = *p++;
    if (b == cr) break;
    std::memcpy(out + len, adds[b].data(), 8);
    len += lengths[b];
    if (len >= max_decoded) return max_decoded;
  }
  return len;
}

int find_key(const char* text, int length, std::string_view key) {
  const int k = int(key.size());
  if (k == 0 || k > length) return 0;
  const char first = key[0];
  const char* p = text;
  const char* last = text + (length - k);  // the last place a match can start
  while (p <= last) {
    p = static_cast<const char*>(std::memchr(p, first, size_t(last - p + 1)));
    if (p == nullptr) return 0;
    if (std::memcmp(p + 1, key.data() + 1, size_t(k - 1)) == 0) return int(p - text) + 1;
    ++p;
  }
  return 0;
}

// The matcher runs over the bytes from the start of line `from` to the carriage return that
// ends line `last`. Where it stops, the line is the first one that starts after the last
// carriage return before that byte: every line before it ends before the byte, so its whole
// plain text went through the matcher without completing the key, whether or not the lines
// lie back to back as the building step lays them.
int next_line_that_may_hold_key(int from, int last) {
  const int none = last + 1;
  if (search.scan_key.empty()) return none;
  if (from < 1) from = 1;
  const int last_line = last < LineCount() ? last : LineCount();
  if (from > last_line) return none;
  const uint32_t first_pos = line_start(from);
  const uint32_t last_pos = line_start(last_line);
  if (first_pos >= doc_text_bytes) return none;  // past the area: empty lines
  const uint8_t* const text = document.DocText;
  uint32_t stretch_end = doc_text_bytes;
  if (last_pos < doc_text_bytes) {
    const void* c = std::memchr(text + last_pos, cr, doc_text_bytes - last_pos);
    if (c) stretch_end = uint32_t(static_cast<const uint8_t*>(c) - text);
  }
  // Lines without a byte that adds the probe (or a run marker) are passed over at the speed
  // of a byte scan; the matcher reads from the start of the line where such a byte turns up,
  // over a part that grows while those bytes come thick and shrinks when they thin out.
  uint32_t q = first_pos;
  uint32_t part = min_matcher_part;
  for (;;) {
    const uint32_t hit = next_probe_byte(text, q, stretch_end);
    if (hit >= stretch_end) return none;
    uint32_t begin = hit;
    while (begin > q && text[begin - 1] != cr) --begin;
    part = hit - q < min_matcher_part ? std::min(2 * part, max_matcher_part) : min_matcher_part;
    uint32_t end = stretch_end;
    if (stretch_end - begin > part) {
      const void* c = std::memchr(text + begin + part, cr, stretch_end - begin - part);
      if (c) end = uint32_t(static_cast<const uint8_t*>(c) - text) + 1;
    }
    const uint32_t stop = end - begin >= split_matcher_part ? run_matcher_split(text, begin, end)
                                                            : run_matcher(text, line_start_row(), begin, end);
    if (stop < end) {
      uint32_t run_start = stop;
      while (run_start > first_pos && text[run_start - 1] != cr) --run_start;
      const int line = first_line_from(from, last_line, run_start);
      return line <= last_line ? line : none;
    }
    q = end;
  }
}
