// The documents that the build ships: the manual that docview carries fits its screen and its
// limits and is the document of the built docview, and HELP.DOC fits the help panel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "doc/decode.h"
#include "docpack/encode/encode.h"
#include "docpack/image/image.h"
#include "docpack/source/extract.h"
#include "docpack/source/source.h"

namespace {

// Measures the shipped documents in screen columns and compares the built docview with
// docs/manual.dvs. manual() runs that source through parse_source; one test decodes the resulting
// lines, another writes them to areas and sets these against the areas read out of the binary.
// HELP.DOC does not go through the parser and is checked byte by byte. Each test reads its files
// afresh, so their order does not matter.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

PackedDocument manual() {
  PackedDocument doc;
  SourceProblem problem;
  // A file that cannot be opened reaches the parser as an empty string and fails here, because a
  // document needs at least one line.
  EXPECT_TRUE(parse_source(slurp(DOCVIEW_SOURCE_DIR "/docs/manual.dvs"), "manual.dvs", doc, problem))
      << format_problem(problem);
  return doc;
}

TEST(DocpackManual, EveryLineFitsTheScreenAndTheManualHasWhatItShows) {
  const PackedDocument doc = manual();
  bool picture = false, tilde = false, tag = false, highlight = false;
  for (size_t l = 0; l < doc.lines.size(); ++l) {
    // The true passed here and below decodes the lines as compressed without asking
    // doc.compressed, so the manual has to stay compressed.
    const LineKind kind = line_kind_of(doc.lines[l], true);
    if (kind == LineKind::run || kind == LineKind::attr_run) {
      picture = true;
      EXPECT_LE(decoded_length(doc.lines[l], true), size_t(screen_columns)) << "line " << l + 1;
      continue;
    }
    std::string text = text_of_line(doc.lines[l], true);
    tilde = tilde || text == "~";
    highlight = highlight || text.find('\x06') != std::string::npos;
    if (text.rfind("[X", 0) == 0) {
      tag = true;
      text = text.substr(text.find(']') + 1);
    }
    if (text.rfind("-C-", 0) == 0) text = text.substr(3);
    size_t columns = doc.left_margin;
    // A tab counts 8 wherever it stands, control bytes and tildes count nothing: with a margin of
    // 2, "ab", a tab and "c" make 2 + 2 + 8 + 1 = 13.
    for (char c : text)
      columns += uint8_t(c) == tab_byte ? 8 : in_control_set(uint8_t(c)) || c == '~' ? 0 : 1;
    EXPECT_LE(columns, size_t(screen_columns)) << "line " << l + 1 << ": " << text;
  }
  EXPECT_TRUE(picture && tilde && tag && highlight);
  EXPECT_GE(doc.section_starts.size(), 2u);
  EXPECT_EQ(doc.menu_entries.size(), doc.section_starts.size());
  EXPECT_FALSE(doc.header_lines.empty());
  EXPECT_FALSE(doc.info_lines.empty());
  EXPECT_EQ(doc.output_rights, 2);
}

TEST(DocpackManual, TheBuiltDocviewCarriesIt) {
  const std::string viewer = DOCVIEW_BINARY_DIR "/docview";
  if (!std::filesystem::exists(viewer)) GTEST_SKIP() << "docview is not built";
  std::string problem;
  DocumentAreas carried, expected;
  ASSERT_TRUE(read_viewer_areas(viewer, carried, problem)) << problem;
  write_areas(manual(), expected);
  EXPECT_TRUE(carried.text == expected.text) << "build docview again: the manual has changed";
  EXPECT_TRUE(carried.info == expected.info);
}

TEST(DocpackManual, HelpFileFitsThePanel) {
  const std::string help = slurp(DOCVIEW_SOURCE_DIR "/docs/HELP.DOC");
  ASSERT_FALSE(help.empty());
  size_t rows = 0;
  for (size_t at = 0; at < help.size(); ++rows) {
    const size_t end = help.find('\n', at);
    const std::string line = help.substr(at, end - at);
    EXPECT_LE(line.size(), 78u) << line;
    const size_t colon = line.find(": ");
    EXPECT_TRUE(colon != std::string::npos && colon > 0) << "not a \"Label: text\" line: " << line;
    // A carriage return fails here too, so the file needs bare line feeds.
    for (char c : line) EXPECT_TRUE(c >= 32 && c < 127) << line;
    // After a last line without a line feed, end + 1 would wrap to 0 and the loop would start
    // over.
    at = end == std::string::npos ? help.size() : end + 1;
  }
  EXPECT_LE(rows, 21u);  // the panel of a 25-row screen
}

}  // namespace
