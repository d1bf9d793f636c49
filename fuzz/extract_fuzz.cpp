// Fuzz target: docpack --extract on documents that no source wrote. The input becomes a
// document within every limit of the areas but with any settings, any line bytes (codes, run
// groups, escapes, markers) and any sections; its areas are read back as docpack reads a viewer.
// What --extract accepts must build, and extracting the build must give the same source: a
// refusal must come with a message. The raw input is also offered to the area reader as it is.
//
// Input layout:
//   [0..11]  LeftMargin, ColourScheme, the five colours, the two menu colours, MenuStyle,
//            OutputRights, Compressed
//   [12]     header lines (mod 4); [13] information lines (mod 11); [14] menu entries (mod 57)
//   [15]     sections (mod 141)
//   rest     pieces separated by carriage returns: the title, the header lines, the information
//            lines, the menu entries, one byte per section (its step from the section before,
//            mod 8), then the document lines
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "doc/document.h"
#include "docpack/source/extract.h"
#include "docpack/source/source.h"
#include "fuzz_check.h"

namespace {

constexpr size_t header_bytes = 16;

std::vector<std::string> pieces_of(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == carriage_return)
      pieces.emplace_back();
    else
      pieces.back() += char(data[i]);
  }
  return pieces;
}

bool document_of(const uint8_t* data, size_t size, PackedDocument& doc) {
  if (size < header_bytes) return false;
  uint8_t* const settings[] = {&doc.left_margin, &doc.colour_scheme,   &doc.status_attr,
                               &doc.text_attr,   &doc.high1_attr,      &doc.high2_attr,
                               &doc.high3_attr,  &doc.menu_frame_attr, &doc.menu_bar_attr,
                               &doc.menu_style,  &doc.output_rights,   &doc.compressed};
  for (size_t i = 0; i < std::size(settings); ++i) *settings[i] = data[i];
  const size_t headers = data[12] % (max_header_lines + 1), infos = data[13] % (max_info_lines + 1);
  const size_t menus = data[14] % (max_menu_entries + 1), sections = data[15] % (max_sections + 1);
  const std::vector<std::string> pieces = pieces_of(data + header_bytes, size - header_bytes);
  size_t next = 0;
  auto take = [&](size_t most) {
    std::string s = next < pieces.size() ? pieces[next] : "";
    ++next;
    return s.substr(0, most);
  };
  doc.title = take(max_title_chars);
  for (size_t k = 0; k < headers; ++k) doc.header_lines.push_back(take(max_header_chars));
  for (size_t k = 0; k < infos; ++k) doc.info_lines.push_back(take(max_info_chars));
  for (size_t k = 0; k < menus; ++k) doc.menu_entries.push_back(take(max_menu_chars));
  std::vector<size_t> steps;
  for (size_t k = 0; k < sections; ++k) {
    const std::string s = take(1);
    steps.push_back(s.empty() ? 1 : uint8_t(s[0]) % 8);
  }
  size_t used = 0;
  while (next < pieces.size() && doc.lines.size() < max_lines &&
         used + pieces[next].size() + 1 <= doc_text_bytes) {
    used += pieces[next].size() + 1;
    doc.lines.push_back(take(doc_text_bytes));
  }
  size_t at = 1;
  for (size_t step : steps) {
    at += step;
    if (at > doc.lines.size()) break;
    doc.section_starts.push_back(uint16_t(at));
  }
  return true;
}

// The extraction of `doc`, when accepted, builds; extracting that build gives the same source.
void check_extraction(const PackedDocument& doc) {
  std::string source, problem;
  std::vector<std::string> warnings;
  if (!extract_buildable_source(doc, source, warnings, problem)) {
    FUZZ_CHECK(!problem.empty());
    return;
  }
  PackedDocument built;
  SourceProblem refusal;
  FUZZ_CHECK(parse_source(source, "extracted.dvs", built, refusal));
  DocumentAreas areas;
  write_areas(built, areas);
  PackedDocument back;
  FUZZ_CHECK(read_areas(areas, back, problem));
  std::string second;
  std::vector<std::string> none;
  FUZZ_CHECK(extract_buildable_source(back, second, none, problem));
  if (second != source)
    std::fprintf(stderr, "first extraction:\n%s\nsecond:\n%s\n", source.c_str(), second.c_str());
  FUZZ_CHECK(second == source);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The raw bytes as the two areas, what is missing in their fill.
  DocumentAreas raw{std::vector<uint8_t>(doc_text_bytes, doc_text_fill),
                    std::vector<uint8_t>(doc_info_bytes, doc_info_fill)};
  const size_t half = size / 2;
  std::copy_n(data, std::min(half, doc_info_bytes), raw.info.begin());
  std::copy_n(data + half, std::min(size - half, doc_text_bytes), raw.text.begin());
  PackedDocument read;
  std::string problem;
  if (read_areas(raw, read, problem))
    check_extraction(read);
  else
    FUZZ_CHECK(!problem.empty());

  PackedDocument doc;
  if (!document_of(data, size, doc)) return 0;
  DocumentAreas areas;
  write_areas(doc, areas);
  PackedDocument back;
  if (!read_areas(areas, back, problem)) return 0;
  check_extraction(back);
  return 0;
}
