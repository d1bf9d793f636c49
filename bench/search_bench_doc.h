// Documents for the benchmarks of the search and the output commands: English-like text,
// compressed with the letter groups as the building step does, at the limits of the areas or
// of a typical size; and the emulated PC started with one of them loaded.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "charset/line_format.h"
#include "dialogs/key_input.h"
#include "dialogs/prompts.h"
#include "doc/decode.h"
#include "doc/document.h"
#include "output/send.h"
#include "platform/pc/console.h"
#include "platform/pc/dos.h"
#include "platform/pc/machine.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "search/find.h"
#include "viewer/display/display.h"

namespace bench_doc {

// Builds a synthetic document and loads it into the emulated PC. make_document draws sentences
// from this word list, compresses them and lays the bytes and their start offsets into an Areas
// value. start_pc then resets the program's global state and loads those areas. decoded_text reads
// back whatever document is loaded, so it must follow start_pc.
inline const std::vector<std::string> vocabulary = {
    "the",     "of",     "and",    "to",      "in",      "is",     "you",    "that", "it",      "he",
    "was",     "for",    "on",     "are",     "as",      "with",   "his",    "they", "at",      "be",
    "this",    "have",   "from",   "or",      "one",     "had",    "by",     "word", "but",     "not",
    "what",    "all",    "were",   "we",      "when",    "your",   "can",    "said", "there",   "use",
    "each",    "which",  "she",    "do",      "how",     "their",  "if",     "will", "up",      "other",
    "about",   "out",    "many",   "then",    "them",    "these",  "so",     "some", "her",     "would",
    "make",    "like",   "him",    "into",    "time",    "has",    "look",   "two",  "more",    "write",
    "go",      "see",    "number", "no",      "way",     "could",  "people", "my",   "than",    "first",
    "water",   "been",   "call",   "who",     "oil",     "its",    "now",    "find", "long",    "down",
    "day",     "did",    "get",    "come",    "made",    "may",    "part",   "ever", "station", "nothing",
    "through", "enough", "Manual", "Chapter", "Section", "System",
};

// Greedy letter-group compression, longest group first, as the building step does.
inline std::string compress(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    int code = -1;
    // The first matching code wins, so the result is longest match only while the table runs from
    // long groups to short ones.
    for (int c = word_code_first; c <= word_code_last; ++c) {
      const WordEntry& w = word_for(uint8_t(c));
      // Near the end of the text compare sees fewer than w.length characters, so a group that
      // would run past the end does not match.
      if (text.compare(i, w.length, w.text, w.length) == 0) {
        code = c;
        break;
      }
    }
    if (code >= 0) {
      out += char(code);
      i += word_for(uint8_t(code)).length;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Adds words until min_chars is reached, then a full stop, so the result is always longer than
// min_chars.
inline std::string sentence(std::mt19937& rng, size_t min_chars) {
  std::string s;
  while (s.size() < min_chars) {
    if (!s.empty()) s += (rng() % 9 == 0) ? ", " : " ";
    s += vocabulary[rng() % vocabulary.size()];
  }
  return s + ".";
}

// Both areas start at full size and filled, so bytes that make_document does not write keep the
// fill value.
struct Areas {
  std::vector<uint8_t> text = std::vector<uint8_t>(doc_text_bytes, doc_text_fill);
  std::vector<uint8_t> info = std::vector<uint8_t>(doc_info_bytes, doc_info_fill);
  int lines = 0;
  size_t text_used = 0;
};

// Low byte first, at any offset, even or odd.
inline void put_word(std::vector<uint8_t>& info, size_t at, uint16_t v) {
  info[at] = uint8_t(v);
  info[at + 1] = uint8_t(v >> 8);
}

// `lines` lines whose compressed bytes fill `text_bytes` of DocText exactly (carriage returns
// included); every fifth line is empty, no line decodes to more than 255 characters.
inline Areas make_document(int lines, size_t text_bytes) {
  Areas a;
  // The fixed seed and plain modulo draws give the same document on every run.
  std::mt19937 rng(12345);
  constexpr size_t max_packed = 42;  // 42 letter groups of 6 stay within 255 characters
  // One byte per line is set aside for its carriage return, so text_bytes must be at least lines,
  // or this unsigned subtraction wraps.
  size_t content_left = text_bytes - size_t(lines);
  size_t pos = 0;
  for (int l = 1; l <= lines; ++l) {
    put_word(a.info, line_start_at(l), uint16_t(pos));
    const size_t lines_left = size_t(lines - l + 1);
    size_t target;
    // Tested before the every-fifth rule: with 1200 lines the last is also a fifth line, and it
    // must take all the bytes still owed for the total to be exact.
    if (l == lines) {
      target = content_left;
    } else if (l % 5 == 0) {
      target = 0;
    } else {
      const size_t filled_left = std::max<size_t>(1, lines_left - lines_left / 5);
      target = std::min(max_packed, (content_left + filled_left - 1) / filled_left);
    }
    std::string packed;
    while (packed.size() < target) packed += compress(sentence(rng, 12));
    // Each letter group is one byte, so the cut may split a word but never a code.
    packed.resize(target);
    for (char c : packed) a.text[pos++] = uint8_t(c);
    a.text[pos++] = carriage_return;
    content_left -= target;
  }
  a.lines = lines;
  a.text_used = pos;
  put_word(a.info, line_count_at, uint16_t(lines));
  a.info[left_margin_at] = 0;
  a.info[section_count_at] = 0;
  a.info[compressed_at] = 1;
  a.info[info_count_at] = 0;
  a.info[output_rights_at] = 2;
  // The title is a length byte followed by its characters.
  a.info[title_at] = 5;
  std::memcpy(&a.info[title_at + 1], "Bench", 5);
  return a;
}

// The resets clear what an earlier benchmark left behind, and the document is loaded before the
// first page is drawn.
inline void start_pc(const Areas& a) {
  reset_machine(AdapterKind::vga, 25);
  init_dos({});
  init_console();
  reset_video();
  reset_windows();
  reset_input();
  reset_prompts();
  reset_viewer();
  reset_search();
  reset_output();
  reset_line_kind();
  InitVideo();
  InitWindows();
  InitInput();
  load_document_from(a.text.data(), a.text.size(), a.info.data(), a.info.size());
  InitScreen();
  ApplyColourScheme(0);
  UseNormalAttr();
  DrawStatusRows();
  DrawPage();
}

// Each line ends in a line feed, so a search key without one cannot match across two lines.
inline std::string decoded_text(bool upper) {
  std::string all;
  for (int n = 1; n <= LineCount(); ++n) {
    all += upper ? UpperCase(DecodeLine(n, false)) : DecodeLine(n, false);
    all += '\n';
  }
  return all;
}

}  // namespace bench_doc
