// Fuzz target: arbitrary DocText and DocInfo (any bytes, any counts, any line table), every
// distinct line decoded with the colour switches kept and dropped, every DocInfo field read,
// and the same lines drawn on the page at several sideways offsets. Under ASan and UBSan a read
// outside the areas, or any other memory fault, ends the run.
//
// Input layout:
//   [0]      bit 0: Compressed; bits 1-2: what follows the text in DocText (0 its fill of
//            spaces, 1 carriage returns, 2 zero bytes, 3 the text repeated); bit 3: long walks
//            (see below)
//   [1..2]   LineCount, as stored (the reader takes it at most at 16,800)
//   [3..7]   HeaderCount, MenuCount, SectionCount, InfoCount, LeftMargin, as stored
//   [8]      k - 1 (mod 16): the number of line-table words that follow, 1 to 16
//   [9..]    k words, repeated over slots 1..16,800 of the line table
//   rest     DocText from offset 0
// Every other DocInfo byte is the whole input repeated, so strings, section starts and the
// remaining fields get arbitrary values too.
//
// Each input stays fast: after the input's own text, a carriage return ends a line at least every
// 256 bytes, so that no decoding or drawing walks far. With bit 3 set the text after the input
// has no carriage return added, and lines may run to the end of the area: then only the first
// two lines and the last are decoded and drawn, at two offsets.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "doc/decode.h"
#include "doc/document.h"
#include "fuzz_check.h"
#include "platform/pc/machine.h"
#include "screen/video.h"
#include "viewer/display/display.h"

namespace {

constexpr uint8_t horizontal_offsets[] = {0, 3, 80, 81, 255};
constexpr size_t most_table_words = 16;

constexpr uint8_t long_walk_offsets[] = {0, 200};
constexpr size_t line_walk_bytes = 256;

size_t line_table_words(const uint8_t* data, size_t size) {
  return 1 + (size > 8 ? data[8] % most_table_words : 0);
}
bool long_walks(const uint8_t* data) { return (data[0] & 8) != 0; }

// Fills `to` with `pattern` repeated.
void repeat(uint8_t* to, size_t count, const uint8_t* pattern, size_t pattern_size) {
  size_t done = std::min(count, pattern_size);
  std::memcpy(to, pattern, done);
  while (done < count) {
    const size_t n = std::min(done, count - done);
    std::memcpy(to + done, to, n);
    done += n;
  }
}

void build_areas(const uint8_t* data, size_t size, std::vector<uint8_t>& text, std::vector<uint8_t>& info) {
  auto byte_at = [&](size_t i) -> uint8_t { return i < size ? data[i] : 0; };
  info.resize(doc_info_bytes);
  repeat(info.data(), doc_info_bytes, data, size);
  const uint8_t flags = data[0];
  info[compressed_at] = flags & 1;
  info[line_count_at] = byte_at(1);
  info[line_count_at + 1] = byte_at(2);
  info[header_count_at] = byte_at(3);
  info[menu_count_at] = byte_at(4);
  info[section_count_at] = byte_at(5);
  info[info_count_at] = byte_at(6);
  info[left_margin_at] = byte_at(7);
  const size_t words = line_table_words(data, size);
  constexpr size_t table_at = 9;
  uint8_t table[2 * most_table_words];
  for (size_t i = 0; i < 2 * words; ++i) table[i] = byte_at(table_at + i);
  repeat(info.data() + line_start_at(1), 2 * max_lines, table, 2 * words);

  const size_t text_from = std::min(size, table_at + 2 * words);
  const size_t text_size = std::min(size - text_from, doc_text_bytes);
  text.resize(doc_text_bytes);
  std::memcpy(text.data(), data + text_from, text_size);
  uint8_t* tail = text.data() + text_size;
  const size_t tail_size = doc_text_bytes - text_size;
  switch ((flags >> 1) & 3) {
    case 0: std::memset(tail, doc_text_fill, tail_size); break;
    case 1: std::memset(tail, 0x0D, tail_size); break;
    case 2: std::memset(tail, 0x00, tail_size); break;
    default:
      if (text_size > 0)
        repeat(tail, tail_size, text.data(), text_size);
      else
        std::memset(tail, doc_text_fill, tail_size);
  }
  if (!long_walks(data))
    for (size_t i = text_size + line_walk_bytes - 1; i < doc_text_bytes; i += line_walk_bytes) text[i] = 0x0D;
}

// Where the field values go, so that the reads are not optimised away.
volatile size_t field_sink = 0;

void read_every_field() {
  size_t sink = 0;
  sink += LeftMargin() + ColourScheme() + DocStatusAttr() + DocTextAttr() + DocHigh1Attr() + DocHigh2Attr() +
          DocHigh3Attr() + MenuFrameAttr() + MenuBarAttr() + MenuStyle() + Compressed() + OutputRights();
  sink += Title().size();
  for (int k = 0; k <= HeaderCount() + 1; ++k) sink += HeaderLines(k).size();
  for (int k = 0; k <= MenuCount() + 1; ++k) sink += MenuEntries(k).size();
  for (int k = 0; k <= InfoCount() + 1; ++k) sink += InfoLines(k).size();
  for (int k = 0; k <= SectionCount() + 1; ++k) sink += SectionStarts(k);
  sink += LineStarts(-1) + LineStarts(0) + LineStarts(max_lines + 1);
  field_sink = sink;
}

}  // namespace

// The emulated PC and its video set-up, once per process.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  reset_machine();
  reset_video();
  InitVideo();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> text, info;
  build_areas(data, size, text, info);
  load_document_from(text.data(), text.size(), info.data(), info.size());
  reset_line_kind();
  reset_viewer();
  viewer.MarginText = std::string(std::min<size_t>(LeftMargin(), 80), ' ');

  read_every_field();

  // Line L starts at table word (L - 1) mod k, so lines 1..k are all the distinct lines; the
  // rest decode and draw as one of them. The last line, and the numbers around the table, too.
  const int count = LineCount();
  const bool long_lines = long_walks(data);
  const int words = long_lines ? 2 : int(line_table_words(data, size));
  std::vector<int> lines;
  for (int line = 1; line <= std::min(count, words); ++line) lines.push_back(line);
  if (long_lines) {
    lines.push_back(count);
  } else {
    for (int line : {-1, 0, count, count + 1, int(max_lines), int(max_lines) + 1}) lines.push_back(line);
  }

  for (int line : lines) {
    const std::string kept = DecodeLine(line, true);
    const std::string dropped = DecodeLine(line, false);
    FUZZ_CHECK(kept.size() <= 255 && dropped.size() <= 255);
    FUZZ_CHECK(line_kind.LineIsRun ? dropped == kept : dropped.size() <= kept.size());
  }
  const auto offsets =
      long_lines ? std::span<const uint8_t>(long_walk_offsets) : std::span<const uint8_t>(horizontal_offsets);
  for (uint8_t offset : offsets) {
    viewer.HorizOffset = offset;
    for (int line : lines)
      if (line >= 1) DrawLine(line, 2 + line % 23);
  }
  return 0;
}
