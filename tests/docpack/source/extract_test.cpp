// Source → areas → source: the extracted source builds the very same areas, for the manual, the
// example of docs/document-format.md, hand-made edge cases and random documents; the extracted
// text itself; the refusal of areas that break the layout, and of areas the source cannot say.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "doc/document.h"
#include "docpack/source/extract.h"
#include "docpack/source/source.h"

using namespace std::string_literals;

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

DocumentAreas build(const std::string& source) {
  PackedDocument doc;
  SourceProblem problem;
  EXPECT_TRUE(parse_source(source, "doc.dvs", doc, problem)) << format_problem(problem);
  DocumentAreas areas;
  write_areas(doc, areas);
  return areas;
}

std::string extract(const DocumentAreas& areas) {
  PackedDocument doc;
  std::string problem;
  EXPECT_TRUE(read_areas(areas, doc, problem)) << problem;
  std::vector<std::string> warnings;
  const std::string source = extract_source(doc, warnings);
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  return source;
}

// Builds, extracts and builds again: both builds must give the same bytes, and extracting the
// second gives the same source as the first.
void expect_round_trip(const std::string& source) {
  const DocumentAreas first = build(source);
  const std::string extracted = extract(first);
  PackedDocument doc;
  SourceProblem problem;
  ASSERT_TRUE(parse_source(extracted, "extracted.dvs", doc, problem)) << format_problem(problem) << "\n"
                                                                      << extracted;
  DocumentAreas second;
  write_areas(doc, second);
  EXPECT_TRUE(first.text == second.text) << extracted;
  EXPECT_TRUE(first.info == second.info) << extracted;
  EXPECT_EQ(extract(second), extracted);
}

// The complete example of the format description: the indented block after its heading.
std::string format_example() {
  const std::string md = slurp(DOCVIEW_SOURCE_DIR "/docs/document-format.md");
  size_t at = md.find("## A complete example");
  at = md.find("\n    ", at) + 1;
  std::string out;
  while (at < md.size()) {
    const size_t end = md.find('\n', at);
    const std::string line = md.substr(at, end - at);
    if (line.compare(0, 4, "    ") == 0)
      out += line.substr(4) + "\n";
    else if (!line.empty())
      break;
    else
      out += "\n";
    at = end + 1;
  }
  while (out.size() >= 2 && out.substr(out.size() - 2) == "\n\n") out.pop_back();
  return out;
}

TEST(DocpackRoundTrip, TheManualAndTheFormatExample) {
  const std::string manual = slurp(DOCVIEW_SOURCE_DIR "/docs/manual.dvs");
  ASSERT_FALSE(manual.empty());
  expect_round_trip(manual);
  const std::string example = format_example();
  ASSERT_NE(example.find("@picture"), std::string::npos);
  expect_round_trip(example);
}

TEST(DocpackRoundTrip, EdgeCases) {
  const std::string cases[] = {
      // Highlights nested, ended one by one, left open, and ended when none is on.
      "{1}{2}a{/1}b{/}\n{3}open to the end\n{1}a{/}{1}b{/2}{/1}\n{x05}stray end\n{2}x{/2}{/2}\n",
      // Every kind of byte a text line can hold, compressed and not.
      "tab\there{tab}{ff}{{}} \xE2\x86\x90 {x00} {xFF} caf\xC3\xA9\n{@}at\n\xE2\x98\xBA smile first\n~ "
      "inline tilde\n",
      "@compress off\ntab\there{ff} caf\xC3\xA9\n\xE2\x98\xBA smile first\n",
      // Strings with blanks at their edges, quotes, braces and bytes without a character.
      "@title \" spaced \"\n@header \"\"quoted\"\"\n@header {{brace}\n@info "
      "{x00}{xFF}\xE2\x99\xAA\n@info\nx\n",
      // Sections: title page, page breaks, a menu shorter than the sections.
      "@section-breaks on\n@menu-count 2\nTitle\n@section A\na\n@page\n@section B\nb\n@section\nc\n",
      "@section First at line 1\n~\n@section B\nb\n",  // a tilde before every section but the first
      "@section A\na\n~\n@section B\n~\n@section C\nc\n",
      // Pictures: normal rows, fixed rows, empty rows of both kinds, blanks at the end, escapes.
      "@picture\nnormal  \n\n@end\n@picture red on blue\n\n{@}{{x {x00}{xFF}  \n@end\n"
      "@picture\n@colour a 1F\n@colour b 2E\nab\nplain\n@map\nab\n@end\ntext\n@picture 07\n@end\n",
      // A picture straight after a section mark and right before one.
      "@section P\n@picture\n\xE2\x96\x88\n@end\n@section Q\n@picture 4F\nx\n@end\n",
      // Other settings.
      "@left-margin 80\n@output 9\n@menu-style 255\n@colour-scheme 18\n@text-colour F0\nline\n",
  };
  for (const std::string& source : cases) {
    SCOPED_TRACE(source);
    expect_round_trip(source);
  }
}

TEST(DocpackRoundTrip, PicturesSurviveAnEditorThatTrimsLines) {
  const DocumentAreas first = build("@picture white on blue\n+--+  \n|  |   \n@end\n");
  const std::string all = extract(first);
  std::string trimmed;
  for (size_t at = 0; at < all.size();) {
    const size_t end = all.find('\n', at);
    std::string line = all.substr(at, end - at);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    trimmed += line + "\n";
    at = end + 1;
  }
  const DocumentAreas second = build(trimmed);
  EXPECT_TRUE(first.text == second.text) << trimmed;
}

TEST(DocpackRoundTrip, APictureOfEveryAttribute) {
  // 256 colours need more keys than there are plain characters.
  std::string art, map, keys;
  std::string source = "@picture\n";
  for (int a = 0; a < 255; ++a) {
    std::string key;
    append_utf8(key, char32_t(0x100 + a));
    source += "@colour " + key + " " + colour_name(uint8_t(a)) + "\n";
    map += key;
    art += char('a' + a % 26);
  }
  source += art + "\n@map\n" + map + "\n@end\n";
  expect_round_trip(source);
}

// Random documents from the whole format: text with markup, tags, screen-only lines, pictures
// of random colours and characters, sections and page breaks.
std::string random_source(std::mt19937& random) {
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  const std::vector<std::string> pieces = {
      "the ",         "and ",         "ing",  " of ", "tion",  "e ",    ".  ",   "{1}", "{2}", "{3}",
      "{/}",          "{/1}",         "{/2}", "{/3}", "{tab}", "{ff}",  "{{",    "}",   "~",   "caf\xC3\xA9",
      "\xE2\x94\x80", "\xE2\x86\x90", "x",    " ",    "   ",   "{x00}", "{xFF}", "Th"};
  std::string s;
  if (pick(2)) s += "@compress off\n";
  if (pick(2)) s += "@section-breaks on\n";
  s += "@left-margin " + std::to_string(pick(5)) + "\n";
  int sections = 0;
  const int lines = 1 + pick(30);
  for (int i = 0; i < lines; ++i) {
    switch (pick(8)) {
      case 0:
        if (sections < 20) s += "@section S" + std::to_string(++sections) + "\n";
        s += "head\n";
        break;
      case 1: {
        s += pick(2) ? "@picture\n" : "@picture " + colour_name(uint8_t(pick(256))) + "\n";
        const int keys = pick(4);
        for (int k = 0; k < keys; ++k)
          s += "@colour " + std::string(1, char('A' + k)) + " " + colour_name(uint8_t(pick(256))) + "\n";
        const int rows = pick(4);
        std::string map;
        for (int r = 0; r < rows; ++r) {
          const int width = pick(12);
          std::string row, m;
          for (int c = 0; c < width; ++c) {
            const uint8_t ch = uint8_t(pick(256));
            if (ch == '{')
              row += "{{";
            else if (ch == 0 || (c == 0 && ch == '@'))
              row += "{x" + std::string(1, "0123456789ABCDEF"[ch >> 4]) + "0123456789ABCDEF"[ch & 15] + "}";
            else
              append_utf8(row, cp437_unicode[ch]);
            m += keys ? char('A' + pick(keys)) : ' ';
          }
          s += row + "\n";
          map += m + "\n";
        }
        if (keys) s += "@map\n" + map;
        s += "@end\n";
        break;
      }
      case 2:
        s += "[X" + std::string(pick(2) ? " -P" : "") + ":prog arg" + std::to_string(i) + "] caption\n";
        break;
      case 3: s += "-C-screen only\n"; break;
      case 4: s += "@page\n"; break;
      default: {
        std::string line;
        const int n = pick(12);
        for (int k = 0; k < n; ++k) line += pieces[size_t(pick(int(pieces.size())))];
        if (line.compare(0, 3, "\xE2\x86\x90") == 0 || line.compare(0, 5, "{x00}") == 0) line = "x" + line;
        s += line + "\n";
      }
    }
  }
  return s + "end\n";
}

TEST(DocpackRoundTrip, RandomDocuments) {
  std::mt19937 random(2024);
  int built = 0;  // the refusals below must leave most documents to the round trip
  for (int round = 0; round < 300; ++round) {
    const std::string source = random_source(random);
    PackedDocument doc;
    SourceProblem problem;
    if (!parse_source(source, "random.dvs", doc, problem)) {
      // Pictures can mix normal and fixed cells, and {/} can find nothing open: both refused.
      EXPECT_TRUE(problem.message.find("mixes normal") != std::string::npos ||
                  problem.message.find("no highlight is on") != std::string::npos)
          << format_problem(problem) << "\n"
          << source;
      continue;
    }
    SCOPED_TRACE(source);
    expect_round_trip(source);
    ++built;
  }
  EXPECT_GT(built, 150);
}

TEST(DocpackExtract, TheSourceReadsAsAPersonWouldWriteIt) {
  const DocumentAreas areas = build(
      "@title Small\n@output print\n@section-breaks on\nTitle page\n@section One\n{1}Heading{/}\n"
      "[X:date] Date\n@picture light grey on black\n@colour B yellow on blue\nAB\n@map\n B\n@end\n");
  const std::string expected =
      "@title Small\n"
      "@colour-scheme 1\n"
      "@text-colour light grey on black\n"
      "@status-colour black on light grey\n"
      "@highlight1-colour yellow on black\n"
      "@highlight2-colour light green on black\n"
      "@highlight3-colour white on black\n"
      "@menu-style 1\n"
      "@menu-frame-colour white on blue\n"
      "@menu-bar-colour black on light grey\n"
      "@left-margin 0\n"
      "@output print\n"
      "@compress on\n"
      "@section-breaks on\n"
      "Title page\n"
      "@section One\n"
      "{1}Heading{/}\n"
      "[X:date] Date\n"
      "@picture light grey on black\n"
      "@colour A yellow on blue\n"
      "AB\n"
      "@map\n"
      " A\n"
      "@end\n";
  EXPECT_EQ(extract(areas), expected);
}

TEST(DocpackExtract, ReadsOnlyAreasThatKeepTheLayout) {
  const DocumentAreas good = build("@section A\nline one\n@section B\nline two\n@info i\n");
  struct Case {
    const char* what;
    std::function<void(DocumentAreas&)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"menu count", [](DocumentAreas& a) { a.info[menu_count_at] = 57; }, "MenuCount is 57"},
      {"line count", [](DocumentAreas& a) { a.info[line_count_at] = 0xA1, a.info[line_count_at + 1] = 0x41; },
       "LineCount is 16801"},
      {"sections", [](DocumentAreas& a) { a.info[section_count_at] = 141; }, "SectionCount is 141"},
      {"info lines", [](DocumentAreas& a) { a.info[info_count_at] = 11; }, "InfoCount is 11"},
      {"headers", [](DocumentAreas& a) { a.info[header_count_at] = 4; }, "HeaderCount is 4"},
      {"title", [](DocumentAreas& a) { a.info[title_at] = 31; }, "the title is 31 characters long"},
      {"entry", [](DocumentAreas& a) { a.info[menu_entry_at(2)] = 41; }, "a menu entry is 41"},
      {"order", [](DocumentAreas& a) { a.info[section_start_at(1)] = 2, a.info[section_start_at(2)] = 1; },
       "out of order"},
      {"past the end", [](DocumentAreas& a) { a.info[section_start_at(2)] = 3; }, "outside the document"},
      {"gap", [](DocumentAreas& a) { a.info[line_start_at(2)] += 1; }, "does not follow"},
  };
  for (const Case& c : cases) {
    DocumentAreas bad = good;
    c.damage(bad);
    PackedDocument doc;
    std::string problem;
    EXPECT_FALSE(read_areas(bad, doc, problem)) << c.what;
    EXPECT_NE(problem.find(c.message), std::string::npos) << c.what << ": " << problem;
  }
  // A viewer that has never had a document.
  DocumentAreas empty{std::vector<uint8_t>(doc_text_bytes, doc_text_fill),
                      std::vector<uint8_t>(doc_info_bytes, doc_info_fill)};
  PackedDocument none;
  std::string why;
  EXPECT_FALSE(read_areas(empty, none, why));
  EXPECT_NE(why.find("carries no document"), std::string::npos) << why;
  // The last line without its carriage return runs into the end of the area.
  DocumentAreas open = good;
  std::fill(open.text.begin(), open.text.end(), 'x');
  PackedDocument doc;
  std::string problem;
  EXPECT_FALSE(read_areas(open, doc, problem));
  EXPECT_NE(problem.find("runs past the end of DocText"), std::string::npos) << problem;
}

}  // namespace

// ---- Areas that the source format cannot say ----

namespace {

PackedDocument parsed(const std::string& source) {
  PackedDocument doc;
  SourceProblem problem;
  EXPECT_TRUE(parse_source(source, "doc.dvs", doc, problem)) << format_problem(problem);
  return doc;
}

// The areas `doc` gives, read back as docpack reads a viewer.
bool through_areas(const PackedDocument& doc, PackedDocument& back, std::string& problem) {
  DocumentAreas areas;
  write_areas(doc, areas);
  return read_areas(areas, back, problem);
}

// What --extract gives must build, and extracting what it builds gives the same source again.
void expect_extracted_source_builds(const PackedDocument& doc, const std::string& what) {
  std::string source, problem;
  std::vector<std::string> warnings;
  if (!extract_buildable_source(doc, source, warnings, problem)) {
    EXPECT_FALSE(problem.empty()) << what;
    return;
  }
  PackedDocument built;
  SourceProblem refusal;
  ASSERT_TRUE(parse_source(source, "extracted.dvs", built, refusal))
      << what << ": " << format_problem(refusal) << "\n"
      << source;
  PackedDocument again;
  ASSERT_TRUE(through_areas(built, again, problem)) << what << ": " << problem;
  std::string second;
  std::vector<std::string> none;
  ASSERT_TRUE(extract_buildable_source(again, second, none, problem)) << what << ": " << problem;
  EXPECT_EQ(second, source) << what;
}

}  // namespace

TEST(DocpackExtract, RefusesWhatTheSourceCannotSayAndNamesIt) {
  const PackedDocument good = parsed("@section A\nline one\nline two\n@section B\nline three\n");
  struct Case {
    const char* what;
    std::function<void(PackedDocument&)> damage;
    std::vector<const char*> message;  // pieces the refusal holds
  };
  const std::string long_line(300, 'a');
  const Case cases[] = {
      {"colour scheme 19", [](PackedDocument& d) { d.colour_scheme = 19; }, {"colour scheme", "19"}},
      {"left margin 81", [](PackedDocument& d) { d.left_margin = 81; }, {"left margin", "81"}},
      {"no lines",
       [](PackedDocument& d) { d.lines.clear(), d.section_starts.clear(), d.menu_entries.clear(); },
       {"no lines"}},
      {"300-character line",
       [&](PackedDocument& d) { d.lines[1] = long_line; },
       {"line 2 of the document", "300"}},
      {"tag without its bracket",
       [](PackedDocument& d) { d.lines[2] = "[Xprog"; },
       {"line 3 of the document"}},
      {"picture row of 300 cells",
       [](PackedDocument& d) {
         d.lines[0] = encode_run_line({{0x1F, '=', 200}, {0x1F, '-', 100}}, true);
       },
       {"line 1 of the document", "300"}},
      {"text line that would read as a picture row",
       [](PackedDocument& d) {
         d.lines[0] =
             "\x01\x1B"
             "abc";
       },
       {"line 1 of the document"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackedDocument damaged = good, doc;
    c.damage(damaged);
    std::string problem;
    ASSERT_TRUE(through_areas(damaged, doc, problem)) << problem;
    std::string source;
    std::vector<std::string> warnings;
    EXPECT_FALSE(extract_buildable_source(doc, source, warnings, problem));
    for (const char* piece : c.message) EXPECT_NE(problem.find(piece), std::string::npos) << problem;
  }
}

// Areas with random damage: whatever read_areas takes and --extract does not refuse builds.
TEST(DocpackExtract, EveryAcceptedExtractionBuilds) {
  const std::string manual = slurp(DOCVIEW_SOURCE_DIR "/docs/manual.dvs");
  DocumentAreas base;
  write_areas(parsed(manual), base);
  std::mt19937 random(11);
  int accepted = 0, refused = 0;
  for (int round = 0; round < 400; ++round) {
    DocumentAreas areas = base;
    const int hits = 1 + int(random() % 8);
    for (int i = 0; i < hits; ++i) {
      std::vector<uint8_t>& area = random() % 3 == 0 ? areas.info : areas.text;
      // Mostly in the used front of the areas, where the document is.
      const size_t at = random() % (random() % 4 == 0 ? area.size() : std::min<size_t>(area.size(), 4000));
      area[at] = uint8_t(random() % 5 == 0 ? '\r' : random());
    }
    PackedDocument doc;
    std::string problem;
    if (!read_areas(areas, doc, problem)) continue;
    std::string source;
    std::vector<std::string> warnings;
    if (extract_buildable_source(doc, source, warnings, problem))
      ++accepted;
    else
      ++refused;
    expect_extracted_source_builds(doc, "round " + std::to_string(round));
  }
  EXPECT_GT(accepted, 50);
  EXPECT_GT(refused, 0);
}
