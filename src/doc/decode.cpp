// Reading a document line: the line kinds, the groups of run lines, and DecodeLine, which turns
// a line into its plain text. All DocText reads go through doc_byte, which answers a carriage
// return at and past the end of the area, so every walk here ends inside the area.
#include "doc/decode.h"

#include "doc/document.h"

LineKindState line_kind;

namespace {

uint8_t read_field(uint32_t& pos) {
  if (IsEscape(pos)) return ReadEscape(pos);
  const uint8_t value = doc_byte(pos);
  ++pos;
  ++line_kind.RunBytes;
  return value;
}

void append(std::string& out, char ch, size_t count) {
  const size_t room = max_decoded_chars - out.size();
  out.append(count < room ? count : room, ch);
}

}  // namespace

void reset_line_kind() { line_kind = LineKindState{}; }

void ClassifyLine(uint32_t pos) {
  const uint8_t first = doc_byte(pos);
  line_kind.RunWithAttrs = first == attr_run_marker;
  line_kind.RunWithoutAttrs = first == run_marker;
  line_kind.LineIsRun = line_kind.RunWithAttrs || line_kind.RunWithoutAttrs;
}

void ClearLineKind() {
  line_kind.RunWithAttrs = false;
  line_kind.RunWithoutAttrs = false;
  line_kind.LineIsRun = false;
}

bool IsEscape(uint32_t pos) { return doc_byte(pos) == 0 && doc_byte(pos + 1) == 0; }

uint8_t ReadEscape(uint32_t& pos) {
  const uint8_t digit = doc_byte(pos + 2);
  pos += 3;
  line_kind.RunBytes = uint8_t(line_kind.RunBytes + 3);
  for (const RunEscape& e : run_escapes)
    if (e.digit == digit) return e.value;
  return 0;
}

void ReadRun(uint32_t& pos) {
  line_kind.RunBytes = 0;
  if (doc_byte(pos) == carriage_return) return;
  line_kind.RunAttr = line_kind.RunWithAttrs ? read_field(pos) : line_kind.run_line_attr;
  line_kind.RunChar = read_field(pos);
  line_kind.RunCount = read_field(pos);
}

uint8_t VisibleChar(uint8_t ch) { return ch >= 32 ? ch : ' '; }

std::string DecodeLine(int line, bool keepControls) {
  std::string out;
  // Line 0 is the count slot of the line table, never a line.
  if (line > LineCount() || line < 1) return out;
  uint32_t pos = LineStarts(line);
  ClassifyLine(pos);

  // Once the result is full, nothing more can be appended: the walk stops there rather than
  // running on over the rest of an over-long (or unterminated) line.
  if (line_kind.LineIsRun) {
    line_kind.LiteralFlag = false;
    ++pos;
    while (out.size() < max_decoded_chars && doc_byte(pos) != carriage_return) {
      ReadRun(pos);
      append(out, char(VisibleChar(line_kind.RunChar)), line_kind.RunCount);
    }
    return out;
  }

  const bool compressed = Compressed() != 0;
  line_kind.LiteralFlag = compressed && doc_byte(pos) == literal_marker;
  if (line_kind.LiteralFlag) ++pos;
  const bool expand_codes = compressed && !line_kind.LiteralFlag;

  for (uint8_t b; out.size() < max_decoded_chars && (b = doc_byte(pos)) != carriage_return; ++pos) {
    if (b == tab_byte) {
      append(out, ' ', tab_width);
    } else if (expand_codes && in_code_set(b)) {
      const WordEntry& group = word_for(b);
      out.append(group.text, group.length);
    } else if (keepControls || !in_control_set(b)) {
      out.push_back(char(b));
    }
  }
  if (out.size() > max_decoded_chars) out.resize(max_decoded_chars);
  return out;
}
