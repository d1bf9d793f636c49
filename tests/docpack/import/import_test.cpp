// Markdown and plain text into documents: the mapping of each construct to the lines it gives,
// the character stand-ins, front matter and options, warnings with their places, --strict, and
// problems of the made document pointed back at the input's lines.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "docpack/encode/encode.h"
#include "docpack/import/chars.h"
#include "docpack/import/import.h"
#include "docpack/import/info.h"
#include "docpack/import/man.h"
#include "docpack/import/scripts.h"
#include "docpack/import/summary.h"
#include "docpack/transliterate/transliterate.h"
#include "support/temp_dir.h"

namespace {

// This program is not docpack, so it does not find the transliteration module beside itself:
// every test uses the build's, beside the built docpack, unless it names another.
void use_the_built_module() {
  reset_transliterate_testing();
  transliterate_testing().module_path = DOCVIEW_BINARY_DIR "/docpack-transliterate.so";
  reset_transliterate_state();
}

struct BuiltModule : ::testing::Environment {
  void SetUp() override { use_the_built_module(); }
};
[[maybe_unused]] ::testing::Environment* const built_module =
    ::testing::AddGlobalTestEnvironment(new BuiltModule);

std::string utf8(char32_t c) {
  std::string s;
  append_utf8(s, c);
  return s;
}

// The made source's lines after its settings (which start with "@" but are not sections or
// page breaks).
std::vector<std::string> body_of(const ImportedSource& made) {
  std::vector<std::string> out;
  size_t at = 0;
  bool in_body = false;
  while (at < made.source.size()) {
    const size_t end = made.source.find('\n', at);
    const std::string line = made.source.substr(at, end - at);
    at = end + 1;
    const bool setting =
        line.rfind("@", 0) == 0 && line.rfind("@section", 0) != 0 && line.rfind("@page", 0) != 0;
    in_body = in_body || !setting;
    if (in_body) out.push_back(line);
  }
  return out;
}

ImportedSource markdown(const std::string& text, ImportOptions options = {}) {
  ImportedSource made;
  import_markdown(text, "in.md", options, made);
  return made;
}

ImportedSource plain_text(const std::string& text, ImportOptions options = {}) {
  ImportedSource made;
  import_text(text, "in.txt", options, made);
  return made;
}

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

const std::string rule79 = repeat("\xE2\x94\x80", 79);  // "─" across 79 columns

struct MappingCase {
  const char* name;
  std::string markdown;
  std::vector<std::string> lines;
};

TEST(MarkdownImport, EachConstructGivesTheseLines) {
  const MappingCase cases[] = {
      {"sections at levels 1 and 2, set apart",
       "# Title\n\nIntro\n\n## Part\n\nText\n",
       {"@section Title", "{1}Title{/1}", "", "Intro", "", "@section Part", "{1}Part{/1}", "", "Text"}},
      {"a deeper heading is a highlighted line",
       "Text\n\n### Deep\nMore\n",
       {"Text", "", "{1}Deep{/1}", "More"}},
      {"emphasis, strong and code spans", "*a* **b** `c` ***d***", {"{2}a{/2} {1}b{/1} {3}c{/3} {1}d{/1}"}},
      {"a paragraph wraps beside the margin",
       repeat("word ", 20),
       {repeat("word ", 15) + "word", "word word word word"}},
      {"a hard break is kept", "one  \ntwo\\\nthree\nfour", {"one", "two", "three four"}},
      {"code stays as written, set in",
       "```\n@x {y}\n\tz ~\n```\n",
       {"    @x {{y}", "            z \xE2\x89\x88"}},
      {"a long code line is not wrapped", "    " + repeat("x", 100) + "\n", {"    " + repeat("x", 100)}},
      {"a block quote has a mark", "> quoted\n> text\n", {"\xE2\x94\x82 quoted text"}},
      {"nested lists with their marks", "- a\n  - b\n- c\n", {"\xE2\x80\xA2 a", "  - b", "\xE2\x80\xA2 c"}},
      {"a loose list keeps its blank lines", "- a\n\n- b\n", {"\xE2\x80\xA2 a", "", "\xE2\x80\xA2 b"}},
      {"ordered lists are numbered, aligned", "9. x\n10. y\n", {" 9. x", "10. y"}},
      {"task lists never form a run-program tag", "- [X] done\n- [ ] todo\n", {"[x] done", "[ ] todo"}},
      {"links are numbered, their addresses listed",
       "See [the docs](http://x.org/d) and <http://y.org>, [again](http://x.org/d) [here](#part).",
       {"See the docs[1] and http://y.org, again[1] here.", "", "[1] http://x.org/d"}},
      {"an image is its alternative text", "![a picture](p.png)", {"a picture"}},
      {"raw HTML is read as the page shows it",
       "<div>\nshown\n</div>\n\nand <b>bold</b>",
       {"shown", "", "and {1}bold{/1}"}},
      {"a thematic break is a line of box characters", "a\n\n***\n", {"a", "", rule79}},
      {"a tilde stays visible", "~/.config", {"\xE2\x89\x88/.config"}},
      {"markup of the source format is made literal",
       "[X:ls] run\n\n@home\n\n{brace}\n\n-C-screen",
       {"{/1}[X:ls] run", "", "{@}home", "", "{{brace}", "", "{/1}-C-screen"}},
      {"strikethrough keeps its text, single tildes are text",
       "~~gone~~ ~a~",
       {"gone \xE2\x89\x88"
        "a\xE2\x89\x88"}},
      {"a table in box characters, sized to its content",
       "| a | bb |\n|---|--:|\n| ccc | d |\n",
       {"\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\xAC\xE2\x94\x80\xE2"
        "\x94\x80"
        "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x90",
        "\xE2\x94\x82 a   \xE2\x94\x82 bb \xE2\x94\x82",
        "\xE2\x95\x9E\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\xAA\xE2\x95\x90\xE2"
        "\x95\x90"
        "\xE2\x95\x90\xE2\x95\x90\xE2\x95\xA1",
        "\xE2\x94\x82 ccc \xE2\x94\x82  d \xE2\x94\x82",
        "\xE2\x94\x94\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\xB4\xE2\x94\x80\xE2"
        "\x94\x80"
        "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x98"}},
  };
  for (const MappingCase& c : cases) {
    const ImportedSource made = markdown(c.markdown);
    EXPECT_EQ(body_of(made), c.lines) << c.name << "\n" << made.source;
    EXPECT_TRUE(made.warnings.empty()) << c.name << ": " << made.warnings.front().message;
  }
}

TEST(MarkdownImport, AWideTableIsNarrowedAndItsCellsWrap) {
  const std::string long_cell = repeat("many words ", 12);
  const ImportedSource made =
      markdown("| key | text |\n|---|---|\n| k | " + long_cell + "|\n| " + long_cell + " | v |\n");
  PackedDocument doc;
  std::vector<SourceProblem> problems;
  ASSERT_TRUE(parse_source(made.source, "made.dvs", doc, problems));
  size_t rows = 0;
  for (const std::string& line : doc.lines) {
    const std::string text = text_of_line(line, doc.compressed != 0);
    EXPECT_LE(text.size(), 79u) << text;
    ++rows;
  }
  EXPECT_GT(rows, 6u);  // the cells took several lines
}

// ---- Addresses, words and tables kept whole ----

// The body's lines with box drawing as ASCII ("+", "-", "=", "|") and the cut mark as ">", so
// that a table reads as it looks.
std::vector<std::string> drawn(const ImportedSource& made) {
  constexpr std::pair<const char*, const char*> forms[] = {
      {"\xE2\x94\x8C", "+"}, {"\xE2\x94\xAC", "+"}, {"\xE2\x94\x90", "+"}, {"\xE2\x94\x9C", "+"},
      {"\xE2\x94\xBC", "+"}, {"\xE2\x94\xA4", "+"}, {"\xE2\x94\x94", "+"}, {"\xE2\x94\xB4", "+"},
      {"\xE2\x94\x98", "+"}, {"\xE2\x95\x9E", "+"}, {"\xE2\x95\xAA", "+"}, {"\xE2\x95\xA1", "+"},
      {"\xE2\x94\x80", "-"}, {"\xE2\x95\x90", "="}, {"\xE2\x94\x82", "|"}, {"\xC2\xBB", ">"},
  };
  std::vector<std::string> lines = body_of(made);
  for (std::string& line : lines)
    for (const auto& [from, to] : forms)
      for (size_t at; (at = line.find(from)) != std::string::npos;)
        line.replace(at, std::string(from).size(), to);
  return lines;
}

// A document line's characters, as the viewer stores it (highlight switches counted).
size_t stored_length(const std::string& source_line) {
  PackedDocument doc;
  std::vector<SourceProblem> problems;
  if (!parse_source(source_line + "\n", "line.dvs", doc, problems) || doc.lines.empty()) return 0;
  return text_of_line(doc.lines[0], doc.compressed != 0).size();
}

TEST(MarkdownImport, AddressesStayWholeAndOnlyWordsWiderThanALineAreCut) {
  // 115 characters: wider than the screen, well within a document line.
  const std::string address =
      "https://github.com/acme/parsers/blob/main/docs/reading-and-writing-csv-text-files-with-the-streaming-"
      "interface.md";
  // 319 characters with a "/" every ten: longer than a document line.
  const std::string longest = "https://example.org" + repeat("/abcdefghi", 30);
  const MappingCase cases[] = {
      {"a link's address stays beside its number",
       "The guide to [reading files](" + address + ") is long.",
       {"The guide to reading files[1] is long.", "", "[1] " + address}},
      {"an address in the text stays on its line, which grows past the screen",
       "See the data at " + address + " for details.",
       {"See the data at " + address, "for details."}},
      {"an address in a code span likewise",
       "Or `" + address + "` in code.",
       {"Or {3}" + address + "{/3}", "in code."}},
      {"an address in a quote, beside the quote's mark",
       "> Mirrored at " + address,
       {"| Mirrored at " + address}},
      {"an address longer than a document line goes on after a \"/\"",
       "<" + longest + ">",
       {longest.substr(0, 250), longest.substr(250)}},
      {"a word wider than the line is cut, each piece marked",
       "A " + repeat("x", 170) + " b",
       {"A", repeat("x", 78) + ">", repeat("x", 78) + ">", repeat("x", 14) + " b"}},
  };
  for (const MappingCase& c : cases) {
    const ImportedSource made = markdown(c.markdown);
    EXPECT_EQ(drawn(made), c.lines) << c.name << "\n" << made.source;
    EXPECT_TRUE(made.warnings.empty()) << c.name << ": " << made.warnings.front().message;
    for (const std::string& line : body_of(made)) EXPECT_LE(stored_length(line), 255u) << c.name;
  }
}

TEST(MarkdownImport, TableColumnsAreNeverNarrowerThanTheirWords) {
  // Narrowed to the screen: the columns of marks keep their width, the others wrap at words,
  // and rows of several lines are set apart. (The marks are words, not the shortcodes that
  // tables like these hold, which show as the names of their emoji.)
  const ImportedSource narrowed = markdown(
      "| Feature | Node | Notes |\n|---|:-:|---|\n"
      "| Request cancelation through an abort signal | :heavy-check-mark: | Works with every transport that "
      "the library offers, including the streaming ones |\n"
      "| Retries | n/a | Off |\n");
  const std::vector<std::string> expected = {
      "+---------------------------+--------------------+----------------------------+",
      "| Feature                   |        Node        | Notes                      |",
      "+===========================+====================+============================+",
      "| Request cancelation       | :heavy-check-mark: | Works with every transport |",
      "| through an abort signal   |                    | that the library offers,   |",
      "|                           |                    | including the streaming    |",
      "|                           |                    | ones                       |",
      "+---------------------------+--------------------+----------------------------+",
      "| Retries                   |        n/a         | Off                        |",
      "+---------------------------+--------------------+----------------------------+",
  };
  EXPECT_EQ(drawn(narrowed), expected) << narrowed.source;

  // At its longest words still wider than the screen: the natural width, a line for each row.
  const ImportedSource natural = markdown(
      "| Feature | Node | Deno | Notes |\n|---|:-:|:-:|---|\n"
      "| Request cancelation | :heavy-check-mark: | :heavy-check-mark: | see `AbortSignal.timeout()` |\n");
  EXPECT_EQ(
      drawn(natural),
      (std::vector<std::string>{
          "+---------------------+--------------------+--------------------+---------------------------+",
          "| Feature             |        Node        |        Deno        | Notes                     |",
          "+=====================+====================+====================+===========================+",
          "| Request cancelation | :heavy-check-mark: | :heavy-check-mark: | see "
          "{3}AbortSignal.timeout(){/3} |",
          "+---------------------+--------------------+--------------------+---------------------------+"}))
      << natural.source;

  // Twenty columns (squeezed to three characters each before, and still 121 wide).
  std::string twenty = "|";
  for (int i = 1; i <= 20; ++i) twenty += " column" + std::to_string(i) + " |";
  twenty += "\n|" + repeat("---|", 20) + "\n|" + repeat(" cell |", 20) + "\n";
  const std::vector<std::string> wide = drawn(markdown(twenty));
  ASSERT_EQ(wide.size(), 5u);  // the borders, the header, its rule and the row: no cell wraps
  for (const std::string& line : wide) EXPECT_EQ(line.size(), wide[0].size()) << line;
  EXPECT_NE(wide[1].find("| column9 | column10 |"), std::string::npos) << wide[1];

  for (const ImportedSource& made : {narrowed, natural, markdown(twenty)})
    EXPECT_TRUE(made.warnings.empty()) << made.warnings.front().message;
}

TEST(MarkdownImport, ATableWiderThanADocumentLineIsNarrowedToOne) {
  struct Case {
    const char* name;
    std::string cell;
    bool words_cut;
  };
  const Case cases[] = {
      {"its words fit: they stay whole", "one two", false},
      {"they do not: they are cut, marked, with a warning", "abcdefghijkl", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string table = "|" + repeat(" h |", 30) + "\n|" + repeat("---|", 30) + "\n|" +
                              repeat(" `" + c.cell + "` |", 30) + "\n";
    const ImportedSource made = markdown(table);
    ASSERT_TRUE(made.errors.empty());
    EXPECT_EQ(made.warnings.size(), c.words_cut ? 1u : 0u);
    const std::vector<std::string> body = body_of(made);
    for (const std::string& line : body) {
      EXPECT_GT(stored_length(line), 79u) << line;
      EXPECT_LE(stored_length(line), 255u) << line;
    }
    const std::string source = made.source;
    EXPECT_EQ(source.find("\xC2\xBB") != std::string::npos, c.words_cut) << source;
    if (!c.words_cut) {
      EXPECT_NE(source.find("{3}one{/3}"), std::string::npos) << source;
    }
  }
}

TEST(MarkdownImport, ALinkThatShowsNothingHasNoNumber) {
  const ImportedSource made = markdown(
      "| package | state |\n|---|---|\n"
      "| a | [![build](https://img.shields.io/travis/a.svg)](https://ci.example.org/a) |\n"
      "| b | [![](https://example.org/b.png)](https://ci.example.org/b) |\n"
      "| c | [![c](https://ci.example.org/c.svg)](https://ci.example.org/c) |\n");
  EXPECT_EQ(drawn(made),
            (std::vector<std::string>{"+---------+-------+", "| package | state |", "+=========+=======+",
                                      "| a       |       |", "| b       |       |", "| c       | c[1]  |",
                                      "+---------+-------+", "", "[1] https://ci.example.org/c"}))
      << made.source;
}

TEST(MarkdownImport, TitleMenuEntriesAndLevels) {
  const std::string long_heading = "A heading that goes on far longer than any menu entry may";
  ImportedSource made = markdown("# " + long_heading + "\n\ntext\n\n## Two\n\ntext\n\n### Three\n\ntext\n");
  ASSERT_EQ(made.warnings.size(), 1u);
  EXPECT_EQ(made.warnings[0].line, 1);
  EXPECT_NE(made.warnings[0].message.find("the title is cut to 30"), std::string::npos);
  EXPECT_NE(made.source.find("@title A heading that goes on far...\n"), std::string::npos) << made.source;
  EXPECT_NE(made.source.find("@section A heading that goes on far longer...\n"), std::string::npos)
      << made.source;
  EXPECT_EQ(made.sections, 2u);
  // Given levels, a given title.
  ImportOptions options;
  options.title = "Mine";
  ASSERT_TRUE(parse_section_levels("1-3", options.section_levels));
  made = markdown("# One\n\ntext\n\n## Two\n\ntext\n\n### Three\n\ntext\n", options);
  EXPECT_TRUE(made.warnings.empty());
  EXPECT_EQ(made.sections, 3u);
  EXPECT_EQ(made.source.rfind("@title Mine\n", 0), 0u) << made.source;
  std::vector<int> levels;
  EXPECT_TRUE(parse_section_levels("2", levels));
  EXPECT_EQ(levels, std::vector<int>{2});
  for (const char* bad : {"", "0", "7", "1,", "3-1", "a"})
    EXPECT_FALSE(parse_section_levels(bad, levels)) << bad;
}

// Text before the first section gets a section of its own, so that the menu's first entry
// shows it; the title's heading, rules and the addresses of links alone make none.
TEST(MarkdownImport, TextBeforeTheFirstSectionIsAnIntroduction) {
  struct IntroCase {
    const char* name;
    std::string markdown;
    std::string levels;  // --section-levels; empty: the default
    std::vector<std::string> lines;
  };
  const IntroCase cases[] = {
      {"no title: Introduction",
       "Tells what it is.\n\n## Install\n\nRun it.\n",
       "",
       {"@section Introduction", "Tells what it is.", "", "@section Install", "{1}Install{/1}", "",
        "Run it."}},
      {"a title of the front matter names it",
       "---\ntitle: Acme\n---\nA tagline.\n\n# Use\n\nText\n",
       "",
       {"@section Acme", "A tagline.", "", "@section Use", "{1}Use{/1}", "", "Text"}},
      {"the title's heading names it and is in it",
       "# A name longer than the thirty characters of a title\n\nMakes ids.\n\n## Install\n\nx\n",
       "2",
       {"@section A name longer than the thirty...",
        "{1}A name longer than the thirty characters of a title{/1}", "Makes ids.", "", "@section Install",
        "{1}Install{/1}", "", "x"}},
      {"its links are listed in it",
       "See [docs](http://x.org/d).\n\n## Install\n\nx\n",
       "",
       {"@section Introduction", "See docs[1].", "", "[1] http://x.org/d", "", "@section Install",
        "{1}Install{/1}", "", "x"}},
      {"the title's heading and a rule alone make none",
       "# uuid\n\n---\n\n## Install\n\nx\n",
       "2",
       {"{1}uuid{/1}", rule79, "", "@section Install", "{1}Install{/1}", "", "x"}},
      {"a title given twice makes none",
       "---\ntitle: uuid\n---\n# uuid\n\n## Install\n\nx\n",
       "2",
       {"{1}uuid{/1}", "", "@section Install", "{1}Install{/1}", "", "x"}},
      {"a title's heading after it does not name it",
       "A tagline.\n\n# uuid\n\nText\n",
       "",
       {"@section Introduction", "A tagline.", "", "@section uuid", "{1}uuid{/1}", "", "Text"}},
      {"a document of no sections gets none",
       "Just text.\n\n### Deep\n\nMore\n",
       "",
       {"Just text.", "", "{1}Deep{/1}", "More"}},
  };
  for (const IntroCase& c : cases) {
    ImportOptions options;
    if (!c.levels.empty()) {
      ASSERT_TRUE(parse_section_levels(c.levels, options.section_levels)) << c.name;
    }
    const ImportedSource made = markdown(c.markdown, options);
    EXPECT_EQ(body_of(made), c.lines) << c.name << "\n" << made.source;
    EXPECT_EQ(made.warnings.size(), c.markdown.find("thirty") != std::string::npos ? 1u : 0u) << c.name;
  }
  // In the document, the menu's first entry starts at line 1: nothing is skipped.
  PackedDocument doc;
  LoadReport report;
  ASSERT_TRUE(read_input_document("Tells what it is.\n\n## Install\n\nRun it.\n", "in.md",
                                  InputForm::markdown, {}, false, doc, report));
  ASSERT_EQ(doc.section_starts.size(), 2u);
  EXPECT_EQ(doc.section_starts[0], 1u);
  ASSERT_EQ(doc.menu_entries.size(), 2u);
}

// A heading's links and images stay out of the title and the menu entry; its link is numbered
// and listed in the heading's own section.
TEST(MarkdownImport, HeadingsLinksAndImagesStayOutOfTitlesAndEntries) {
  ImportedSource made = markdown(
      "# uuid [![CI](https://x.org/b.svg)](https://x.org/runs)\n\nSee [x](http://x.org).\n\n"
      "## [Code of Conduct](http://c.org/coc)\n\nBe kind.\n\n## ![logo](l.png) Acme\n\nText\n");
  EXPECT_TRUE(made.warnings.empty()) << made.warnings.front().message;
  EXPECT_NE(made.source.find("@title uuid\n@header uuid\n"), std::string::npos) << made.source;
  const std::vector<std::string> lines = {"@section uuid",
                                          "{1}uuid CI[1]{/1}",
                                          "",
                                          "See x[2].",
                                          "",
                                          "[1] https://x.org/runs",
                                          "[2] http://x.org",
                                          "",
                                          "@section Code of Conduct",
                                          "{1}Code of Conduct[1]{/1}",
                                          "",
                                          "Be kind.",
                                          "",
                                          "[1] http://c.org/coc",
                                          "",
                                          "@section Acme",
                                          "{1}logo Acme{/1}",
                                          "",
                                          "Text"};
  EXPECT_EQ(body_of(made), lines) << made.source;
}

// Badges (images of a badge service, or linking to one) and lines made only of image links are
// left out, their addresses with them; --keep-badges keeps them. A picture stays its text.
TEST(MarkdownImport, BadgesAndLinesOfImageLinksAreLeftOut) {
  struct BadgeCase {
    const char* name;
    std::string markdown;
    std::vector<std::string> lines, kept;  // without and with --keep-badges
  };
  const BadgeCase cases[] = {
      {"an image from a badge service",
       "Fast. ![npm](https://img.shields.io/npm/v/x.svg?style=flat)\n",
       {"Fast."},
       {"Fast. npm"}},
      {"an image linked to a badge service",
       "Built: [![Build](b.svg)](https://travis-ci.org/a/b) daily.\n",
       {"Built: daily."},
       {"Built: Build[1] daily.", "", "[1] https://travis-ci.org/a/b"}},
      {"a workflow's badge on GitHub",
       "[![CI](https://github.com/u/p/actions/workflows/ci.yml/badge.svg)](https://github.com/u/p/actions) "
       "x\n",
       {"x"},
       {"CI[1] x", "", "[1] https://github.com/u/p/actions"}},
      {"a line of image links, and the break after it",
       "[![a](a.png)](http://a.org) [![b](b.png)](http://b.org)\nSome text.\n",
       {"Some text."},
       {"a[1] b[2] Some text.", "", "[1] http://a.org", "[2] http://b.org"}},
      {"an image link among words stays",
       "Click [![logo](l.png)](http://l.org) here.\n",
       {"Click logo[1] here.", "", "[1] http://l.org"},
       {"Click logo[1] here.", "", "[1] http://l.org"}},
      {"a picture stays its text", "![a picture](p.png)\n", {"a picture"}, {"a picture"}},
      {"a badge in a heading, and an introduction of badges alone",
       "Acme\n\n[![v](https://badge.fury.io/js/a.svg)](https://badge.fury.io/js/a)\n\n"
       "# uuid [![CI](https://codecov.io/gh/u/uuid/badge.svg)](https://codecov.io/gh/u/uuid)\n\nText\n",
       {"@section Introduction", "Acme", "", "@section uuid", "{1}uuid{/1}", "", "Text"},
       {"@section Introduction", "Acme", "", "v[1]", "", "[1] https://badge.fury.io/js/a", "",
        "@section uuid", "{1}uuid CI[1]{/1}", "", "Text", "", "[1] https://codecov.io/gh/u/uuid"}},
  };
  for (const BadgeCase& c : cases) {
    EXPECT_EQ(body_of(markdown(c.markdown)), c.lines) << c.name << "\n" << markdown(c.markdown).source;
    ImportOptions keep;
    keep.keep_badges = true;
    EXPECT_EQ(body_of(markdown(c.markdown, keep)), c.kept) << c.name << "\n"
                                                           << markdown(c.markdown, keep).source;
  }
  // Only the title and its badges before the first section make no introduction.
  ImportOptions levels;
  ASSERT_TRUE(parse_section_levels("2", levels.section_levels));
  EXPECT_EQ(body_of(markdown(
                "# uuid\n\n[![CI](https://img.shields.io/x)](https://x.org)\n\n## Install\n\nx\n", levels)),
            (std::vector<std::string>{"{1}uuid{/1}", "", "@section Install", "{1}Install{/1}", "", "x"}));
}

// Raw HTML as the project's page shows it: each element as the Markdown that shows the same,
// HTML blocks and inline HTML read together with the Markdown between them.
TEST(MarkdownImport, RawHtmlAsThePageShowsIt) {
  struct HtmlCase {
    const char* name;
    std::string markdown;
    std::vector<std::string> lines;
  };
  const std::string centred_acme = std::string(37, ' ') + "{1}Acme{/1}";
  const HtmlCase cases[] = {
      {"a centred heading is the title and a section, a centred paragraph its tagline",
       "<h1 align=\"center\">Acme</h1>\n<p align=\"center\">tagline</p>\n\nText\n",
       {"@section Acme", centred_acme, "", std::string(36, ' ') + "tagline", "", "Text"}},
      {"a heading of line breaks around a logo is the logo's text",
       "<h1 align=\"center\">\n  <br>\n  <img src=\"logo.svg\" alt=\"Acme\">\n  <br>\n</h1>\n\nText\n",
       {"@section Acme", centred_acme, "", "Text"}},
      {"details: the summary in highlight, then what it opens",
       "<details><summary>Should I commit my .env file?</summary>\n\nNo.\n\n</details>\n",
       {"{1}Should I commit my .env file?{/1}", "", "No."}},
      {"an HTML heading starts a section",
       "Intro.\n\n<h2>Install</h2>\n\nRun it.\n",
       {"@section Introduction", "Intro.", "", "@section Install", "{1}Install{/1}", "", "Run it."}},
      {"pre is a code block",
       "<pre>\nline one\n  two &lt;b&gt;\n</pre>\n",
       {"    line one", "      two <b>"}},
      {"an image is its alternative text, or nothing",
       "<img src=\"logo.png\" alt=\"Acme logo\">\n\nA <img src=\"x.png\"> b\n",
       {"Acme logo", "", "A b"}},
      {"a badge is left out",
       "Built: <a href=\"https://travis-ci.org/a/b\"><img src=\"https://travis-ci.org/a/b.svg\" "
       "alt=\"Build\"></a> "
       "daily.\n",
       {"Built: daily."}},
      {"a link has its number and address",
       "See <a href=\"https://x.org/i\">the <b>installer</b></a>.\n",
       {"See the {1}installer{/1}[1].", "", "[1] https://x.org/i"}},
      {"highlights, a superscript and a line break",
       "Press <kbd>Ctrl</kbd>, <strong>b</strong> <em>i</em> <code>c</code> x<sup>2</sup> "
       "H<sub>2</sub>O<br>next\n",
       {"Press {3}Ctrl{/3}, {1}b{/1} {2}i{/2} {3}c{/3} x^2 H2O", "next"}},
      {"a rule", "a\n\n<hr>\n", {"a", "", rule79}},
      {"a table",
       "<table>\n<tr><th>Name</th><th align=\"right\">Size</th></tr>\n<tr><td>a "
       "<b>b</b></td><td>12</td></tr>\n"
       "</table>\n",
       {"┌──────┬──────┐", "│ Name │ Size │", "╞══════╪══════╡", "│ a {1}b{/1}  │   12 │",
        "└──────┴──────┘"}},
      {"Markdown in a table cell is its text",
       "<table><tr><td>\n\n- a list in a cell\n\n</td></tr></table>\n",
       {"┌──────────────────┐", "│ a list in a cell │", "└──────────────────┘"}},
      {"a line break in a cell keeps the words apart",
       "| a | b |\n|---|---|\n| x | y<br>z |\n\n<table><tr><td>p<br>q</td></tr></table>\n",
       {"┌───┬─────┐", "│ a │ b   │", "╞═══╪═════╡", "│ x │ y z │", "└───┴─────┘", "", "┌─────┐", "│ p q │",
        "└─────┘"}},
      {"a table of no header row",
       "<table><tr><td>a</td><td>b</td></tr></table>\n",
       {"┌───┬───┐", "│ a │ b │", "└───┴───┘"}},
      {"lists",
       "<ul><li>one</li><li>two</li></ul>\n<ol start=\"3\"><li>three</li></ol>\n",
       {"• one", "• two", "", "3. three"}},
      {"spacers of line breaks and non-breaking spaces show nothing",
       "Text\n\n&nbsp;\n\n<p align=\"center\"><br>&nbsp;<br></p>\n\nMore\n",
       {"Text", "", "More"}},
      {"line breaks in a row around badges left out give one blank line",
       "<p>Thanks:<br><br><a href=\"https://a.org\"><img src=\"https://img.shields.io/a\" "
       "alt=\"a\"></a><br><br>"
       "<br>Us<br><br></p>\n",
       {"Thanks:", "", "Us"}},
      {"comments and scripts are left out silently",
       "<!-- a note -->\n<script>alert(1)</script>\n<style>p {}</style>\n\nText\n",
       {"Text"}},
      {"a heading left open holds the Markdown after it as blocks",
       "<h2>Install\n\nRun **it**.\n\n- a\n",
       {"@section Install", "{1}Install{/1}", "", "Run {1}it{/1}.", "", "\xE2\x80\xA2 a"}},
      {"Markdown in a centred block is centred",
       "<div align=\"center\">\n\n**Bold** words\n\n</div>\n",
       {std::string(34, ' ') + "{1}Bold{/1} words"}},
      {"a link around blocks is its first block's",
       "<a href=\"https://s.org\">\n<div><b>Sponsor</b></div>\n<div>Their words</div>\n</a>\n",
       {"{1}Sponsor{/1}[1]", "", "Their words", "", "[1] https://s.org"}},
  };
  for (const HtmlCase& c : cases) {
    const ImportedSource made = markdown(c.markdown);
    EXPECT_EQ(body_of(made), c.lines) << c.name << "\n" << made.source;
    EXPECT_TRUE(made.warnings.empty()) << c.name << ": " << made.warnings.front().message;
  }
  // The title comes from the HTML heading.
  EXPECT_EQ(markdown(cases[0].markdown).source.rfind("@title Acme\n", 0), 0u);
  // A file that is only a <pre> block builds.
  PackedDocument doc;
  LoadReport report;
  EXPECT_TRUE(read_input_document("<pre>\nonly code\n</pre>\n", "pre.md", InputForm::markdown, {}, false, doc,
                                  report))
      << format_problem(report.errors.front());
}

// Warnings of HTML name the input's line; what a text cannot show is left out with one; HTML
// nested past the walk's bound is left out whole, as before, and nothing else is lost.
TEST(MarkdownImport, RawHtmlWarningsAndBounds) {
  ImportedSource made = markdown("Text\n\n<p>\nline three has Дм\n</p>\n");
  ASSERT_EQ(made.warnings.size(), 1u);
  EXPECT_EQ(made.warnings[0].line, 4);
  EXPECT_EQ(made.warnings[0].column, 16);
  made = markdown("<iframe src=\"https://v.org\"></iframe>\n\nText\n");
  ASSERT_EQ(made.warnings.size(), 1u);
  EXPECT_NE(made.warnings[0].message.find("raw HTML <iframe> is left out"), std::string::npos);
  EXPECT_EQ(body_of(made), (std::vector<std::string>{"Text"}));
  for (const std::string tag : {"div", "b", "span"}) {
    SCOPED_TRACE(tag);
    made = markdown("Before\n\n" + repeat("<" + tag + ">", 20000) + "deep\n\nAfter <" + tag + "> x\n");
    EXPECT_TRUE(made.errors.empty());
    EXPECT_NE(made.source.find("Before"), std::string::npos);
    EXPECT_NE(made.source.find("After"), std::string::npos);
    ASSERT_FALSE(made.warnings.empty());
    EXPECT_NE(made.warnings[0].message.find("raw HTML"), std::string::npos) << made.warnings[0].message;
  }
}

// GitHub's alerts as labelled boxes; footnotes numbered as the page numbers them and listed at
// the end of each section that refers to them, before the section's addresses.
TEST(MarkdownImport, AlertsAndFootnotes) {
  const std::string top_rule = repeat("─", 79 - 8), bottom_rule = "└" + repeat("─", 78);
  struct Case {
    const char* name;
    std::string markdown;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"an alert is a box with its label",
       "> [!NOTE]\n> Useful **info**.\n\nAfter\n",
       {"┌─ {1}Note{/1} " + top_rule, "│ Useful {1}info{/1}.", bottom_rule, "", "After"}},
      {"in any case, each of the five",
       "> [!caution]\n> Careful.\n",
       {"┌─ {1}Caution{/1} " + repeat("─", 79 - 11), "│ Careful.", bottom_rule}},
      {"a marker that is not alone on its line makes a quote",
       "> [!NOTE] not alone\n",
       {"│ [!NOTE] not alone"}},
      {"footnotes at the section's end, a note's own note and link with it",
       "# Doc\n\nText[^a] and[^b] again[^a].\n\n## Two\n\nMore[^c].\n\n"
       "[^a]: Note A with [link](http://x.org).\n[^b]: Note B[^c].\n[^c]: Note C.\n[^d]: Unused.\n",
       {"@section Doc", "{1}Doc{/1}", "", "Text^1 and^2 again^1.", "", "^1 Note A with link[1].",
        "^2 Note B^3.", "^3 Note C.", "", "[1] http://x.org", "", "@section Two", "{1}Two{/1}", "", "More^3.",
        "", "^3 Note C."}},
      {"a note's reference stays out of the title",
       "# Acme[^1]\n\nText\n\n[^1]: A note.\n",
       {"@section Acme", "{1}Acme^1{/1}", "", "Text", "", "^1 A note."}},
  };
  for (const Case& c : cases) {
    const ImportedSource made = markdown(c.markdown);
    EXPECT_EQ(body_of(made), c.lines) << c.name << "\n" << made.source;
    EXPECT_TRUE(made.warnings.empty()) << c.name << ": " << made.warnings.front().message;
  }
  EXPECT_EQ(markdown(cases[4].markdown).source.rfind("@title Acme\n", 0), 0u);
}

TEST(MarkdownImport, FrontMatterAndTheCommandLine) {
  const std::string text =
      "---\n"
      "title: \"Front title\"\n"
      "subtitle: First row\n"
      "info:\n"
      "  - One\n"
      "  - Two\n"
      "colour-scheme: 4\n"
      "left-margin: 3\n"
      "output: print\n"
      "layout: post\n"
      "---\n"
      "# Heading\n\n" +
      repeat("word ", 20) + "\n";
  ImportedSource made = markdown(text);
  ASSERT_EQ(made.warnings.size(), 1u);
  EXPECT_EQ(made.warnings[0].line, 10);  // "layout" is no setting of the document
  for (const char* line : {"@title Front title\n", "@header First row\n", "@info One\n@info Two\n",
                           "@colour-scheme 4\n", "@output print\n", "@left-margin 3\n"})
    EXPECT_NE(made.source.find(line), std::string::npos) << line << made.source;
  // The margin narrows the wrapping: 77 columns are left.
  EXPECT_NE(made.source.find("\n" + repeat("word ", 14) + "word\n"), std::string::npos) << made.source;
  // The command line wins.
  ImportOptions options;
  options.title = "Given";
  options.left_margin = "0";
  options.info = {"Only"};
  made = markdown(text, options);
  EXPECT_NE(made.source.find("@title Given\n"), std::string::npos);
  EXPECT_EQ(made.source.find("@info One"), std::string::npos);
  EXPECT_EQ(made.source.find("@left-margin"), std::string::npos);
  // A bad value is refused at its line.
  made = markdown("---\nleft-margin: wide\n---\ntext\n");
  ASSERT_EQ(made.errors.size(), 1u);
  EXPECT_EQ(made.errors[0].line, 2);
}

struct StandInCase {
  char32_t ch;
  std::string bytes;
  CharFate fate;
};

TEST(ImportCharacters, GlyphsStandInsAndUnknowns) {
  const StandInCase cases[] = {
      {U'é', "\x82", CharFate::glyph},       {U'ß', "\xE1", CharFate::glyph},
      {U'½', "\xAB", CharFate::glyph},       {U'•', "\x07", CharFate::glyph},
      {U'\u2018', "'", CharFate::stand_in},  {U'\u201D', "\"", CharFate::stand_in},
      {U'\u2010', "-", CharFate::stand_in},  {U'\u2013', "-", CharFate::stand_in},
      {U'\u2014', "--", CharFate::stand_in}, {U'…', "...", CharFate::stand_in},
      {U'→', "->", CharFate::stand_in},      {U'←', "<-", CharFate::stand_in},
      {U'©', "(c)", CharFate::stand_in},     {U'®', "(R)", CharFate::stand_in},
      {U'™', "TM", CharFate::stand_in},      {U'¾', "3/4", CharFate::stand_in},
      {U'⅓', "1/3", CharFate::stand_in},     {U'ř', "r", CharFate::stand_in},
      {U'ą', "a", CharFate::stand_in},       {U'š', "s", CharFate::stand_in},
      {U'Ł', "L", CharFate::stand_in},       {U'ø', "o", CharFate::stand_in},
      {U'ﬁ', "fi", CharFate::stand_in},      {U'Ａ', "A", CharFate::stand_in},
      {U'\u27E8', "<", CharFate::stand_in},  {U'\u27E9', ">", CharFate::stand_in},
      {U'\u3008', "<", CharFate::stand_in},  {U'\u232A', ">", CharFate::stand_in},
      {U'\u23AA', "|", CharFate::stand_in},  {U'~', "\xF7", CharFate::stand_in},
      {U'\u00AD', "", CharFate::dropped},    {U'\u200B', "", CharFate::dropped},
      {U'\uFEFF', "", CharFate::dropped},    {U'♥', "?", CharFate::unknown},
      {U'Ж', "?", CharFate::unknown},        {U'\U0001F600', "?", CharFate::unknown},
      {U'\u0007', "?", CharFate::unknown},
  };
  for (const StandInCase& c : cases) {
    const CharForm form = import_char_form(c.ch);
    EXPECT_EQ(form.bytes, c.bytes) << utf8(c.ch);
    EXPECT_EQ(int(form.fate), int(c.fate)) << utf8(c.ch);
  }
  // No form ever holds a byte that a text line would read as markup or a control.
  for (char32_t ch = 1; ch < 0x3000; ++ch) {
    for (char b : import_char_form(ch).bytes) {
      const uint8_t u = uint8_t(b);
      EXPECT_TRUE(u != '~' && u != 3 && u != 4 && u != 5 && u != 6 && u != 9 && u != 10 && u != 12 &&
                  u != 13 && u != 16 && u != 17 && u != 26 && u != 27 && u != 0)
          << "U+" << std::hex << unsigned(ch);
    }
  }
  // A letter written with a combining mark is put together first.
  std::u32string decomposed = U"e\u0301";
  compose_marks(decomposed);
  EXPECT_EQ(decomposed, U"é");
}

TEST(ImportCharacters, WarningsNameTheirPlaceAndStrictMakesThemErrors) {
  const std::string text = "# Names\n\nBy Jiří and Дмитрий “quoted”.\n\n`ж` ok\n";
  ImportedSource made = markdown(text);
  ASSERT_EQ(made.warnings.size(), 2u);
  EXPECT_EQ(made.warnings[0].line, 3);
  EXPECT_EQ(made.warnings[0].column, 13);
  EXPECT_NE(made.warnings[0].message.find("\"Дмитрий\" is shown in Latin letters as \"Dmitrij\""),
            std::string::npos)
      << made.warnings[0].message;
  EXPECT_EQ(made.warnings[1].line, 5);
  EXPECT_EQ(made.warnings[1].column, 2);
  EXPECT_EQ(made.stand_ins, 3u);  // ř and the two quotes; the í of Jiří is a glyph of its own
  EXPECT_NE(made.source.find("By Jirí and Dmitrij \"quoted\"."), std::string::npos) << made.source;

  PackedDocument doc;
  LoadReport report;
  EXPECT_TRUE(read_input_document(text, "in.md", InputForm::markdown, {}, false, doc, report));
  EXPECT_EQ(report.warnings.size(), 2u);
  EXPECT_FALSE(read_input_document(text, "in.md", InputForm::markdown, {}, true, doc, report));
  ASSERT_EQ(report.errors.size(), 2u);
  EXPECT_EQ(report.errors[0].line, 3);
  EXPECT_NE(report.errors[0].message.find("--strict"), std::string::npos);
}

TEST(ImportCharacters, MessagesNameCharactersInTheUsualNotation) {
  const std::pair<char32_t, const char*> names[] = {{U'\0', "U+0000"},
                                                    {U'é', "U+00E9"},
                                                    {U'Ж', "U+0416"},
                                                    {U'\U0001F600', "U+1F600"},
                                                    {U'\U0010FFFF', "U+10FFFF"}};
  for (const auto& [ch, name] : names) EXPECT_EQ(unicode_name(ch), name);
  const ImportedSource made = markdown("Private \xF3\xB0\x80\x80\n");
  ASSERT_EQ(made.warnings.size(), 1u);
  EXPECT_NE(made.warnings[0].message.find("(U+F0000)"), std::string::npos) << made.warnings[0].message;
}

// Letters of other scripts come out in Latin letters, a warning for each run of them (a name of
// two words, a sentence); emoji and shortcodes by their names; only what has no Latin form is "?".
TEST(ImportCharacters, OtherScriptsEmojiAndShortcodesInLatinLetters) {
  struct ScriptCase {
    const char* name;
    std::string markdown;
    std::string line;                   // the document line made
    std::vector<std::string> warnings;  // a part of each warning's message, in order
  };
  const ScriptCase cases[] = {
      {"a Cyrillic name is one run",
       "By Сковорода Никита.",
       "By Skovoroda Nikita.",
       {"\"Сковорода Никита\" is shown in Latin letters as \"Skovoroda Nikita\""}},
      {"a Latin word ends a run", "Дмитрий and Иван", "Dmitrij and Ivan", {"\"Дмитрий\"", "\"Иван\""}},
      {"Greek, its letters of code page 437 with the rest",
       "Ελληνικά γράμματα",
       "Ellenika grammata",
       {"as \"Ellenika grammata\""}},
      {"a Greek letter alone keeps its glyph", "α = 1, Σ x", "\xCE\xB1 = 1, \xCE\xA3 x", {}},
      {"Hebrew", "שלום", "slwm", {"as \"slwm\""}},
      {"Arabic", "مرحبا بالعالم", "mrhba bal'alm", {"as \"mrhba bal'alm\""}},
      {"Chinese", "東京", "dong jing", {"as \"dong jing\""}},
      {"Chinese beside Latin letters and a link's text",
       "使用Node.js的[插件](#x)",
       "shi yong Node.js de cha jian",
       {"\"使用\"", "\"的\"", "\"插件\""}},
      {"Japanese kana", "ひらがな カタカナ", "hiragana katakana", {"as \"hiragana katakana\""}},
      {"Korean", "한국어", "hangug-eo", {"as \"hangug-eo\""}},
      {"emoji by their names, a skin tone and a flag",
       "Vite 🚀 👍🏽 🇩🇪 😀",
       "Vite [rocket] [thumbs up] [flag DE] [grinning face]",
       {}},
      {"shortcodes, not in code, not unknown ones",
       "Go :rocket: :+1: :tada: :nope: `:zap:`",
       "Go [rocket] [thumbs up] [party popper] :nope: {3}:zap:{/3}",
       {}},
      {"what has no Latin form stays \"?\"",
       "Key \xE2\x8C\x98 and \xF3\xB0\x80\x80",
       "Key ? and ?",
       {"(U+2318) has no form in code page 437 and is shown as \"?\"", "(U+F0000)"}},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ImportedSource made = markdown(c.markdown);
    EXPECT_EQ(body_of(made), std::vector<std::string>{c.line}) << made.source;
    ASSERT_EQ(made.warnings.size(), c.warnings.size());
    for (size_t i = 0; i < c.warnings.size(); ++i)
      EXPECT_NE(made.warnings[i].message.find(c.warnings[i]), std::string::npos) << made.warnings[i].message;
  }
  // A heading's emoji reach the title and the menu entry by name; emoji count as stand-ins.
  const ImportedSource titled = markdown("# Vite \xE2\x9A\xA1\n\ntext\n");
  EXPECT_NE(titled.source.find("@title Vite [high voltage]\n"), std::string::npos) << titled.source;
  EXPECT_EQ(titled.stand_ins, 1u);
  // Plain text too, and the transform is set up again after a reset.
  reset_script_state();
  const ImportedSource text = plain_text("Никита 🚀\n");
  EXPECT_EQ(body_of(text), std::vector<std::string>{"Nikita [rocket]"});
  EXPECT_EQ(text.warnings.size(), 1u);
  EXPECT_EQ(pictograph_name(U'\U0001F680'), "rocket");
  EXPECT_EQ(pictograph_name(U'Ж'), "");
}

// Without the module (missing, or a file that is no module), what it would give is "?", as in a
// code page without those letters, with one warning that says why before the runs' own; the
// pictographs that docpack names itself keep their names. Nothing fails.
TEST(ImportCharacters, WithoutTheTransliterationModuleOtherScriptsAreQuestionMarks) {
  TempDir dir("no-module");
  const std::string not_a_module = dir.path() + "/docpack-transliterate.so";
  std::ofstream(not_a_module) << "not a shared object\n";
  const std::pair<std::string, std::string> modules[] = {
      {dir.path() + "/missing/docpack-transliterate.so", "cannot open shared object file"},
      {not_a_module, not_a_module + ": "},
  };
  for (const auto& [path, why] : modules) {
    SCOPED_TRACE(path);
    transliterate_testing().module_path = path;
    reset_script_state();
    const ImportedSource made = markdown("By Сковорода Никита \xF0\x9F\x9A\x80 \xE2\x9A\xA1.\n\nAnd Иван.\n");
    EXPECT_EQ(body_of(made),
              (std::vector<std::string>{"By ????????? ?????? ? [high voltage].", "", "And ????."}));
    ASSERT_EQ(made.warnings.size(), 4u);
    EXPECT_EQ(
        made.warnings[0].message.rfind(
            "other scripts and emoji are shown as \"?\": docpack's transliteration module cannot be loaded (",
            0),
        0u)
        << made.warnings[0].message;
    EXPECT_NE(made.warnings[0].message.find(why), std::string::npos) << made.warnings[0].message;
    EXPECT_EQ(made.warnings[0].line, 1);
    EXPECT_EQ(made.warnings[0].column, 4);
    EXPECT_NE(made.warnings[1].message.find(
                  "\"Сковорода Никита\" (U+0421 and 14 more) have no form in code page 437"),
              std::string::npos)
        << made.warnings[1].message;
    EXPECT_NE(made.warnings[2].message.find("(U+1F680) has no form"), std::string::npos)
        << made.warnings[2].message;
    EXPECT_NE(made.warnings[3].message.find("\"Иван\""), std::string::npos) << made.warnings[3].message;
    EXPECT_EQ(made.stand_ins, 1u);
    EXPECT_EQ(pictograph_name(U'\U0001F680'), "");
    EXPECT_EQ(pictograph_name(U'\u26A1'), "high voltage");
  }
  // The module named again: Latin letters, no warning of a missing module.
  use_the_built_module();
  const ImportedSource made = markdown("By Сковорода.\n");
  EXPECT_EQ(body_of(made), std::vector<std::string>{"By Skovoroda."});
  ASSERT_EQ(made.warnings.size(), 1u);
  EXPECT_NE(made.warnings[0].message.find("in Latin letters"), std::string::npos);
}

// Kinds: the table's names for the problems that documents give by the hundred, else the message
// less what varies; errors other than --strict's stay one a line.
TEST(ImportWarnings, GroupedByKindWithCountAndFirstPlaces) {
  const std::vector<SourceProblem> problems = {
      {"a.md", 3, 1, "raw HTML <img src=\"x.png\"> is left out"},
      {"a.md", 3, 58, "raw HTML <a href=\"y\"> is left out"},
      {"a.md", 4, 0, "the line is longer than the 255 characters that a document line may hold"},
      {"a.md", 4, 1, "raw HTML <br/> is left out"},
      {"a.md", 9, 2, "raw HTML <b> is left out"},
      {"a.md", 10, 1, "the link \"x\" goes nowhere after 3 tries"},
      {"a.md", 12, 1, "the link \"why\" goes nowhere after 1,204 tries"},
      {"a.md", 0, 0, "the title is cut to 30 characters: \"T\""},
  };
  EXPECT_EQ(
      summarize_problems(problems, "a.md", "warning: ", false),
      (std::vector<std::string>{
          "a.md: 4 pieces of raw HTML left out (first at 3:1, 3:58, 4:1)",
          "a.md:4: warning: the line is longer than the 255 characters that a document line may hold",
          "a.md: 2 warnings like this one: the link \"x\" goes nowhere after 3 tries (first at 10:1, 12:1)",
          "a.md: warning: the title is cut to 30 characters: \"T\"",
      }));
  EXPECT_EQ(summarize_problems(problems, "a.md", "warning: ", true).size(), problems.size());
  // Errors stay one a line, warnings made errors by --strict are grouped.
  std::vector<SourceProblem> errors = {problems[0], problems[1]};
  EXPECT_EQ(summarize_problems(errors, "a.md", "", false).size(), 2u);
  for (SourceProblem& e : errors) e.message += " (an error with --strict)";
  EXPECT_EQ(summarize_problems(errors, "a.md", "", false),
            std::vector<std::string>{
                "a.md: 2 pieces of raw HTML left out (first at 3:1, 3:58) (errors with --strict)"});
  EXPECT_EQ(problem_kind("the link \"x\" goes nowhere after 3 tries"),
            problem_kind("the link \"why\" goes nowhere after 1,204 tries"));
  EXPECT_NE(problem_kind("the link \"x\" goes nowhere"), problem_kind("the link \"x\" is broken"));
}

// The package files' readers: the name and version, nothing nested or of another table, and a
// broken file told as such.
TEST(ImportInfo, PackageFilesNameThePackage) {
  auto fixture = [](const std::string& name) {
    std::ifstream in(std::string(DOCVIEW_SOURCE_DIR) + "/tests/docpack/import/info/" + name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  PackageInfo info;
  std::string problem;
  ASSERT_TRUE(package_from_json(fixture("npm/package.json"), info, problem)) << problem;
  EXPECT_EQ(info.name, "left-pad");
  EXPECT_EQ(info.version, "1.3.0");
  ASSERT_TRUE(package_from_pyproject(fixture("python/pyproject.toml"), info, problem)) << problem;
  EXPECT_EQ(info.name, "tablib");
  EXPECT_EQ(info.version, "3.5.0");
  info = {};
  ASSERT_TRUE(package_from_copyright(fixture("debian/copyright"), info));
  EXPECT_EQ(info.name, "zlib");
  EXPECT_EQ(info.version, "");
  ASSERT_TRUE(package_from_debian_changelog("\nglibc (2.36-9+deb12u14) bookworm; urgency=medium\n", info));
  EXPECT_EQ(info.name, "zlib");  // the copyright file's name stands
  EXPECT_EQ(info.version, "2.36-9+deb12u14");
  for (const char* text : {"", "glibc 2.36\n", "two words (1.0) x\n", "(1.0) x\n", "x ()\n"})
    EXPECT_FALSE(package_from_debian_changelog(text, info)) << text;
  ASSERT_TRUE(
      package_from_pyproject("[tool.poetry]\nname = 'p\\q'\nversion = \"1.0\\u00e9\"\n", info, problem));
  EXPECT_EQ(info.name, "p\\q");  // a literal string keeps its backslash
  EXPECT_EQ(info.version, "1.0\xC3\xA9");
  ASSERT_TRUE(package_from_json("{\"name\": \"a\\\"b\\ud83d\\ude80\"}", info, problem)) << problem;
  EXPECT_EQ(info.name, "a\"b\xF0\x9F\x9A\x80");
  const char* broken_json[] = {
      "",
      "[]",
      "{",
      "{\"name\": \"x\"",
      "{\"name\" \"x\"}",
      "{\"name\": \"x\",}",
      "{\"a\": 01}",
      "{\"a\": tru}",
      "{\"a\": \"\\ud800\"}",
      "{\"a\": \"\\q\"}",
      "{\"a\": 1} x",
      "{\"a\": \"tab\there\"}",
  };
  for (const char* text : broken_json) EXPECT_FALSE(package_from_json(text, info, problem)) << text;
  EXPECT_FALSE(package_from_json(std::string(100, '[') + std::string(100, ']'), info, problem));
  EXPECT_FALSE(
      package_from_json("{\"a\":" + std::string(1000, '[') + std::string(1000, ']') + "}", info, problem));
  for (const char* text :
       {"[project]\nname = \"open\n", "[project]\nname = \"a\\x\"\n", "[project]\nname = \"a\" b\n"})
    EXPECT_FALSE(package_from_pyproject(text, info, problem)) << text;
}

// The information screen: the front matter's or the command line's, else the file's own words:
// the package (or the title) and the first paragraph, wrapped and cut to the screen.
TEST(ImportInfo, FromFrontMatterElseFromWhatTheFileSays) {
  auto info_of = [](const ImportedSource& made) {
    std::vector<std::string> out;
    for (size_t at = made.source.find("@info "); at != std::string::npos;
         at = made.source.find("\n@info ", at)) {
      at = made.source[at] == '\n' ? at + 1 : at;
      out.push_back(made.source.substr(at + 6, made.source.find('\n', at) - at - 6));
    }
    return out;
  };
  const std::string readme =
      "# left-pad [![npm](https://img.shields.io/npm/v/left-pad.svg)](https://npm.im/left-pad)\n\n"
      "[![a](a.png)](http://a.org) [![b](b.png)](http://b.org)\n\n"
      "String left pad, with *spaces* or [zeros](http://z.org).\n\n## Install\n\n- not this\n";
  EXPECT_EQ(info_of(markdown(readme)),
            (std::vector<std::string>{"left-pad", "String left pad, with spaces or zeros."}));
  ImportOptions with_package;
  with_package.package = {"left-pad", "1.3.0", "package.json"};
  EXPECT_EQ(info_of(markdown(readme, with_package)),
            (std::vector<std::string>{"left-pad 1.3.0", "String left pad, with spaces or zeros."}));
  EXPECT_EQ(info_of(markdown("---\ninfo: Mine\n---\n" + readme, with_package)),
            std::vector<std::string>{"Mine"});
  ImportOptions given = with_package;
  given.info = {"Given"};
  EXPECT_EQ(info_of(markdown(readme, given)), std::vector<std::string>{"Given"});
  // A long paragraph fills the ten lines and is cut with "..." at the last one's end.
  const std::vector<std::string> long_info = info_of(markdown("# T\n\n" + repeat("many words ", 80) + "\n"));
  ASSERT_EQ(long_info.size(), 10u);
  EXPECT_EQ(long_info[0], "T");
  for (const std::string& l : long_info) EXPECT_LE(l.size(), 58u) << l;
  EXPECT_EQ(long_info[9].substr(long_info[9].size() - 3), "...") << long_info[9];
  // Plain text: its first paragraph under the file's name; a section's line is no paragraph.
  ImportOptions sections;
  sections.sections = "^NAME$";
  EXPECT_EQ(info_of(plain_text("NAME\n\n  tool - does\n  things\n\nMore.\n", sections)),
            (std::vector<std::string>{"in.txt", "tool - does things"}));
}

TEST(ImportLimits, TheMadeDocumentsProblemsPointAtTheInput) {
  // 20,000 short paragraphs: too many lines, and the limit is reached in the input's own line.
  std::string text;
  for (int i = 0; i < 9000; ++i) text += "p" + std::to_string(i) + "\n\n";
  PackedDocument doc;
  LoadReport report;
  ASSERT_FALSE(read_input_document(text, "big.md", InputForm::markdown, {}, false, doc, report));
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_EQ(report.errors[0].file, "big.md");
  EXPECT_EQ(report.errors[0].line, 16801);  // the 16,801st line of the document is paragraph 8,401
  EXPECT_NE(report.errors[0].message.find("lines, 1,199 more than the 16,800"), std::string::npos)
      << report.errors[0].message;
  // Too many sections for the menu: the later ones have no entry, with a warning.
  text.clear();
  for (int i = 0; i < 60; ++i) text += "## S" + std::to_string(i) + "\n\ntext\n\n";
  EXPECT_TRUE(read_input_document(text, "many.md", InputForm::markdown, {}, false, doc, report));
  EXPECT_EQ(doc.section_starts.size(), 60u);
  EXPECT_EQ(doc.menu_entries.size(), 56u);
  EXPECT_EQ(report.warnings.size(), 1u);
}

TEST(TextImport, LinesAsTheyStandWithMarkupMadeLiteral) {
  const ImportedSource made = plain_text("{a}\n@b\n[X:c] d\n-C-e\n\f\nf\tg ~h\n  indented\n");
  const std::vector<std::string> expected = {
      "{{a}", "{@}b", "{/1}[X:c] d", "{/1}-C-e", "@page", "f\tg \xE2\x89\x88h", "  indented"};
  EXPECT_EQ(body_of(made), expected) << made.source;
  EXPECT_TRUE(made.warnings.empty());
  EXPECT_NE(made.source.find("@title in.txt\n"), std::string::npos);
  // Every line rebuilds exactly: the decoded lines are the text's own.
  PackedDocument doc;
  std::vector<SourceProblem> problems;
  ASSERT_TRUE(parse_source(made.source, "made.dvs", doc, problems)) << format_problem(problems.front());
  std::vector<std::string> decoded;
  for (const std::string& line : doc.lines) decoded.push_back(text_of_line(line, true));
  const std::vector<std::string> text_lines = {"{a}", "@b",         "\x05[X:c] d", "\x05-C-e",
                                               "~",   "f\tg \xF7h", "  indented"};
  EXPECT_EQ(decoded, text_lines);
}

TEST(TextImport, WrapSectionsAndLongLines) {
  ImportOptions options;
  options.wrap = true;
  options.sections = "^[0-9]+\\. ";
  const std::string text = "Preamble " + repeat("long ", 20) + "\nends here.\n\n1. First\n" +
                           repeat("x", 300) + "\n\n2. Second\n  hanging\n  under\n";
  const ImportedSource made = plain_text(text, options);
  const std::vector<std::string> expected = {"Preamble " + repeat("long ", 13) + "long",
                                             "long long long long long long ends here.",
                                             "",
                                             "@section 1. First",
                                             "{1}1. First{/1}",
                                             repeat("x", 79) + "\xC2\xBB",  // "»": the word goes on
                                             repeat("x", 79) + "\xC2\xBB",
                                             repeat("x", 79) + "\xC2\xBB",
                                             repeat("x", 63),
                                             "",
                                             "@section 2. Second",
                                             "{1}2. Second{/1}",
                                             "  hanging under"};
  EXPECT_EQ(body_of(made), expected) << made.source;
  // Without --wrap, a line too long for a document line goes on in the next, with a warning.
  const ImportedSource cut = plain_text(repeat("y", 300) + "\n");
  EXPECT_EQ(body_of(cut), (std::vector<std::string>{repeat("y", 255), repeat("y", 45)}));
  ASSERT_EQ(cut.warnings.size(), 1u);
  EXPECT_EQ(cut.warnings[0].line, 1);
  // Highlight switches count towards a document line's length too.
  ImportOptions heading;
  heading.sections = "^y";
  PackedDocument doc;
  std::vector<SourceProblem> problems;
  const ImportedSource long_heading = plain_text(repeat("y", 600) + "\n", heading);
  EXPECT_TRUE(parse_source(long_heading.source, "made.dvs", doc, problems)) << long_heading.source;
  EXPECT_EQ(doc.lines.size(), 3u);
  // Wrapped, an address stays whole, its line growing past the screen.
  const std::string address = "https://www.gnu.org/licenses/" + repeat("why-not-lgpl-", 8) + "html";
  EXPECT_EQ(body_of(plain_text("Read " + address + " first.\n", options)),
            (std::vector<std::string>{"Read " + address, "first."}));
  // A pattern that is none is an error.
  options.sections = "([";
  EXPECT_EQ(plain_text("x\n", options).errors.size(), 1u);
}

// --wrap on a manual page as text: headings in capitals and option tags stay on their own lines,
// an option's text under its tag is a paragraph of its own, a tag's gap before its text is kept,
// and a word hyphenated at a line's end is joined.
TEST(TextImport, WrapKeepsHeadingsAndOptionTagsApart) {
  ImportOptions options;
  options.wrap = true;
  const std::string page =
      "DESCRIPTION\n"
      "       List  information  about  the FILEs (the current directory by default).\n"
      "       Sort entries alphabetically if none of -cftuvSUX nor --sort is speci-\n"
      "       fied. A well-\n"
      "       Known word keeps its hyphen.\n"
      "       -a, --all\n"
      "              do not ignore entries starting with .\n"
      "       -l     use a long listing format, which goes on and on until it\n"
      "              wraps to the next line\n"
      "       --color[=WHEN]\n"
      "              colorize the output\n"
      "SEE ALSO\n"
      "       ls(1)\n";
  const std::vector<std::string> expected = {
      "DESCRIPTION",
      "       List information about the FILEs (the current directory by default). Sort",
      "       entries alphabetically if none of -cftuvSUX nor --sort is specified. A",
      "       well- Known word keeps its hyphen.",
      "       -a, --all",
      "              do not ignore entries starting with .",
      "       -l     use a long listing format, which goes on and on until it wraps to",
      "              the next line",
      "       --color[=WHEN]",
      "              colorize the output",
      "SEE ALSO",
      "       ls(1)",
  };
  EXPECT_EQ(body_of(plain_text(page, options)), expected) << plain_text(page, options).source;
  // Prose is re-flowed as before: a dash that starts a list item is no option tag.
  EXPECT_EQ(body_of(plain_text("Some text\n- an item\n", options)),
            std::vector<std::string>{"Some text - an item"});
}

// A manual page as man shows it: the header and footer go (the header's name is the title), each
// heading at the left edge starts a section, the rest stands as it is.
TEST(TextImport, AManualPagesHeadingsAreSections) {
  const std::string shown =
      "TOOL(1)                    User Commands                   TOOL(1)\n"
      "\n"
      "NAME\n"
      "       tool - frobnicate files\n"
      "\n"
      "OPTIONS\n"
      "       -a, --all\n"
      "              everything\n"
      "\n"
      "   Exit status:\n"
      "       0      if OK\n"
      "\n"
      "tool 2.1                   January 2024                    TOOL(1)\n";
  ImportedSource made;
  import_man(shown, "tool.1", {}, made);
  EXPECT_TRUE(made.warnings.empty());
  EXPECT_EQ(made.sections, 2u);
  EXPECT_NE(made.source.find("@title TOOL(1)\n"), std::string::npos) << made.source;
  EXPECT_NE(made.source.find("@info tool - frobnicate files\n"), std::string::npos) << made.source;
  EXPECT_EQ(body_of(made), (std::vector<std::string>{
                               "@section NAME", "{1}NAME{/1}", "       tool - frobnicate files", "",
                               "@section OPTIONS", "{1}OPTIONS{/1}", "       -a, --all",
                               "              everything", "", "   Exit status:", "       0      if OK"}))
      << made.source;
  // What a terminal draws over is taken out of a formatter's output.
  EXPECT_EQ(without_overstrikes("N\bNA\bAM\bME\bE _\bx \xC3\xA9\b\xC3\xA9 \x1B[1mbold\x1B[0m"),
            "NAME x \xC3\xA9 bold");
}

// ---- Deep, wide and long inputs ----

struct NestingCase {
  const char* name;
  std::string markdown;
  bool refused;
  int line = 3;  // of the error
};

// Past the bound, each is one error at its place and nothing else; within it, the text is there.
// (Nesting that overflowed the renderer's stack before: under ASan a few thousand levels did.)
TEST(MarkdownImport, NestingIsBoundedAtAHundredLevels) {
  const NestingCase cases[] = {
      {"99 block quotes and the paragraph", repeat("> ", 99) + "deep", false},
      {"100 block quotes", repeat("> ", 100) + "deep", true},
      {"40,000 block quotes", repeat(">", 40000) + " deep", true},
      {"99 list items", repeat("- ", 99) + "deep", false},
      {"100 list items", repeat("- ", 100) + "deep", true},
      {"20,000 list items", repeat("- ", 20000) + "deep", true},
      {"100 numbered items", repeat("1. ", 100) + "deep", true},
      {"20,000 items indented",
       [] {
         std::string s;
         for (size_t i = 0; i < 20000; ++i) s += std::string(2 * i % 4000, ' ') + "- deep\n";
         return s;
       }(),
       true, 102},  // the 101st item
      {"99 levels of strong emphasis", repeat("*", 198) + "deep" + repeat("*", 198), false},
      {"100 levels of strong emphasis", repeat("*", 200) + "deep" + repeat("*", 200), true},
      {"100,000 stars", repeat("*", 100000) + "deep" + repeat("*", 100000), true},
      {"100,000 underscores", repeat("_", 100000) + "deep" + repeat("_", 100000), true},
      {"99 images in images", repeat("![", 99) + "deep" + repeat("](u)", 99), false},
      {"100 images in images", repeat("![", 100) + "deep" + repeat("](u)", 100), true},
      {"a link in 99 levels of emphasis", repeat("*", 196) + "[deep](u)" + repeat("*", 196), false},
      {"quotes and items by turns, 99", repeat("> - ", 49) + "> deep", false},
      {"quotes and items by turns, 100", repeat("> - ", 50) + "deep", true},
  };
  for (const NestingCase& c : cases) {
    SCOPED_TRACE(c.name);
    PackedDocument doc;
    LoadReport report;
    const bool ok = read_input_document("# Title\n\n" + c.markdown + "\n", "deep.md", InputForm::markdown, {},
                                        false, doc, report);
    EXPECT_EQ(ok, !c.refused);
    if (c.refused) {
      ASSERT_EQ(report.errors.size(), 1u);
      EXPECT_EQ(report.errors[0].line, c.line);
      EXPECT_NE(report.errors[0].message.find("nests more than 100 levels deep here"), std::string::npos)
          << report.errors[0].message;
    } else {
      EXPECT_NE(report.source.find("deep"), std::string::npos);
    }
  }
}

// Short rows are filled up to the table's columns by the parser: a few bytes a row would make
// cells without end, so tables are counted before they are parsed.
TEST(MarkdownImport, TablesAreBoundedBeforeTheParserFillsThem) {
  auto table = [](size_t columns, size_t rows) {
    return "|" + repeat("h|", columns) + "\n|" + repeat("-|", columns) + "\n" + repeat("c\n", rows);
  };
  struct Case {
    const char* name;
    std::string markdown;
    const char* error;  // null: no table error
  };
  const Case cases[] = {
      {"63 columns", table(63, 2), nullptr},
      {"64 columns", table(64, 2), "the table has 64 columns; a document line has room for 63"},
      {"100,000 columns", table(100000, 1), "the table has 100000 columns"},
      {"60 columns of 4,000 rows", table(60, 4000), nullptr},
      {"60 columns of 100,000 rows", table(60, 100000), "the tables pass 258,048 cells here"},
      {"many tables", repeat(table(60, 100) + "\n", 100), "the tables pass 258,048 cells here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImportedSource made = markdown(c.markdown);
    if (!c.error) {
      EXPECT_TRUE(made.errors.empty()) << made.errors[0].message;
      EXPECT_NE(made.source.find("\xE2\x94\x82 c "), std::string::npos);  // "│ c "
      continue;
    }
    ASSERT_EQ(made.errors.size(), 1u);
    EXPECT_NE(made.errors[0].message.find(c.error), std::string::npos) << made.errors[0].message;
    EXPECT_TRUE(made.refused);
  }
}

// Each of these took time that grew with the square of the line (or crashed): a regression
// shows as the test's timeout. The documents are too large, and are refused for that.
TEST(ImportLimits, LongLinesCostTheirLengthOnce) {
  PackedDocument doc;
  LoadReport report;
  // A million inline nodes on one line, each asked for its column.
  EXPECT_FALSE(
      read_input_document(repeat("*a* ", 1000000), "long.md", InputForm::markdown, {}, false, doc, report));
  ASSERT_FALSE(report.errors.empty());
  EXPECT_NE(report.errors.back().message.find("more than the 64,512 that DocText holds"), std::string::npos);
  // A hundred thousand addresses in one section, each numbered once.
  std::string links;
  for (int i = 0; i < 100000; ++i) links += "[a](http://example.org/" + std::to_string(i) + ") ";
  EXPECT_FALSE(read_input_document(links, "links.md", InputForm::markdown, {}, false, doc, report));
  // A word and an address of three million characters, each cut into pieces to fit its lines.
  for (const std::string& word : {std::string(3000000, 'x'), "https://" + repeat("abcdefghi/", 300000)}) {
    EXPECT_FALSE(read_input_document(word, "word.md", InputForm::markdown, {}, false, doc, report));
    EXPECT_NE(report.errors.back().message.find("that DocText holds"), std::string::npos);
  }
  // Four million braces in a source line, each pair an escape.
  EXPECT_FALSE(
      read_input_document(repeat("{{", 2000000), "braces.dvs", InputForm::source, {}, false, doc, report));
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_NE(report.errors[0].message.find("the line is 2000000 characters long"), std::string::npos);
  // A section pattern against a line of 200,000 characters: the pattern's matcher recursed
  // along the line until the stack ran out. Such a line starts no section.
  ImportOptions options;
  options.sections = ".*x";
  EXPECT_FALSE(read_input_document(std::string(200000, 'a') + "x\nx\n", "long.txt", InputForm::text, options,
                                   false, doc, report));
  options.sections = "^(a|b)*x$";
  const ImportedSource made = plain_text(std::string(200000, 'a') + "x\nabx\n", options);
  EXPECT_EQ(made.sections, 1u);
}

TEST(InputForms, ByNameAndByExtension) {
  EXPECT_EQ(input_form_for_path("README.md"), InputForm::markdown);
  EXPECT_EQ(input_form_for_path("notes.MARKDOWN"), InputForm::markdown);
  EXPECT_EQ(input_form_for_path("LICENSE.txt"), InputForm::text);
  EXPECT_EQ(input_form_for_path("manual.dvs"), InputForm::source);
  EXPECT_EQ(input_form_for_path("changelog"), InputForm::source);
  InputForm form;
  EXPECT_TRUE(input_form_named("markdown", form) && form == InputForm::markdown);
  EXPECT_TRUE(input_form_named("text", form) && form == InputForm::text);
  EXPECT_TRUE(input_form_named("source", form) && form == InputForm::source);
  EXPECT_FALSE(input_form_named("html", form));
}

}  // namespace
