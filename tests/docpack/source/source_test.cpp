// The document source: settings into DocInfo fields, markup into line bytes, sections and page
// breaks, pictures into run lines, colours both ways, and the refusal (file, line, column, the
// limit) of every source that breaks the format or a limit of the areas.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "doc/document.h"
#include "docpack/source/source.h"

using namespace std::string_literals;

namespace {

// Feeds small sources, built in memory and named doc.dvs, to parse_source and compares the
// resulting fields and line bytes, or the position and wording of the refusal, with literal
// values. Tests of one outcome go through parse_ok, which returns the document, or parse_bad,
// which returns the problem. Tests that need warnings or several problems call the overloads that
// fill vectors. Most tests are tables of cases run by one loop, and no test depends on another.
PackedDocument parse_ok(const std::string& source) {
  PackedDocument doc;
  SourceProblem problem;
  // ASSERT_TRUE cannot be used in a function that returns a value, so after a failure the caller
  // goes on with whatever doc holds.
  EXPECT_TRUE(parse_source(source, "doc.dvs", doc, problem)) << format_problem(problem);
  return doc;
}

SourceProblem parse_bad(const std::string& source) {
  PackedDocument doc;
  SourceProblem problem;
  // Only the start of the source is printed, because the limit tests pass sources of tens of
  // thousands of bytes.
  EXPECT_FALSE(parse_source(source, "doc.dvs", doc, problem)) << source.substr(0, 200);
  return problem;
}

// The lines' text, letter groups expanded.
std::vector<std::string> plain_lines(const PackedDocument& doc) {
  std::vector<std::string> out;
  // The flag has to come from the document itself, since the same bytes decode differently when
  // compression is off.
  for (const std::string& line : doc.lines) out.push_back(text_of_line(line, doc.compressed != 0));
  return out;
}

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(DocpackSource, SettingsFillEveryField) {
  const PackedDocument doc = parse_ok(
      "@title The Manual\n"
      "@header First header\n"
      "@header \"  padded  \"\n"
      "@info Made with docpack\n"
      "@info\n"
      "@colour-scheme 4\n"
      "@text-colour light grey on blue\n"
      "@status-colour 1E\n"
      "@highlight1-colour yellow on blue\n"
      "@highlight2-colour Light-Green on Blue\n"
      "@highlight3-colour 0x1f\n"
      "@menu-style 25\n"
      "@menu-frame-color white on red\n"
      "@menu-bar-colour black on light gray\n"
      "@left-margin 3\n"
      "@output print\n"
      "@compress off\n"
      "Body\n");
  EXPECT_EQ(doc.title, "The Manual");
  // Quotes around a value are dropped and keep the blanks at its edges.
  EXPECT_EQ(doc.header_lines, (std::vector<std::string>{"First header", "  padded  "}));
  EXPECT_EQ(doc.info_lines, (std::vector<std::string>{"Made with docpack", ""}));
  EXPECT_EQ(doc.colour_scheme, 4);
  // An attribute holds the background in its high digit and the foreground in its low one: light
  // grey (7) on blue (1) is 0x17, and white (15) on red (4) is 0x4F.
  EXPECT_EQ(doc.text_attr, 0x17);
  EXPECT_EQ(doc.status_attr, 0x1E);
  EXPECT_EQ(doc.high1_attr, 0x1E);
  // Letter case does not matter in a colour, and a hyphen may stand for the blank: light green
  // (10) on blue (1) gives 0x1A.
  EXPECT_EQ(doc.high2_attr, 0x1A);
  EXPECT_EQ(doc.high3_attr, 0x1F);
  EXPECT_EQ(doc.menu_style, 25);
  EXPECT_EQ(doc.menu_frame_attr, 0x4F);
  EXPECT_EQ(doc.menu_bar_attr, 0x70);
  EXPECT_EQ(doc.left_margin, 3);
  EXPECT_EQ(doc.output_rights, 1);
  EXPECT_EQ(doc.compressed, 0);
  EXPECT_EQ(doc.lines, (std::vector<std::string>{"Body"}));
}

TEST(DocpackSource, OutputRightsAndSwitchesInTheirSpellings) {
  struct Case {
    const char* value;
    int rights;
  };
  // Words give 0, 1 or 2, with several ways to join print and file, while a number goes into the
  // field as written, even 7. File without print is missing here because it is refused, as
  // FormatErrorsNameLineAndColumn checks.
  const Case cases[] = {
      {"none", 0}, {"print", 1}, {"print, file", 2}, {"file + print", 2}, {"print and file", 2},
      {"2", 2},    {"7", 7}};
  for (const Case& c : cases)
    EXPECT_EQ(parse_ok("@output "s + c.value + "\nx\n").output_rights, c.rights) << c.value;
  EXPECT_EQ(parse_ok("@compress no\nx\n").compressed, 0);
  EXPECT_EQ(parse_ok("@compress yes\nx\n").compressed, 1);
}

TEST(DocpackSource, MarkupBecomesLineBytes) {
  struct Case {
    const char* source;
    std::string bytes;
  };
  // Each highlight has its own pair of bytes: 06 and 05 for {1}, 10 and 11 for {2}, 03 and 04 for
  // {3}. A numbered end such as {/2} writes its byte even when that highlight is not on, whereas a
  // bare {/} needs an open one. Some literals are split because a hex escape takes in every hex
  // digit after it: "\x06bold" would read the b as part of the number.
  const Case cases[] = {
      {"{1}bold{/} text",
       "\x06"
       "bold\x05 text"},
      {"{2}it{/}", "\x10it\x11"},
      {"{3}under{/}", "\x03under\x04"},
      {"{1}{2}both{/}",
       "\x06\x10"
       "both\x11\x05"},  // {/} ends every open highlight, last first
      {"{1}a{/2}b{/1}",
       "\x06"
       "a\x11"
       "b\x05"},
      {"{1}runs to the edge", "\x06runs to the edge"},
      {"a{{b}c", "a{b}c"},
      {"col\tumn{tab}x", "col\tumn\tx"},
      {"page{ff}feed\f",
       "page\x0C"
       "feed\x0C"},
      {"{x41}{xfe}{x1B}", "A\xFE\x1B"},
      {"{@}at the front", "@at the front"},
      {"caf\xC3\xA9 \xE2\x94\x80 \xE2\x86\x90 \xE2\x98\xBA", "caf\x82 \xC4 \x1B \x01"},
      {"~", "~"},
      {"", ""},
      {"-C-screen only", "-C-screen only"},
  };
  for (const Case& c : cases) {
    // With compression on, the stored bytes could be letter groups and would not match the table.
    const PackedDocument doc = parse_ok("@compress off\n"s + c.source + "\n");
    ASSERT_EQ(doc.lines.size(), 1u) << c.source;
    EXPECT_EQ(doc.lines[0], c.bytes) << c.source;
  }
}

TEST(DocpackSource, LineEndsAndByteOrderMark) {
  // If the byte order mark stayed in the text, the first line would not begin with "@" and the
  // title would become a text line. The blank line between CR LF pairs has to survive, and "two"
  // has to count although no line end follows it.
  const PackedDocument doc = parse_ok("\xEF\xBB\xBF@title T\r\none\r\n\r\ntwo");
  EXPECT_EQ(doc.title, "T");
  EXPECT_EQ(plain_lines(doc), (std::vector<std::string>{"one", "", "two"}));
}

TEST(DocpackSource, SectionsMenuAndPageBreaks) {
  const std::string body =
      "Title page\n"
      "@section One\n"
      "First\n"
      "@page\n"
      "@section \"Two  \"\n"
      "Second\n"
      "@section Three\n"
      "Third\n";
  {
    const PackedDocument doc = parse_ok(body);
    // Only the @page leaves a tilde here, since section breaks are off unless a source asks for
    // them.
    EXPECT_EQ(plain_lines(doc), (std::vector<std::string>{"Title page", "First", "~", "Second", "Third"}));
    EXPECT_EQ(doc.section_starts, (std::vector<uint16_t>{2, 4, 5}));
    EXPECT_EQ(doc.menu_entries, (std::vector<std::string>{"One", "Two  ", "Three"}));
  }
  {
    const PackedDocument doc = parse_ok("@section-breaks on\n" + body);
    // The break of a section does not merge with an @page before it, so two tildes stand in front
    // of "Second".
    EXPECT_EQ(plain_lines(doc),
              (std::vector<std::string>{"Title page", "~", "First", "~", "~", "Second", "~", "Third"}));
    // A start points at the section's first own line, past its tilde: 3, 6 and 8 rather than 2, 5
    // and 7.
    EXPECT_EQ(doc.section_starts, (std::vector<uint16_t>{3, 6, 8}));
  }
  {
    // The count shortens the menu alone; all three sections keep their starts.
    const PackedDocument doc = parse_ok("@menu-count 1\n" + body);
    EXPECT_EQ(doc.section_starts.size(), 3u);
    EXPECT_EQ(doc.menu_entries, (std::vector<std::string>{"One"}));
  }
  // Zero is a real count and differs from leaving the setting out, which gives every section an
  // entry.
  EXPECT_TRUE(parse_ok("@menu-count 0\n" + body).menu_entries.empty());
}

TEST(DocpackSource, PicturesBecomeRunLines) {
  // The map pairs with the drawing by row and column, and each key names the colour of the cell at
  // its place. A key given as "normal" leaves the cell in the text colour of the document. Each of
  // the four rows tries another relation between the two: same width, map wider, map row empty,
  // drawing row empty.
  const PackedDocument doc = parse_ok(
      "@picture\n"
      "@colour R light red on black\n"
      "@color b 1F\n"
      "@colour . normal\n"
      "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97\n"  // ╔══╗
      "ab\n"
      "plain\n"
      "\n"
      "@map\n"
      "RRRR\n"
      "bbbb\n"
      "\n"
      "....\n"
      "@end\n");
  ASSERT_EQ(doc.lines.size(), 4u);
  // A row in fixed colours starts with 1B, followed by runs of attribute, character and count. The
  // two equal signs in the middle share one run, 0C CD 02, because both character and colour
  // match.
  EXPECT_EQ(doc.lines[0], "\x1B\x0C\xC9\x01\x0C\xCD\x02\x0C\xBB\x01"s);
  EXPECT_EQ(doc.lines[1],
            "\x1B\x1F"
            "a\x01\x1F"
            "b\x01\x1F \x02"s);  // the map widens the row
  // With no keys in its map row, the row takes the colour of the picture, which is normal as
  // @picture names none. Such a row starts with 00 and its runs hold only character and count. The
  // s suffix matters: without it the expected string would end at that first zero byte.
  EXPECT_EQ(doc.lines[2],
            "\x00p\x01l\x01"
            "a\x01i\x01n\x01"s);
  // Four map keys over an empty drawing row make four blanks.
  EXPECT_EQ(doc.lines[3], "\x00 \x04"s);
}

TEST(DocpackSource, PictureRowsEscapeTheirFields) {
  // The values are picked to collide with bytes that mean something in a line: light cyan on blue
  // is 0x1B, the note is character 13, and the run of x is 13 long. The row is 1 + 13 + 241 = 255
  // cells, the widest allowed.
  const PackedDocument doc = parse_ok(
      "@picture light cyan on blue\n"
      "\xE2\x99\xAA" +
      repeat("x", 13) + repeat("=", 241) +
      "\n"
      "\n"
      "@end\n"
      "@picture black on black\n"
      "{x00}{{\n"
      "@end\n");
  ASSERT_EQ(doc.lines.size(), 3u);
  // A field of 27, 13 or 0 is written as two zero bytes and a digit. The digit stands in a literal
  // of its own, because "\05" would be read as one octal escape.
  const std::string esc27 =
                        "\0\0"
                        "5"s,
                    esc13 =
                        "\0\0"
                        "3"s,
                    esc0 =
                        "\0\0"
                        "0"s;
  // The leading 1B stays as it is, since it marks the kind of row; only the fields after it are
  // escaped. The three runs are the note once, x 13 times with its count escaped, and = 241 times,
  // where F1 needs no escape.
  EXPECT_EQ(doc.lines[0], "\x1B"s + esc27 + esc13 + "\x01" + esc27 + "x" + esc13 + esc27 + "=\xF1");
  EXPECT_EQ(doc.lines[1], "\x1B"s);  // an empty row in a fixed colour
  // Attribute 0 is escaped in both runs and character 0 in the first, while the doubled brace ends
  // up as one plain "{".
  EXPECT_EQ(doc.lines[2], "\x1B"s + esc0 + esc0 + "\x01" + esc0 + "{\x01");
}

TEST(DocpackSource, LongRunsSplitAt255) {
  // A run of 255 fills its one count byte with FF. A longer run cannot arise, because a row of 256
  // cells is refused as a whole.
  const PackedDocument doc = parse_ok("@picture\n" + repeat("-", 255) + "\n@end\n@compress off\n");
  EXPECT_EQ(doc.lines[0], "\x00-\xFF"s);
  EXPECT_EQ(parse_bad("@picture\n" + repeat("-", 256) + "\n@end\n").message,
            "the picture row is 256 characters wide (at most 255)");
}

TEST(DocpackSource, RunProgramTagsAreChecked) {
  // All of these build: options may follow the X with or without a blank, and a lower-case "[x" is
  // plain text that needs neither colon nor bracket.
  parse_ok("[X:echo Hello] Say hello\n[X -P -S:date] Date\n[X-p:prog a  b]\n[x no tag\n");
  struct Case {
    const char* line;
    const char* message;
  };
  // The first "]" decides, so one directly after the colon or before it is refused even when
  // another follows later.
  const Case cases[] = {
      {"[X echo] no colon", "no \":\" before its command"},
      {"[X:echo no close", "no \"]\" after its command"},
      {"[X:]echo] early close", "must end its command"},
      {"[X]:echo] early close", "must end its command"},
      {"[X:ec{1}ho] lit", "cannot hold highlights"},
  };
  for (const Case& c : cases) {
    const SourceProblem p = parse_bad("x\n"s + c.line + "\n");
    EXPECT_EQ(p.line, 2);
    EXPECT_NE(p.message.find(c.message), std::string::npos) << c.line << ": " << p.message;
  }
}

// A tag the viewer would refuse to run builds, with a warning: arguments longer than DOS's
// command tail, and, for a run that swaps the viewer out, a program name longer than the path
// the swap kernel passes. Lengths are counted as the viewer reads the tag, tabs as 8 blanks.
TEST(DocpackSource, RunProgramTagsTheViewerWouldRefuseAreWarnedOf) {
  const std::string name63(63, 'p'), name64(64, 'p');
  struct Case {
    std::string tag;
    std::string warning;  // part of the one warning; empty: none
  };
  // The tab cases rest on 119 + 8 = 127, one too many, while a tab in front of the arguments adds
  // nothing to them. A name of 64 characters draws the warning only without the S option, which
  // counts in either case and also after another option.
  const Case cases[] = {
      {"[X:prog " + std::string(126, 'a') + "]", ""},
      {"[X:prog " + std::string(127, 'a') + "]", "arguments are 127 characters long: DOS passes at most 126"},
      {"[X:prog     " + std::string(126, 'a') + "]", ""},  // the blanks before them are not arguments
      {"[X:prog " + std::string(119, 'a') + "{tab}]", "arguments are 127 characters long"},
      {"[X:prog{tab}" + std::string(126, 'a') + "]", ""},
      {"[X:" + name63 + " arg]", ""},
      {"[X:" + name64 + " arg]", "program name is 64 characters long"},
      {"[X -S:" + name64 + "]", ""},
      {"[X -P -s:" + name64 + "]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    PackedDocument doc;
    std::vector<SourceProblem> problems, warnings;
    ASSERT_TRUE(parse_source("line\n" + c.tag + " Caption\n", "doc.dvs", doc, problems, warnings));
    // The warning does not cost the line: the tag still stands in the document.
    EXPECT_EQ(doc.lines.size(), 2u);
    if (c.warning.empty()) {
      // The message is evaluated only when the check fails, so front() is not called on an empty
      // vector.
      EXPECT_TRUE(warnings.empty()) << warnings.front().message;
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].line, 2);
    EXPECT_EQ(warnings[0].column, 1);
    EXPECT_NE(warnings[0].message.find(c.warning), std::string::npos) << warnings[0].message;
    EXPECT_NE(warnings[0].message.find("the viewer refuses to run it"), std::string::npos);
  }
}

TEST(DocpackSource, ColoursBothWays) {
  struct Case {
    const char* text;
    int attr;  // -1: refused
  };
  // A colour without "on" gets a black background, so "white" is 0x0F. Hex takes two digits with
  // or without 0x, which is why "1E2" is refused.
  const Case cases[] = {
      {"yellow on blue", 0x1E},
      {"YELLOW ON BLUE", 0x1E},
      {"white", 0x0F},
      {"light grey on black", 0x07},
      {"light gray", 0x07},
      {"lightgray on red", 0x47},
      {"dark-grey on white", 0xF8},
      {"1E", 0x1E},
      {"0x7f", 0x7F},
      {"black on black", 0x00},
      {"on blue", -1},
      {"purple", -1},
      {"1E2", -1},
      {"yellow on", -1},
      {"", -1},
      {"blue on on", -1},
  };
  for (const Case& c : cases) {
    // No case expects 0xAA, so a parse that reports success without storing a colour is caught,
    // even for black on black, which is 0.
    uint8_t attr = 0xAA;
    EXPECT_EQ(parse_colour(c.text, attr), c.attr >= 0) << c.text;
    if (c.attr >= 0) {
      EXPECT_EQ(attr, c.attr) << c.text;
    }
  }
  // Every name that colour_name gives has to parse back, including the bright backgrounds from
  // 0x80 up. The extracted source writes its colours with these names.
  for (int a = 0; a < 256; ++a) {
    uint8_t back = 0;
    ASSERT_TRUE(parse_colour(colour_name(uint8_t(a)), back)) << colour_name(uint8_t(a));
    EXPECT_EQ(back, a);
  }
  EXPECT_EQ(colour_name(0x1E), "yellow on blue");
}

TEST(DocpackSource, FormatErrorsNameLineAndColumn) {
  struct Case {
    std::string source;
    int line, column;
    const char* message;
  };
  // The position is where the cause stands, not where parsing noticed it: an unclosed picture
  // points at its @picture, an empty section at its own @section, and a bad value at the value, as
  // in "@text-colour purple haze", where column 14 follows the 13 characters before it. A line
  // that opens with the arrow (1B) or with {x00} is refused because these bytes begin picture
  // rows. Column 0 means that the problem belongs to no place in a line.
  const Case cases[] = {
      {"ok\nab c\xE2\x82\xAC\n", 2, 5, "has no form in code page 437"},
      {"a\x07z\n", 1, 2, "control character U+0007"},
      {"I \xE2\x99\xA5 NY\n", 1, 3, "would switch colours"},
      {"note \xE2\x99\xAA\n", 1, 6, "the line end"},
      {"ring \xE2\x97\x8B\n", 1, 6, "a tab"},
      {"ab\xC3(\n", 1, 3, "not valid UTF-8"},
      {"@frobnicate 3\n", 1, 1, "unknown directive @frobnicate"},
      {"@\n", 1, 1, "a directive name must follow"},
      {"x {bold}y\n", 1, 3, "unknown markup {bold}"},
      {"x {1 y\n", 1, 3, "no \"}\" closes"},
      {"plain{/}\n", 1, 6, "no highlight is on"},
      {"\xE2\x86\x90 arrow first\n", 1, 1, "picture row"},
      {"{x00} nul first\n", 1, 1, "picture row"},
      {"a{x0D}b\n", 1, 2, "would end the line"},
      {"x\n@picture\nab\n", 2, 1, "not closed with @end"},
      {"@picture\n@colour R red\nabc\n@map\n R\n@end\n", 3, 1, "mixes normal-coloured cells"},
      {"@picture red\nabc\n@map\n  Q\n@end\n", 4, 3, "key \"Q\" has no @colour"},
      {"@picture\na\n@map\n\n\n@end\n", 5, 1, "more rows than the picture"},
      {"@picture\n@section S\n@end\n", 2, 1, "cannot stand inside a picture"},
      {"@picture\n\tx\n@end\n", 2, 1, "a tab cannot stand here"},
      {"@colour R red\nx\n", 1, 1, "only inside a picture"},
      {"@picture\n@colour @ red\n@end\n", 2, 9, "cannot be a brace or \"@\""},
      {"@picture\n@colour R red\n@colour R blue\n@end\n", 3, 9, "given twice"},
      {"@end\n", 1, 1, "no picture is open"},
      {"@title A\nx\n@title B\n", 3, 1, "given twice (first at line 1)"},
      {"@text-colour purple haze\n", 1, 14, "is not a colour"},
      {"@colour-scheme 19\n", 1, 16, "from 0 to 18"},
      {"@left-margin 81\n", 1, 14, "from 0 to 80"},
      {"@menu-style -1\n", 1, 13, "from 0 to 255"},
      {"@output file\n", 1, 9, "comes only with printing"},
      {"@compress maybe\n", 1, 11, "write on or off"},
      {"@page now\n", 1, 7, "takes nothing"},
      {"@section A\nx\n@menu-count 2\n", 3, 1, "above the number of sections (1)"},
      {"@section A\n@section B\nx\n", 1, 1, "no lines before the next section"},
      {"x\n@section A\n", 2, 1, "no lines before the end"},
      {"@title only settings\n", 1, 0, "the document has no lines (at least 1 is needed)"},
      {"", 1, 0, "the document has no lines"},
  };
  for (const Case& c : cases) {
    const SourceProblem p = parse_bad(c.source);
    EXPECT_EQ(p.file, "doc.dvs");
    EXPECT_EQ(p.line, c.line) << c.source << " -> " << p.message;
    EXPECT_EQ(p.column, c.column) << c.source << " -> " << p.message;
    EXPECT_NE(p.message.find(c.message), std::string::npos) << c.source << " -> " << p.message;
  }
  SourceProblem p;
  p.file = "m.dvs", p.line = 4, p.column = 7, p.message = "bad";
  EXPECT_EQ(format_problem(p), "m.dvs:4:7: bad");
  // Column 0 is left out of the formatted text.
  p.column = 0;
  EXPECT_EQ(format_problem(p), "m.dvs:4: bad");
}

// Each limit: the source at the limit builds, one past it is refused with the limit named.
TEST(DocpackSource, EveryLimitIsKeptAndNamed) {
  struct Limit {
    const char* name;
    std::function<std::string(size_t)> source;  // the source with n of the thing
    size_t at_limit;
    int line;  // where the refusal points, for n = at_limit + 1
    const char* message;
  };
  const std::string x40 = repeat("x", 40);
  // Without a menu count each section takes a menu entry, and the 57th entry would be refused long
  // before the 141st section. Holding the menu at 56 lets the section limit be reached.
  auto sections = [](size_t n, bool menu_count) {
    std::string s = menu_count ? "@menu-count 56\n" : "";
    for (size_t k = 1; k <= n; ++k) s += "@section S" + std::to_string(k) + "\nline\n";
    return s;
  };
  const Limit limits[] = {
      {"title", [](size_t n) { return "@title " + repeat("t", n) + "\nx\n"; }, 30, 1,
       "the title is 31 characters long (at most 30)"},
      {"header lines", [&](size_t n) { return repeat("@header h\n", n) + "x\n"; }, 3, 4,
       "a 4th header line: at most 3"},
      {"header length", [](size_t n) { return "@header " + repeat("h", n) + "\nx\n"; }, 40, 1,
       "a header line is 41 characters long (at most 40)"},
      {"menu entry length", [](size_t n) { return "@section " + repeat("m", n) + "\nx\n"; }, 40, 1,
       "a section's menu entry is 41 characters long (at most 40)"},
      {"menu entries", [&](size_t n) { return sections(n, false); }, 56, 113,
       "a 57th menu entry: the section menu holds at most 56"},
      {"sections", [&](size_t n) { return sections(n, true); }, 140, 2 + 2 * 140,
       "a 141st section: at most 140"},
      {"information lines", [](size_t n) { return repeat("@info i\n", n) + "x\n"; }, 10, 11,
       "an 11th information line: at most 10"},
      {"information length", [](size_t n) { return "@info " + repeat("i", n) + "\nx\n"; }, 58, 1,
       "an information line is 59 characters long (at most 58)"},
      {"decoded line", [](size_t n) { return repeat("y", n) + "\n"; }, 255, 1,
       "the line is 256 characters long when decoded, tabs as 8 (at most 255)"},
      {"decoded line with tabs", [](size_t n) { return repeat("\t", n / 8) + repeat("y", n % 8) + "\n"; },
       255, 1, "the line is 256 characters long"},
      {"lines", [](size_t n) { return repeat("z\n", n); }, 16800, 16801,
       "the document has 16,801 lines, 1 more than the 16,800 it may hold; the 16,801st line of the "
       "document"},
      {"lines with page breaks",
       [](size_t n) { return "@section-breaks on\n@section A\n" + repeat("z\n", n - 1); }, 16800, 16802,
       "the 16,801st line of the document"},
  };
  for (const Limit& l : limits) {
    SCOPED_TRACE(l.name);
    // Both sides are needed: this call catches a limit that is too tight, the next one a limit
    // that is too loose.
    parse_ok(l.source(l.at_limit));
    const SourceProblem p = parse_bad(l.source(l.at_limit + 1));
    EXPECT_EQ(p.line, l.line) << p.message;
    EXPECT_NE(p.message.find(l.message), std::string::npos) << p.message;
  }
}

TEST(DocpackSource, DocTextFullToTheLastByte) {
  // 257 lines of 250 bytes (251 with the line end) leave 5 bytes: a line of 4 fills the area.
  const std::string base = "@compress off\n" + repeat(repeat("w", 250) + "\n", 257);
  const PackedDocument doc = parse_ok(base + "wwww\n");
  // 257 * 251 + 5 = 64,512, so the line end of the last line counts as well.
  EXPECT_EQ(text_bytes_used(doc), doc_text_bytes);
  const SourceProblem p = parse_bad(base + "wwwww\n");
  // The @compress line and the 257 long lines come first, so the line that overflows is the 259th.
  EXPECT_EQ(p.line, 259);
  EXPECT_EQ(p.message,
            "the document text needs 64,513 bytes, 1 more than the 64,512 that DocText holds; the text "
            "reached the limit at this line");
  // Compression is what counts: the same text compressed fits easily.
  parse_ok(repeat(repeat(" the", 60) + "\n", 300));
}

TEST(DocpackSource, EveryProblemIsReportedInOneRun) {
  PackedDocument doc;
  std::vector<SourceProblem> problems;
  // The numbers at the side of the first lines count from this string. The call puts an @compress
  // line in front, so each reported line is one higher.
  const std::string source = "@title " + repeat("t", 31) +
                             "\n"  // 1: too long
                             "fine\n"
                             "a { brace\n"                 // 3: unclosed markup
                             "@nonsense\n"                 // 4: unknown directive
                             "caf\xC3\xA9 \xE2\x82\xAC\n"  // 5: the euro sign has no form
                             "@section Empty\n"            // 6: a section without lines
                             "@section Last\n" +
                             repeat(repeat("w", 250) + "\n", 300);  // DocText overflows at line 266
  ASSERT_FALSE(parse_source("@compress off\n" + source, "doc.dvs", doc, problems));
  std::vector<std::pair<int, int>> where;
  for (const SourceProblem& p : problems) where.push_back({p.line, p.column});
  // Columns count characters, not bytes: the euro sign follows an accented letter of two bytes and
  // is still at 6. The overflow at 266 shows that refused lines add no bytes: "fine" takes 5 with
  // its line end, and the 257 long lines from 9 to 265 take 64,507, which fills the area exactly,
  // so the next line is the first too many.
  const std::vector<std::pair<int, int>> expected = {{2, 8}, {4, 3}, {5, 1}, {6, 6}, {7, 1}, {266, 1}};
  EXPECT_EQ(where, expected);
  EXPECT_NE(problems.back().message.find("more than the 64,512"), std::string::npos)
      << problems.back().message;
  // A flood of problems stops at a sensible number.
  ASSERT_FALSE(parse_source(repeat("{bad}\n", 500), "doc.dvs", doc, problems));
  // There is one problem on each of the 500 lines, so the size can match only if reporting stops
  // at the cap.
  EXPECT_EQ(problems.size(), max_source_problems);
}

}  // namespace
