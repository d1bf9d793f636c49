// Letter-group compression of ordinary lines with the WordTable: the optimal parse (fewest
// bytes, by dynamic programming from the end of the line), its screen-safe form, and the greedy
// longest-match parse that serves as the measure.
#include <cstring>

#include "doc/decode.h"
#include "docpack/encode/encode.h"

namespace {

constexpr int group_count = word_code_last - word_code_first + 1;

// The codes whose group starts with each byte, longest group first (the table's own order).
struct GroupIndex {
  std::array<uint8_t, 257> begin{};
  std::array<uint8_t, group_count> codes{};
};

GroupIndex make_index() {
  GroupIndex index;
  std::array<int, 256> counts{};
  for (int i = 0; i < group_count; ++i) ++counts[uint8_t(WordTable[size_t(i)].text[0])];
  int at = 0;
  for (int b = 0; b < 256; ++b) {
    index.begin[size_t(b)] = uint8_t(at);
    at += counts[size_t(b)];
  }
  index.begin[256] = uint8_t(at);
  std::array<int, 256> fill{};
  for (int i = 0; i < group_count; ++i) {
    const uint8_t first = uint8_t(WordTable[size_t(i)].text[0]);
    index.codes[size_t(index.begin[first] + fill[first]++)] = uint8_t(word_code_first + i);
  }
  return index;
}

// Built once: the table does not change.
const GroupIndex& group_index() {
  static const GroupIndex index = make_index();
  return index;
}

bool group_matches(std::string_view text, size_t at, const WordEntry& group) {
  return at + group.length <= text.size() && std::memcmp(text.data() + at, group.text, group.length) == 0;
}

// Where groups may stand: every group is allowed unless `screen` is given, in which case a group
// must end by column 80 when it starts before the byte at which the unscrolled page drawing stops.
//
// The byte at which the drawing stops must stand as itself too: the drawing passes over a group
// that starts beyond column 80 without counting it, so a group there would hide the fact that
// the line goes on, and the page would leave out the "more to the right" mark that the plain
// line shows.
struct ScreenRule {
  std::vector<int> column;  // column of each byte; 0 for bytes hidden by a line prefix
  size_t stop_at = 0;       // the byte at which the drawing stops; text.size() when it never does

  bool allows(size_t at, size_t length) const {
    if (at < stop_at) return column[at] + int(length) - 1 <= screen_columns;
    return at > stop_at;
  }
};

ScreenRule screen_rule(std::string_view text, int left_margin) {
  ScreenRule rule;
  rule.column.assign(text.size(), 0);
  size_t hidden = 0;
  if (text.substr(0, 3) == "-C-") {
    hidden = 3;
  } else if (text.substr(0, 2) == "[X") {
    const size_t close = text.find(']', 2);
    hidden = close == std::string_view::npos ? text.size() : close + 1;
  }
  rule.stop_at = text.size();
  int column = left_margin + 1;
  for (size_t i = hidden; i < text.size(); ++i) {
    const uint8_t b = uint8_t(text[i]);
    rule.column[i] = column;
    const bool zero_width = in_control_set(b) || b == tilde_byte;
    if (column > screen_columns && (b == tilde_byte || (!zero_width && b != tab_byte))) {
      rule.stop_at = i;
      break;
    }
    column += b == tab_byte ? 8 : zero_width ? 0 : 1;
  }
  return rule;
}

std::string optimal_parse(std::string_view text, const ScreenRule* screen) {
  const GroupIndex& index = group_index();
  const size_t n = text.size();
  std::vector<uint32_t> cost(n + 1, 0);
  std::vector<uint8_t> pick(n + 1, 0);  // 0: the byte as itself, else the code taken here
  for (size_t i = n; i-- > 0;) {
    cost[i] = cost[i + 1] + 1;
    pick[i] = 0;
    const uint8_t first = uint8_t(text[i]);
    for (int k = index.begin[first]; k < index.begin[first + 1]; ++k) {
      const uint8_t code = index.codes[size_t(k)];
      const WordEntry& group = word_for(code);
      if (!group_matches(text, i, group)) continue;
      if (screen && screen->column[i] != 0 && !screen->allows(i, group.length)) continue;
      if (cost[i + group.length] + 1 < cost[i]) {
        cost[i] = cost[i + group.length] + 1;
        pick[i] = code;
      }
    }
  }
  std::string out;
  out.reserve(cost[0]);
  for (size_t i = 0; i < n;) {
    if (pick[i] == 0) {
      out.push_back(text[i]);
      ++i;
    } else {
      out.push_back(char(pick[i]));
      i += word_for(pick[i]).length;
    }
  }
  return out;
}

}  // namespace

std::string compress_optimal(std::string_view text) { return optimal_parse(text, nullptr); }

std::string compress_for_screen(std::string_view text, int left_margin) {
  const ScreenRule rule = screen_rule(text, left_margin);
  return optimal_parse(text, &rule);
}

std::string compress_greedy(std::string_view text) {
  const GroupIndex& index = group_index();
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const uint8_t first = uint8_t(text[i]);
    uint8_t taken = 0;
    for (int k = index.begin[first]; k < index.begin[first + 1] && taken == 0; ++k)
      if (group_matches(text, i, word_for(index.codes[size_t(k)]))) taken = index.codes[size_t(k)];
    if (taken == 0) {
      out.push_back(text[i]);
      ++i;
    } else {
      out.push_back(char(taken));
      i += word_for(taken).length;
    }
  }
  return out;
}

std::string expand_codes(std::string_view stored) {
  std::string out;
  out.reserve(stored.size() * 2);
  for (char c : stored) {
    const uint8_t b = uint8_t(c);
    if (in_code_set(b)) {
      const WordEntry& group = word_for(b);
      out.append(group.text, group.length);
    } else {
      out.push_back(c);
    }
  }
  return out;
}
