// Test helper: areas put together byte by byte, for the cases that test_doc's builder cannot
// express (lines without a carriage return, tables pointing anywhere, counts above their limits).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doc/decode.h"
#include "doc/document.h"

struct RawAreas {
  std::vector<uint8_t> text = std::vector<uint8_t>(doc_text_bytes, doc_text_fill);
  std::vector<uint8_t> info = std::vector<uint8_t>(doc_info_bytes, doc_info_fill);

  void put_text(size_t at, const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) text[at + i] = uint8_t(bytes[i]);
  }
  void put_word(size_t at, uint16_t value) {
    info[at] = uint8_t(value);
    info[at + 1] = uint8_t(value >> 8);
  }
  void set_line(int line, uint16_t start) { put_word(2477 + 2 * size_t(line), start); }
  void load() const {
    load_document_from(text.data(), text.size(), info.data(), info.size());
    reset_line_kind();
  }
};

// One line (its bytes, the carriage return added) as a whole document.
inline void load_single_line(const std::string& bytes, uint8_t compressed = 1) {
  RawAreas areas;
  areas.put_text(0, bytes + "\r");
  areas.put_word(2477, 1);
  areas.set_line(1, 0);
  areas.info[36360] = compressed;
  areas.load();
}
