// F and R: the questions, the scan over the range, where the found line lands, which cells are
// marked, the failure messages, and the search's own decoder against DecodeLine.
#include <random>
#include <string>
#include <vector>

#include "search/scan.h"
#include "search_fixture.h"

namespace {

TestDoc doc_with(int n, const std::vector<std::pair<int, std::string>>& lines) {
  TestDoc d = numbered_doc(n);
  for (const auto& [line, text] : lines) d.lines[size_t(line - 1)] = text;
  return d;
}

// ---- Placement -----------------------------------------------------------------------------

TEST_F(SearchTest, FoundLineIsPlacedOnItsRowOrTheEleventhTextRow) {
  struct Case {
    int line, top, match_row;
  };
  const Case cases[] = {
      {1, 0, 2}, {5, 0, 6}, {10, 0, 11}, {11, 0, 12}, {12, 1, 12}, {40, 29, 12}, {100, 89, 12},
  };
  for (const Case& c : cases) {
    start(doc_with(100, {{c.line, "here is the needle"}}));
    ASSERT_TRUE(find("needle\r\r")) << c.line;
    EXPECT_EQ(viewer.TopLine, c.top) << c.line;
    EXPECT_EQ(viewer.CurrentLine, c.top + 1) << c.line;
    EXPECT_EQ(search.MatchRow, c.match_row) << c.line;
    EXPECT_EQ(search.LastMatch, c.line + 1) << c.line;
    EXPECT_EQ(row_text(c.match_row, 1, 18), "here is the needle") << c.line;
    EXPECT_EQ(marked(c.match_row), span(13, 18)) << c.line << "\n" << dump_screen(25);
    EXPECT_TRUE(search.EnterRepeats);
    // The status rows are back after the search.
    EXPECT_EQ(row_text(25, 1, 4), " L: ");
  }
}

TEST_F(SearchTest, FindStartsAtTheScopeNotAtThePageOnScreen) {
  start(doc_with(100, {{10, "needle one"}, {60, "needle two"}}));
  viewer.TopLine = 49;
  viewer.CurrentLine = 50;
  ASSERT_TRUE(find("needle\rG"));
  EXPECT_EQ(search.LastMatch, 11);
  EXPECT_EQ(viewer.RangeFirst, 1);
  EXPECT_EQ(viewer.RangeLast, 100);
}

TEST_F(SearchTest, LocalScopeSearchesTheSectionOfTheCurrentLine) {
  TestDoc d = sectioned_doc(90, 3);  // sections at 1, 31, 61
  d.lines[4] = "needle in section one";
  d.lines[44] = "needle in section two";
  start(d);
  viewer.TopLine = 39;
  viewer.CurrentLine = 40;
  ASSERT_TRUE(find("needle\rl"));
  EXPECT_FALSE(search.SearchGlobal);
  EXPECT_EQ(viewer.RangeFirst, 31);
  EXPECT_EQ(viewer.RangeLast, 60);
  EXPECT_EQ(search.LastMatch, 46);
  // The next F proposes the scope last chosen; Enter keeps it.
  search.SearchGlobal = false;
  viewer.TopLine = 0;
  viewer.CurrentLine = 1;
  machine.on_starved = [] {
    EXPECT_EQ(row_text(25, 1, 31), " <G>lobal or <L>ocal search? L ");
    EXPECT_EQ(cursor_x(), 30);
    throw KeysExhausted{};
  };
  EXPECT_FALSE(find("\r"));
}

// ---- Matching ------------------------------------------------------------------------------

TEST_F(SearchTest, ComparisonFoldsOnlyTheLettersAToZ) {
  struct Case {
    std::string line, key;
    bool found;
  };
  const Case cases[] = {
      {"xx ABC yy", "abc", true},
      {"xx aBc yy", "ABC", true},
      {"xx abc yy", "aBC", true},
      {"\x01"
       "caf\x82",
       "CAF\x82", true},  // code 128 up (a literal line) matches itself
      {"\x01"
       "caf\x90",
       "CAF\x82", false},             // and only itself: no folding of accented letters
      {"a{b}", "A[B]", false},        // no folding outside a..z
      {"hello wor", "world", false},  // the rest of the word is on the next line
      {"ld", "world", false},
      {"", "x", false},
      {"anything", "", false},  // an empty text finds nothing
  };
  for (const Case& c : cases) {
    start(doc_with(20, {{7, c.line}, {8, "ld"}}));
    search.SearchText = c.key;
    search.SearchKey = UpperCase(c.key);
    viewer.RangeFirst = 1;
    viewer.RangeLast = 20;
    search.LastMatch = 1;
    ASSERT_TRUE(repeat_find());
    EXPECT_EQ(search.LastMatch, c.found ? 8 : 1) << c.line << " / " << c.key;
  }
}

TEST_F(SearchTest, SecondMatchOnTheSameLineIsNeverFound) {
  start(doc_with(30, {{7, "cat and cat"}}));
  ASSERT_TRUE(find("cat\r\r"));
  EXPECT_EQ(marked(8), span(1, 3));
  ASSERT_TRUE(repeat_find());
  EXPECT_EQ(search.LastMatch, 8);
  EXPECT_EQ(failure_shown.find("- Repeat (global) search unsuccessful -"), 20u);
}

TEST_F(SearchTest, RepeatContinuesAfterTheLastMatchAndDoesNotWrap) {
  start(doc_with(100, {{3, "word"}, {50, "a word"}, {100, "word"}}));
  ASSERT_TRUE(find("WORD\r\r"));
  EXPECT_EQ(search.LastMatch, 4);
  ASSERT_TRUE(repeat_find());
  EXPECT_EQ(search.LastMatch, 51);
  EXPECT_EQ(marked(12), span(3, 6));
  ASSERT_TRUE(repeat_find());
  EXPECT_EQ(search.LastMatch, 101);
  EXPECT_EQ(viewer.TopLine, 89);
  // The match was on the range's last line: the next repeat fails at once.
  const uint64_t before = machine.clock_ms;
  ASSERT_TRUE(repeat_find());
  EXPECT_EQ(search.LastMatch, 101);
  EXPECT_EQ(viewer.TopLine, 89);
  EXPECT_EQ(machine.clock_ms - before, 1500u);
}

TEST_F(SearchTest, RepeatAfterAnOutputRangeSearchesOnToItsEndAndNamesTheFindScope) {
  TestDoc d = sectioned_doc(90, 3);
  d.lines[4] = "needle";   // line 5, section 1
  d.lines[19] = "needle";  // line 20, section 1
  d.lines[69] = "needle";  // line 70, section 3
  start(d);
  ASSERT_TRUE(find("needle\rL"));
  EXPECT_EQ(search.LastMatch, 6);
  // An output command chose the whole document.
  viewer.RangeFirst = 1;
  viewer.RangeLast = 90;
  ASSERT_TRUE(repeat_find());
  EXPECT_EQ(search.LastMatch, 21);
  ASSERT_TRUE(repeat_find());
  EXPECT_EQ(search.LastMatch, 71);  // beyond the local section of the last Find
  // Then the screen only: lines 60..82 now; nothing after line 70 there.
  viewer.RangeFirst = 60;
  viewer.RangeLast = 82;
  ASSERT_TRUE(repeat_find());
  EXPECT_EQ(search.LastMatch, 71);
  EXPECT_NE(failure_shown.find("- Repeat (local) search unsuccessful -"), std::string::npos);
}

TEST_F(SearchTest, RepeatBeforeTheRangeSearchesFromTheLastMatch) {
  start(doc_with(100, {{30, "needle"}, {90, "needle"}}));
  // Nothing found yet (LastMatch 0) and a range that starts later: line 0 is no line, the lines
  // before the range are searched as well.
  search.SearchText = "needle";
  search.SearchKey = "NEEDLE";
  viewer.RangeFirst = 60;
  viewer.RangeLast = 100;
  ASSERT_TRUE(repeat_find());
  EXPECT_EQ(search.LastMatch, 31);
}

// ---- Questions and Esc ---------------------------------------------------------------------

TEST_F(SearchTest, EscAtTheTextQuestionChangesOnlyEnterRepeats) {
  search.SearchText = "old";
  search.SearchKey = "OLD";
  search.EnterRepeats = true;
  viewer.RangeFirst = 5;
  viewer.RangeLast = 9;
  ASSERT_TRUE(find("new\x1b"));
  EXPECT_EQ(search.SearchText, "old");
  EXPECT_EQ(search.SearchKey, "OLD");
  EXPECT_FALSE(search.EnterRepeats);
  EXPECT_EQ(viewer.RangeFirst, 5);
  EXPECT_EQ(viewer.RangeLast, 9);
  EXPECT_EQ(prompts.LastExitKey, 27);
}

TEST_F(SearchTest, EscAtTheScopeQuestionKeepsTextAndRangeThenEnterRepeatsIt) {
  TestDoc d = sectioned_doc(90, 3);
  d.lines[35] = "needle";
  start(d);
  viewer.TopLine = 39;
  viewer.CurrentLine = 40;
  search.SearchGlobal = false;
  ASSERT_TRUE(find("needle\r\x1b"));
  EXPECT_EQ(search.SearchText, "needle");
  EXPECT_EQ(search.SearchKey, "NEEDLE");
  EXPECT_TRUE(search.EnterRepeats);
  EXPECT_EQ(prompts.LastExitKey, 27);
  EXPECT_EQ(viewer.RangeFirst, 31);
  EXPECT_EQ(viewer.RangeLast, 60);
  EXPECT_EQ(viewer.TopLine, 39);  // nothing searched yet
  EXPECT_EQ(search.LastMatch, 0);
  // The key loop turns the next Enter into a repeat: from LastMatch, in the range just set.
  ASSERT_TRUE(repeat_find());
  EXPECT_EQ(search.LastMatch, 37);
}

TEST_F(SearchTest, EscWhileSearchingStopsWithoutMessageOtherKeysAreDropped) {
  start(doc_with(400, {{390, "needle"}}));
  ASSERT_TRUE(find("needle\r\rq\x1b"));
  EXPECT_EQ(viewer.TopLine, 0);
  EXPECT_EQ(search.LastMatch, 0);
  EXPECT_EQ(row_text(25, 1, 4), " L: ");
  EXPECT_EQ(machine.clock_ms, 0u);  // no failure pause
  EXPECT_FALSE(KeyWaiting());
  // An extended key with the Esc code is not Esc.
  start(doc_with(400, {{390, "needle"}}));
  keys("needle\r\r");
  push_key(0, 27);
  ASSERT_TRUE(find(""));
  EXPECT_EQ(search.LastMatch, 391);
}

TEST_F(SearchTest, ProgressIsShownAndKeysPolledOnlyAtMultiplesOf80) {
  struct Case {
    int last_match, range_first, range_last;
    std::vector<std::string> shown_at_polls;  // the progress field each time the keyboard is polled
  };
  const Case cases[] = {
      {1, 1, 400, {"    ", " 20%", " 40%", " 60%", " 80%"}},
      {80, 1, 400, {"    ", " 40%", " 60%", " 80%"}},           // a repeat's first line is not polled
      {0, 1, 100, {"    "}},                                    // line 0 neither
      {1, 200, 400, {"    ", "  0%", "  0%", " 20%", " 60%"}},  // before the range: 0%
  };
  for (const Case& c : cases) {
    start(numbered_doc(400));
    search.SearchText = "absent";
    search.SearchKey = "ABSENT";
    search.LastMatch = uint16_t(c.last_match);
    viewer.RangeFirst = uint16_t(c.range_first);
    viewer.RangeLast = uint16_t(c.range_last);
    std::vector<std::string> seen;
    machine.on_poll = [&] { seen.push_back(row_text(25, 13, 16)); };
    ASSERT_TRUE(repeat_find());
    machine.on_poll = nullptr;
    EXPECT_EQ(seen, c.shown_at_polls) << c.last_match << " " << c.range_first;
  }
}

TEST_F(SearchTest, BannerShowsWhileSearching) {
  start(numbered_doc(200));
  search.SearchText = "absent";
  search.SearchKey = "ABSENT";
  search.LastMatch = 1;
  viewer.RangeFirst = 1;
  viewer.RangeLast = 200;
  std::string row;
  uint8_t attr = 0;
  machine.on_poll = [&] {
    if (row.empty()) {
      row = row_text(25, 1, 18);
      attr = cell_attr(1, 25);
    }
  };
  ASSERT_TRUE(repeat_find());
  EXPECT_EQ(row, " Searching (    ) ");
  EXPECT_EQ(attr, viewer.PromptAttr);
}

// ---- Failure -------------------------------------------------------------------------------

TEST_F(SearchTest, FailureMessagesNameRepeatAndScope) {
  struct Case {
    bool repeat, global;
    std::string message;
  };
  const Case cases[] = {
      {false, true, "- Global search unsuccessful -"},
      {false, false, "- Local search unsuccessful -"},
      {true, true, "- Repeat (global) search unsuccessful -"},
      {true, false, "- Repeat (local) search unsuccessful -"},
  };
  for (const Case& c : cases) {
    start(numbered_doc(100));
    viewer.TopLine = 20;
    viewer.CurrentLine = 21;
    DrawPage();
    const std::string page_before = row_text(5);
    search.LastMatch = 7;
    search.SearchGlobal = c.global;
    std::string shown;
    uint8_t fore_back = 0, blank_attr = 0;
    const int x = 1 + (80 - int(c.message.size())) / 2;
    machine.on_pause = [&](uint32_t ms) {
      EXPECT_EQ(ms, 1500u);
      shown = row_text(25);
      fore_back = cell_attr(x, 25);
      blank_attr = cell_attr(1, 25);
    };
    if (c.repeat) {
      search.SearchText = "absent";
      search.SearchKey = "ABSENT";
      viewer.RangeFirst = 1;
      viewer.RangeLast = 100;
      ASSERT_TRUE(repeat_find());
    } else {
      ASSERT_TRUE(find(std::string("absent\r") + (c.global ? "G" : "L")));
    }
    EXPECT_EQ(shown, std::string(size_t(x - 1), ' ') + c.message +
                         std::string(size_t(80 - (x - 1) - int(c.message.size())), ' '));
    EXPECT_EQ(fore_back, 0x0E);
    EXPECT_EQ(blank_attr, viewer.NormalAttr);
    EXPECT_EQ(viewer.TopLine, 20);
    EXPECT_EQ(row_text(5), page_before);
    EXPECT_EQ(search.LastMatch, 7);
    EXPECT_EQ(machine.clock_ms, 1500u);
    EXPECT_EQ(row_text(25, 1, 4), " L: ");  // status rows afterwards
    EXPECT_FALSE(line_kind.LineIsRun);
  }
}

// ---- Marking -------------------------------------------------------------------------------

TEST_F(SearchTest, MarkingCoversExactlyTheMatchedCellsOnScreen) {
  std::string long_line(78, 'x');
  long_line += "abcdef";
  std::string run_line("\x00", 1);
  run_line += std::string("=\x0A", 2);  // ten "="
  run_line += std::string("X\x03", 2);  // three "X"
  run_line += std::string("-\x05", 2);
  std::string attr_run("\x1b", 1);
  attr_run += std::string("\x4f*\x50", 3);  // 80 "*" in 4Fh
  attr_run += std::string("\x4fQ\x05", 3);  // five "Q" beyond the edge
  struct Case {
    const char* what;
    std::string line;
    std::string typed;
    int margin = 0, offset = 0;
    std::vector<int> cols;
  };
  const Case cases[] = {
      {"plain", "The quick brown fox", "quick", 0, 0, span(5, 9)},
      {"margin", "The quick brown fox", "quick", 3, 0, span(8, 12)},
      {"hidden -C-", "-C-Hidden word here", "word", 0, 0, span(8, 11)},
      {"tag", "[X:prog]Run me", "run", 0, 0, span(1, 3)},
      {"match starts in -C-", "-C-abc", "-c-a", 0, 0, span(1, 1)},
      {"match inside a tag", "[X:prog]Run me", "prog]r", 2, 0, span(3, 3)},
      {"colour switches",
       "\x06"
       "Bold\x05 text",
       "text", 0, 0, span(6, 9)},
      {"tildes take no column", "~~x word", "word", 0, 0, span(3, 6)},
      {"tab", "\tword", "word", 1, 0, span(10, 13)},
      {"letter group",
       "\x86"
       "cat",
       "and c", 0, 0, span(2, 6)},  // " and " + "cat"
      {"scrolled", "0123456789abcdefghij", "cdef", 0, 8, span(5, 8)},
      {"scrolled: under the left marker", "0123456789abcdefghij", "89ab", 0, 8, span(2, 4)},
      {"scrolled with margin", "0123456789abcdefghij", "3456", 3, 8, span(2, 2)},
      {"scrolled off entirely", "0123456789", "345", 0, 20, {}},
      {"run line ignores the margin", run_line, "=XX", 3, 0, span(10, 12)},
      {"run line scrolled", run_line, "=XX", 0, 5, span(5, 7)},
      {"attribute runs cut at the edge", attr_run, "*QQ", 0, 0, span(80, 80)},
      {"right edge and its marker", long_line, "abcd", 0, 0, span(79, 79)},
      {"last character fits, no marker", std::string(79, 'x') + "ab", "xab", 0, 0, span(79, 80)},
  };
  for (const Case& c : cases) {
    TestDoc d = numbered_doc(30);
    d.lines[2] = c.line;
    d.left_margin = uint8_t(c.margin);
    start(d);
    viewer.HorizOffset = uint8_t(c.offset);
    DrawPage();
    ASSERT_TRUE(find(c.typed + "\r\r")) << c.what;
    ASSERT_EQ(search.LastMatch, 4) << c.what;
    EXPECT_EQ(marked(4), c.cols) << c.what << "\n" << dump_screen(6);
    // Nothing else on the page or the row above and below is marked.
    EXPECT_TRUE(marked(3).empty()) << c.what;
    EXPECT_TRUE(marked(5).empty()) << c.what;
  }
}

TEST_F(SearchTest, MarkedCellsKeepTheirCharacters) {
  start(doc_with(30, {{3,
                       "\x06"
                       "Bold\x05 and plain"}}));
  DrawPage();
  const std::string before = row_text(4);
  ASSERT_TRUE(find("d and p\r\r"));
  EXPECT_EQ(row_text(4), before);
  EXPECT_EQ(marked(4), span(4, 10));
}

TEST_F(SearchTest, WalkAgreesWithTheColumnFormulaOnOrdinaryLines) {
  // The plain formula: LeftMargin + m + i - 1 - hidden.
  struct Case {
    std::string line, key;
    int margin;
  };
  const Case cases[] = {
      {"alpha beta gamma", "beta", 0}, {"alpha beta gamma", "gamma", 5},
      {"-C-alpha beta", "beta", 2},    {"[X:run me]alpha beta", "beta", 4},
      {"\tone\ttwo", "two", 0},        {"\x85x\x86", "x", 1},  // " you " x " and "
  };
  for (const Case& c : cases) {
    TestDoc d = numbered_doc(5);
    d.lines[0] = c.line;
    d.left_margin = uint8_t(c.margin);
    start(d);
    const std::string plain = DecodeLine(1, false);
    const int m = int(UpperCase(plain).find(UpperCase(c.key))) + 1;
    const int hidden = (plain.compare(0, 3, "-C-") == 0 ? 3 : 0) + TagLength(plain);
    std::vector<int> cols(c.key.size());
    match_columns(1, m, int(c.key.size()), cols.data());
    for (size_t i = 1; i <= c.key.size(); ++i)
      EXPECT_EQ(cols[i - 1], c.margin + m + int(i) - 1 - hidden) << c.line << " " << i;
  }
}

TEST_F(SearchTest, MatchOnALiteralLineBeforeARunMarkerMarksNothing) {
  TestDoc d = numbered_doc(10);
  d.lines[2] = std::string(
      "\x01\x00"
      "a\x02"
      "b\x03",
      6);  // drawn as runs, decoded as literal text
  start(d);
  search.SearchText = "A";
  search.SearchKey = "A";
  search.LastMatch = 1;
  viewer.RangeFirst = 1;
  viewer.RangeLast = 10;
  ASSERT_TRUE(repeat_find());
  EXPECT_EQ(search.LastMatch, 4);
  EXPECT_TRUE(marked(4).empty());
}

// ---- Pieces --------------------------------------------------------------------------------

TEST(TagLength, CountsTheTagUpToItsBracket) {
  struct Case {
    std::string line;
    int length;
  };
  const Case cases[] = {
      {"", 0},
      {"plain", 0},
      {"[x:abc]", 0},  // only a capital X makes a tag
      {"[X:abc] text", 7},
      {"[X:]]", 4},  // the search for "]" starts at the fourth character
      {"[X]ab]", 6},
      {"[X]", 4},  // no "]" from the fourth on: length + 1, at least 4
      {"[X", 4},
      {"[X:abc", 7},
      {"[X" + std::string(253, 'a'), 255},  // would be 256
  };
  for (const Case& c : cases) EXPECT_EQ(TagLength(c.line), c.length) << c.line;
}

TEST_F(SearchTest, OwnDecoderGivesDecodeLineUpperCased) {
  std::string over_long;
  for (int i = 0; i < 60; ++i) over_long += "\x7f";  // " will " 60 times: 360 characters
  const std::vector<std::string> lines = {
      "",
      "Plain text, Mixed Case",
      "\ttab\tand\x06 switches\x05\x10\x11\x03\x04",
      "~tilde~ and \x0c form feed",
      "codes\x84\x7f\xfe\xd5",
      std::string("\x01literal \xc8\xe9\x7f", 12),
      std::string("\x00"
                  "a\x05"
                  "b\x00\x00"
                  "3"
                  "\x07\x02",
                  9),  // escapes, a control char
      std::string("\x1b\x4f"
                  "c\x04",
                  4),
      std::string("\x01\x1b"
                  "xy",
                  4),
      over_long,
      "-C-marker",
      "[X:prog arg]tag",
  };
  for (const uint8_t compressed : {uint8_t(1), uint8_t(0)}) {
    TestDoc d;
    d.lines = lines;
    d.compressed = compressed;
    start(d);
    prepare_search("");
    for (int n = 1; n <= int(lines.size()); ++n) {
      const std::string expected = UpperCase(DecodeLine(n, false));
      const int len = decode_line_upper(n);
      EXPECT_EQ(std::string(search.line_upper.data(), size_t(len)), expected)
          << "line " << n << " compressed " << int(compressed);
    }
    EXPECT_EQ(decode_line_upper(0), 0);
    EXPECT_EQ(decode_line_upper(int(lines.size()) + 1), 0);
  }
}

}  // namespace

namespace {

// ---- The scan against a plain line-by-line search ------------------------------------------

// The first line of from .. last whose plain text holds key, as the search is defined: each
// line decoded and upper-cased on its own.
int first_holding(const std::string& key, int from, int last) {
  for (int n = from; n <= last; ++n)
    if (!key.empty() && UpperCase(DecodeLine(n, false)).find(key) != std::string::npos) return n;
  return last + 1;
}

std::string random_line(std::mt19937& rng) {
  // Pieces that decode to the letters the keys are made of, in every way a line can hold them.
  const std::vector<std::string> pieces = {"a",
                                           "b",
                                           "A",
                                           "B",
                                           " ",
                                           "t",
                                           "h",
                                           "e",
                                           "\x84" /* " the " */,
                                           "\xd5" /* "s " */,
                                           "\xdd" /* "an" */,
                                           "\t",
                                           "\x06",
                                           "\x05",
                                           "~",
                                           "\x0c",
                                           "ab",
                                           "the",
                                           "\x7f" /* " will " */};
  const int kind = int(rng() % 10);
  std::string line;
  if (kind == 0) {  // a run line
    line = std::string(1, '\0');
    for (int g = int(rng() % 4); g >= 0; --g) {
      line += "aAb \x07\x01"[rng() % 6];  // characters below 32 show (and decode) as spaces
      if (rng() % 4 == 0)
        line += std::string(
            "\0\0"
            "1",
            3);  // an escaped count: 9
      else
        line += char(1 + rng() % 5);
    }
    return line;
  }
  if (kind == 1) {  // a run line with attributes
    line = "\x1b";
    for (int g = int(rng() % 3); g >= 0; --g) {
      line += '\x4f';
      line += "aBt\x07"[rng() % 4];
      line += char(1 + rng() % 4);
    }
    return line;
  }
  if (kind == 2) line = "\x01";                   // literal: the codes stand for themselves
  const int n = kind == 3 ? 60 : int(rng() % 8);  // kind 3: past 255 characters
  for (int i = 0; i < n; ++i) line += pieces[rng() % pieces.size()];
  return line;
}

TEST_F(SearchTest, ScanFindsTheSameLinesAsALineByLineSearch) {
  std::mt19937 rng(2024);
  const std::vector<std::string> keys = {"A",    "AB",    "BA",    "THE",  "E T",  "HE ",  "S A", "  ",
                                         "ANA",  "WILL",  "~",     "\x0c", "AAAA", "ABAB", "TH",  "EWI",
                                         "\x84", "A\x7f", " \x01", " A",   "EH",   "HE"};
  for (int round = 0; round < 100; ++round) {
    TestDoc d;
    const int lines = 5 + int(rng() % 60);
    for (int i = 0; i < lines; ++i) d.lines.push_back(random_line(rng));
    d.compressed = round % 5 == 4 ? 0 : 1;
    start(d);
    for (const std::string& key : keys) {
      const int from = 1 + int(rng() % uint32_t(lines));
      const int last = from + int(rng() % uint32_t(lines - from + 1));
      const int expected = first_holding(key, from, last);
      prepare_search(key);
      ASSERT_LE(next_line_that_may_hold_key(from, last), expected) << "round " << round << " key " << key;
      search.SearchText = key;
      search.SearchKey = key;
      search.LastMatch = uint16_t(from);
      viewer.RangeFirst = 1;
      viewer.RangeLast = uint16_t(last);
      ASSERT_TRUE(repeat_find());
      EXPECT_EQ(search.LastMatch, expected <= last ? expected + 1 : from)
          << "round " << round << " key '" << key << "' from " << from << " to " << last;
    }
  }
}

TEST_F(SearchTest, ScanHoldsWhereLinesDoNotLieBackToBack) {
  // The building step lays lines back to back; the scan does not rely on it. Here junk lies
  // between lines, and one line has lost its carriage return, so that it runs on into the next.
  std::mt19937 rng(77);
  for (int round = 0; round < 30; ++round) {
    TestDoc d;
    const int lines = 10 + int(rng() % 30);
    for (int i = 0; i < lines; ++i) d.lines.push_back(random_line(rng));
    std::vector<uint8_t> text, info;
    build_test_areas(d, text, info);
    std::vector<uint8_t> spaced(text.size(), ' ');
    size_t pos = 0;
    for (int l = 1; l <= lines; ++l) {
      if (l % 3 == 0) {  // a gap holding text of its own, ended by a carriage return
        for (char c : std::string("the ab\r")) spaced[pos++] = uint8_t(c);
      }
      info[line_start_at(l)] = uint8_t(pos);
      info[line_start_at(l) + 1] = uint8_t(pos >> 8);
      for (char c : d.lines[size_t(l - 1)]) spaced[pos++] = uint8_t(c);
      spaced[pos++] = (l == lines / 2) ? 'a' : 0x0D;  // one line without its carriage return
    }
    load_document_from(spaced.data(), spaced.size(), info.data(), info.size());
    for (const std::string& key :
         {std::string("AB"), std::string("THE"), std::string("A"), std::string("BA")}) {
      const int from = 1 + int(rng() % uint32_t(lines));
      const int expected = first_holding(key, from, lines);
      prepare_search(key);
      EXPECT_LE(next_line_that_may_hold_key(from, lines), expected) << "round " << round << " key " << key;
    }
  }
}

}  // namespace
