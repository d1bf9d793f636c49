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

#include "doc/decode.h"
#include "doc/document.h"
#include "search/find.h"

namespace {

constexpr uint8_t cr = 0x0D;
constexpr uint8_t tab = 9;
constexpr uint8_t literal_marker = 0x01;
constexpr int max_decoded = 255;
constexpr size_t max_key = 80;

// Transition entries: the row (state × 256) of the next state, or one of these.
constexpr uint16_t to_match = 0xFFFF;     // the key is complete
constexpr uint16_t to_run_line = 0xFFFE;  // a run line begins here
constexpr uint16_t not_built = 0xFFFD;

inline uint8_t fold(uint8_t b) { return uint8_t(b - (uint8_t(b - 'a') < 26 ? 32 : 0)); }

inline uint8_t text_byte(const uint8_t* text, uint32_t pos) { return pos < doc_text_bytes ? text[pos] : cr; }

inline uint32_t line_start(int line) {
  const uint8_t* table = document.DocInfo + info_at::LineCount;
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
    if (b == 0x00 || b == 0x1B) return to_run_line;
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

// The stretch split at line starts into parts that copies of the matcher read side by side:
// each step of one copy waits for the table entry that the step before it found, and the
// independent copies keep the processor busy meanwhile. The first part that stops gives the
// answer, so after the side-by-side run the parts are finished in order.
constexpr int matcher_copies = 4;

uint32_t run_matcher_split(const uint8_t* text, uint32_t begin, uint32_t end) {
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

  // Side by side while no copy meets an entry that is a stop; entries not built yet are built
  // on the way. The states and positions are spelled out to keep them in registers.
  uint16_t* const t = search.transitions.data();
  const uint8_t *p0 = text + from[0], *p1 = text + from[1], *p2 = text + from[2], *p3 = text + from[3];
  uint32_t r0 = line_start_row(), r1 = r0, r2 = r0, r3 = r0;
  uint32_t step = 0;
  for (; step < steps; ++step) {
    uint32_t n0 = t[r0 + p0[step]], n1 = t[r1 + p1[step]], n2 = t[r2 + p2[step]], n3 = t[r3 + p3[step]];
    // Rows are multiples of 256; only the special entries have a low byte.
    if (((n0 | n1 | n2 | n3) & 0xFF) != 0) {
      auto built = [t](uint32_t next, uint32_t row, uint8_t b) -> uint32_t {
        return next == not_built ? (t[row + b] = build_transition(row, b)) : next;
      };
      n0 = built(n0, r0, p0[step]), n1 = built(n1, r1, p1[step]);
      n2 = built(n2, r2, p2[step]), n3 = built(n3, r3, p3[step]);
      if ((n0 | n1 | n2 | n3) >= not_built) break;
    }
    r0 = n0, r1 = n1, r2 = n2, r3 = n3;
  }
  steps = step;
  const uint32_t row[parts] = {r0, r1, r2, r3};
  for (int i = 0; i < parts; ++i) {
    const uint32_t q = run_matcher(text, row[i], from[i] + steps, from[i + 1]);
    if (q < from[i + 1]) return q;
  }
  return end;
}

// Where the matcher reads from one probe byte on: at least this many bytes (to the end of the
// line there), at most max_matcher_part; split into side-by-side copies from split_matcher_part.
constexpr uint32_t min_matcher_part = 64;
constexpr uint32_t max_matcher_part = 16384;
constexpr uint32_t split_matcher_part = 1024;

// The first byte from q on that adds the probe or is a run marker, end when none is.
uint32_t next_probe_byte(const uint8_t* text, uint32_t q, uint32_t end) {
  const auto& cls = search.byte_class;
  // Eight bytes a step while none of them is wanted, then byte by byte.
  while (q + 8 <= end) {
    const uint8_t* t = text + q;
    if ((cls[t[0]] | cls[t[1]] | cls[t[2]] | cls[t[3]] | cls[t[4]] | cls[t[5]] | cls[t[6]] | cls[t[7]]) != 0) break;
    q += 8;
  }
  while (q < end && cls[text[q]] == 0) ++q;
  return q;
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

}  // namespace

void prepare_search(std::string_view key) {
  const bool compressed = Compressed() != 0;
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
  search.scan_key.assign(key.substr(0, max_key));
  link_key();
  search.transitions.assign(size_t(2 * key_length() + 1) * 256, not_built);

  // The probe: the key's character that the fewest byte values (of either kind of line) add.
  std::array<int, 256> producers{};
  std::array<int, 256> counted_for{};  // the byte value (+ 1) a character was last counted for
  auto count = [&](int b, const std::array<char, 8>& adds, int length) {
    for (int i = 0; i < length; ++i) {
      const uint8_t c = uint8_t(adds[size_t(i)]);
      if (counted_for[c] != b + 1) {
        counted_for[c] = b + 1;
        ++producers[c];
      }
    }
  };
  for (int b = 0; b < 256; ++b) {
    count(b, search.adds_ordinary[size_t(b)], search.length_ordinary[size_t(b)]);
    count(b, search.adds_literal[size_t(b)], search.length_literal[size_t(b)]);
  }
  search.byte_class.fill(0);
  if (!search.scan_key.empty()) {
    uint8_t probe = uint8_t(search.scan_key[0]);
    for (const char c : search.scan_key)
      if (producers[uint8_t(c)] < producers[probe]) probe = uint8_t(c);
    for (int b = 0; b < 256; ++b) {
      const auto& o = search.adds_ordinary[size_t(b)];
      const auto& l = search.adds_literal[size_t(b)];
      bool adds = false;
      for (int i = 0; i < search.length_ordinary[size_t(b)]; ++i) adds = adds || uint8_t(o[size_t(i)]) == probe;
      for (int i = 0; i < search.length_literal[size_t(b)]; ++i) adds = adds || uint8_t(l[size_t(i)]) == probe;
      if (adds) search.byte_class[size_t(b)] |= byte_adds_probe;
    }
  }
  search.byte_class[0x00] |= byte_run_marker;
  search.byte_class[0x1B] |= byte_run_marker;
}

// DecodeLine (line, false), upper-cased: the same classification and the same 255-character
// cut, with each byte of an ordinary line one table look-up and one 8-byte copy.
int decode_line_upper(int line) {
  char* const out = search.line_upper.data();
  if (line < 1 || line > LineCount()) return 0;
  const uint8_t* const text = document.DocText;
  const uint32_t start = line_start(line);
  const uint8_t first = text_byte(text, start);
  if (first == 0x1B || first == 0x00) {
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
