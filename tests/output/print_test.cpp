// P: the printer stream byte for byte in both printer languages (page length codes, headers,
// page ends, the fill of the last page, page breaks on "~" and form feeds, emphasis codes,
// line-drawing stand-ins), the questions and their refusals, pauses, Esc and a printer that
// is not ready.
#include "output_fixture.h"

namespace {

const std::string crlf = "\r\n";
const std::string ff = "\x0c";

// The full stop falls in column 74: page 5 gets 72 spaces, page 10 gets 71. The first line end
// closes the header line and five blank lines follow, so a header uses 6 lines of the page.
std::string header(int page) {
  const std::string digits = std::to_string(page);
  return std::string(73 - digits.size(), ' ') + digits + "." + times(6, crlf);
}
// The laser code spells the length in decimal digits, while the dot-matrix code carries it as one
// raw byte, the character 66 for 66 lines. The literal is split because C is a hex digit and would
// be read as part of the \x1b escape.
std::string length_code(bool laser, int n) {
  return laser ? "\x1b&l" + std::to_string(n) + "P"
               : std::string(
                     "\x1b"
                     "C") +
                     char(uint8_t(n));
}
// Ends a page that has filled up: six blank lines complete the laser's count (6 + 54 + 6 = 66).
// Breaks asked for by the document send a form feed to both printers.
std::string page_end(bool laser) { return laser ? times(6, crlf) : ff; }
std::string lines_of(int first, int last) {
  std::string s;
  for (int n = first; n <= last; ++n) s += "Line " + std::to_string(n) + crlf;
  return s;
}
// Printer, whole document, page length as proposed, no pause, no stand-ins.
std::string plain_print(bool laser) { return std::string(laser ? "H" : "E") + "W\r\r\r"; }

// The last page is filled to its full length on both printers, 66 - 6 - 10 = 50 line ends, with no
// form feed after them.
TEST_F(OutputTest, TenLinesMakeOnePageOf66Lines) {
  for (const bool laser : {true, false}) {
    start(numbered_doc(10));
    ASSERT_TRUE(print(plain_print(laser)));
    const std::string expected = length_code(laser, 66) + header(1) + lines_of(1, 10) + times(50, crlf);
    EXPECT_EQ(printed(), expected) << (laser ? "laser" : "dot matrix");
    EXPECT_EQ(output.LaserPrinter, laser);
    EXPECT_EQ(row_text(25, 1, 4), " L: ");
  }
}

TEST_F(OutputTest, AFullPageHolds54LinesThenThePageEnds) {
  for (const bool laser : {true, false}) {
    start(numbered_doc(60));
    ASSERT_TRUE(print(plain_print(laser)));
    const std::string expected = length_code(laser, 66) + header(1) + lines_of(1, 54) + page_end(laser) +
                                 header(2) + lines_of(55, 60) + times(54, crlf);
    EXPECT_EQ(printed(), expected) << (laser ? "laser" : "dot matrix");
  }
}

TEST_F(OutputTest, PageHeadersNumberThePages) {
  start(numbered_doc(54 * 4 + 1));
  ASSERT_TRUE(print(plain_print(false)));
  const std::string out = printed();
  // The first 3 bytes are the dot-matrix length code; then come 72 spaces, "1." and the carriage
  // return, 75 bytes.
  EXPECT_EQ(out.substr(3, 75), std::string(72, ' ') + "1." + "\r");
  const size_t fifth = out.find(std::string(72, ' ') + "5.\r\n");
  ASSERT_NE(fifth, std::string::npos);
  EXPECT_EQ(out[fifth - 1], '\x0c');
  EXPECT_EQ(out.find(std::string(72, ' ') + "6."), std::string::npos);
}

TEST_F(OutputTest, TildesAndFormFeedsBreakPages) {
  TestDoc d;
  d.lines = {
      "~",       // 1: at the top of the page: no break
      "Title",   // 2
      "~",       // 3: just before the first section: no break
      "A",       // 4: section 1
      "~",       // 5: a break
      "B",       // 6: section 2
      "x\x0cy",  // 7: a form feed inside a line breaks it there
      "p~q",     // 8: so does a tilde
  };
  d.section_starts = {4, 6};
  for (const bool laser : {true, false}) {
    start(d);
    ASSERT_TRUE(print(plain_print(laser)));
    // A tilde that does not break still leaves its line, here an empty one. One that breaks sends
    // the form feed first and the rest of its line opens the new page, so page 2 starts with an
    // empty line and page 4 with "q".
    const std::string expected = length_code(laser, 66) + header(1) + crlf + "Title" + crlf + crlf + "A" +
                                 crlf + ff + header(2) + crlf + "B" + crlf + "x" + ff + header(3) + "y" +
                                 crlf + "p" + ff + header(4) + "q" + crlf + times(66 - 6 - 1, crlf);
    EXPECT_EQ(printed(), expected) << (laser ? "laser" : "dot matrix");
  }
}

TEST_F(OutputTest, FormFeedBreaksEvenAtThePageTopTildeDoesNot) {
  TestDoc d;
  d.lines = {"\x0c", "~", "z"};  // without sections a tilde breaks wherever a page has begun
  start(d);
  ASSERT_TRUE(print(plain_print(true)));
  const std::string expected = length_code(true, 66) + header(1) + ff + header(2) + crlf + ff + header(3) +
                               crlf + "z" + crlf + times(66 - 6 - 2, crlf);
  EXPECT_EQ(printed(), expected);
}

TEST_F(OutputTest, LineDrawingStandIns) {
  TestDoc d;
  d.compressed = 0;  // bytes from 127 up stand for themselves
  d.lines = {
      "\xda\xc4\xc4\xbf",  // a single-line box
      "\xb3  \xb3",
      "\xc0\xc4\xc4\xd9",
      "\xc9\xcd\xbb\xba\xc8\xbc\xc5\xce\xcc\xb9\xc3\xb4",  // double lines, crossings, side junctions
      "\xd5\xcd\xb8\xc6\xd1\xc2\xc1\xcb\xca\xb5\xbd\xd8",  // mixed junctions and T-pieces stay
  };
  struct Case {
    bool alt;
    std::string keys;
    std::vector<std::string> out;
  };
  const Case cases[] = {
      {true,
       "EW\r\rY",
       {"+--+", "|  |", "+--+", "+-+|++++++++", "\xd5-\xb8\xc6\xd1\xc2\xc1\xcb\xca\xb5\xbd\xd8"}},
      {false, "EW\r\rN", {d.lines[0], d.lines[1], d.lines[2], d.lines[3], d.lines[4]}},
  };
  for (const Case& c : cases) {
    start(d);
    // Set to the opposite of the answer, so that the check after printing passes only if the
    // answer changed it.
    output.AltLineChars = !c.alt;
    ASSERT_TRUE(print(c.keys));
    EXPECT_EQ(output.AltLineChars, c.alt);
    std::string body;
    for (const std::string& line : c.out) body += line + crlf;
    EXPECT_EQ(printed(), length_code(false, 66) + header(1) + body + times(55, crlf)) << c.alt;
  }
}

TEST_F(OutputTest, EmphasisBecomesThePrintersCodes) {
  TestDoc d;
  d.lines = {
      "\x06"
      "B\x05 \x10"
      "I\x11 \x03U\x04"};
  start(d);
  ASSERT_TRUE(print(plain_print(true)));
  EXPECT_EQ(printed(), length_code(true, 66) + header(1) +
                           "\x1b(s5BB\x1b(s0B \x1b(s1SI\x1b(s0S \x1b&dDU\x1b&d@" + crlf + times(59, crlf));
  start(d);
  ASSERT_TRUE(print(plain_print(false)));
  // Underline is switched by a raw byte 1 or 0, made with bytes() because a zero in a plain
  // literal would end the string. The other literals are split where E, F, 4 or 5 would extend the
  // hex escape.
  EXPECT_EQ(printed(), length_code(false, 66) + header(1) +
                           "\x1b"
                           "EB\x1b"
                           "F \x1b"
                           "4I\x1b"
                           "5 \x1b-" +
                           bytes({1}) + "U\x1b-" + bytes({0}) + crlf + times(59, crlf));
}

TEST_F(OutputTest, MarkedLinesAreMissingAndTheMarginLeads) {
  TestDoc d;
  d.left_margin = 3;
  d.lines = {"a", "-C-gone", "", "b"};
  start(d);
  ASSERT_TRUE(print(plain_print(true)));
  // The marked line takes no room on the page: three lines are printed, and 66 - 6 - 3 = 57 line
  // ends follow.
  EXPECT_EQ(printed(), length_code(true, 66) + header(1) + "   a" + crlf + "   " + crlf + "   b" + crlf +
                           times(57, crlf));
}

// What a plain print of numbered lines sends with the given page length.
std::string numbered_print(bool laser, int length, int lines) {
  std::string s = length_code(laser, length) + header(1);
  int page = 1, on_page = 0;
  for (int n = 1; n <= lines; ++n) {
    // The page ends before the line that does not fit, not after the one that fills it, so a
    // document ending exactly at the foot gets no empty page. Length 66 gives 54 lines, 13 gives
    // 1.
    if (on_page == length - 12) {
      s += page_end(laser) + header(++page);
      on_page = 0;
    }
    s += lines_of(n, n);
    ++on_page;
  }
  return s + times(length - 6 - on_page, crlf);
}

// A refused length leads back to the range question, hence a W for each round. In the fourth case
// 12 is refused, Enter accepts the proposed 12 and is refused too, and 13 ends it. After input
// that is no usable number the proposal is 66.
TEST_F(OutputTest, PageLengthAnswers) {
  struct Case {
    const char* what;
    std::string answers;  // the range and page length questions, as often as they are asked
    int length;
  };
  const Case cases[] = {
      {"proposed 66", "W\r", 66},
      {"13 is the least", "W13\r", 13},
      {"199 is the most", "W199\r", 199},
      {"12 asks again, proposing 12", "W12\rW\rW13\r", 13},
      {"200 asks again", "W200\rW199\r", 199},
      {"not a number: 66", "Wabc\rW\r", 66},
      {"negative", "W-5\rW20\r", 20},
      {"too big for a number", "W99999\rW\r", 66},
  };
  for (const Case& c : cases) {
    start(numbered_doc(3));
    ASSERT_TRUE(print("E" + c.answers + "\r\r")) << c.what;
    // print() returning true rules out more questions than answers; an empty queue shows that none
    // was left over.
    EXPECT_FALSE(KeyWaiting()) << c.what;
    EXPECT_EQ(output.PageLength, c.length) << c.what;
    EXPECT_EQ(printed(), numbered_print(false, c.length, 3)) << c.what;
  }
}

TEST_F(OutputTest, PageLengthOf13LeavesOneLinePerPage) {
  start(numbered_doc(3));
  ASSERT_TRUE(print("HW13\r\r\r"));
  EXPECT_EQ(printed(), length_code(true, 13) + header(1) + lines_of(1, 1) + page_end(true) + header(2) +
                           lines_of(2, 2) + page_end(true) + header(3) + lines_of(3, 3) + times(6, crlf));
}

TEST_F(OutputTest, PrinterQuestion) {
  const std::string q = " <H>ewlett Packard laser compatible or <E>pson dot matrix compatible ? E ";
  std::string shown;
  machine.on_starved = [&] {
    shown = row_text(25, 1, int(q.size()));
    EXPECT_EQ(cursor_x(), int(q.size()) - 1);
    push_text("\rW\r\r\r");
  };
  output.LaserPrinter = true;  // Enter means the dot-matrix printer whatever was chosen before
  ASSERT_TRUE(print(""));
  EXPECT_EQ(shown, q);
  EXPECT_FALSE(output.LaserPrinter);
  EXPECT_EQ(printed().substr(0, 3), length_code(false, 66));
}

TEST_F(OutputTest, EscAtAnyQuestionSendsNothing) {
  for (const std::string& typed : {std::string("\x1b"), std::string("E\x1b"), std::string("HW\x1b")}) {
    start(numbered_doc(3));
    ASSERT_TRUE(print(typed));
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(row_text(25, 1, 4), " L: ");
  }
}

TEST_F(OutputTest, EscWhilePrintingStopsOtherKeysAreDropped) {
  start(numbered_doc(10));
  ASSERT_TRUE(print(plain_print(true) + "q\x1b"));
  // The poll before line 1 drops "q"; the one before line 2 finds Esc.
  EXPECT_EQ(printed(), length_code(true, 66) + header(1) + lines_of(1, 1));
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(row_text(25, 1, 4), " L: ");
}

TEST_F(OutputTest, PauseAfterEachPage) {
  for (const bool go_on : {true, false}) {
    start(numbered_doc(60));
    std::string question, banner_after;
    machine.on_starved = [&] {
      question = row_text(25, 1, 35);
      push_text(go_on ? "\r" : "n");
    };
    machine.on_poll = [&] {
      // Polls before the question are passed over, so this records the banner as it is put back
      // afterwards.
      if (!question.empty() && banner_after.empty() && row_text(25, 1, 10) == "  PRINTING")
        banner_after = row_text(25, 1, 34);
    };
    ASSERT_TRUE(print("EW\rY\r"));
    machine.on_poll = nullptr;
    EXPECT_EQ(question, " Continue with next page ? (Y/N) Y ");
    EXPECT_EQ(output.ContinuePrinting, go_on);
    // The form feed is already out when the question is asked, and header 2 waits for the answer,
    // so a No leaves page 1 complete and no second page begun.
    const std::string first_page = length_code(false, 66) + header(1) + lines_of(1, 54) + ff;
    if (go_on) {
      EXPECT_EQ(printed(), first_page + header(2) + lines_of(55, 60) + times(54, crlf));
      EXPECT_EQ(banner_after, "  PRINTING (press Esc to cancel)  ");
    } else {
      EXPECT_EQ(printed(), first_page);
    }
  }
  // The answer is remembered: the next pause proposes No.
  start(numbered_doc(60));
  output.ContinuePrinting = false;
  std::string question;
  machine.on_starved = [&] {
    question = row_text(25, 1, 35);
    push_text("\r");
  };
  ASSERT_TRUE(print("EW\rY\r"));
  EXPECT_EQ(question, " Continue with next page ? (Y/N) N ");
}

// A command that takes the start of the job and then neither reads nor ends: the print is in
// progress until Esc, which stops it; the command is ended and what it took is kept. A pause
// between pages is no end of the job: one command run per print command.
TEST_F(OutputTest, EscStopsAPrintThatACommandHoldsUp) {
  start(numbered_doc(16000));  // far more than a pipe holds
  const std::string taken = path("taken"), runs = path("runs");
  printer.target = "|sh -c \"echo run >> " + runs + "; head -c 3000 > " + taken + "; sleep 100\"";
  bool held_up = false;
  machine.on_poll = [&] {
    // Printing waits for the command: Esc is typed then.
    if (!held_up && printer.job.size() > printer_backlog_bytes) {
      held_up = true;
      keys("\x1b");
    }
  };
  ASSERT_TRUE(print(plain_print(false)));
  machine.on_poll = nullptr;
  EXPECT_TRUE(held_up);
  EXPECT_EQ(row_text(25, 1, 4), " L: ");
  settle_printer();
  std::string expected = length_code(false, 66);
  for (int page = 1; page <= 6; ++page) expected += header(page) + lines_of(54 * page - 53, 54 * page) + ff;
  EXPECT_EQ(read_file(taken), expected.substr(0, 3000));
  EXPECT_EQ(read_file(runs), "run\n");
}

TEST_F(OutputTest, APausedPrintIsOneCommandRun) {
  start(numbered_doc(60));
  const std::string runs = path("runs"), job = path("job");
  printer.target = "|sh -c \"echo run >> " + runs + "; cat > " + job + "\"";
  printer_testing.exit_wait_ms = 30000;           // the print command waits for the command's end
  machine.on_starved = [&] { push_text("\r"); };  // Continue with next page: yes
  ASSERT_TRUE(print("EW\rY\r"));
  EXPECT_EQ(read_file(runs), "run\n");
  EXPECT_EQ(read_file(job), length_code(false, 66) + header(1) + lines_of(1, 54) + ff + header(2) +
                                lines_of(55, 60) + times(54, crlf));
}

TEST_F(OutputTest, BannerShowsWhilePrinting) {
  std::string banner;
  uint8_t attr = 0;
  machine.on_poll = [&] {
    if (banner.empty() && row_text(25, 1, 10) == "  PRINTING") {
      banner = row_text(25, 1, 34);
      // cell_attr() takes the column first, whereas row_text() starts with the row.
      attr = cell_attr(1, 25);
    }
  };
  ASSERT_TRUE(print(plain_print(true)));
  EXPECT_EQ(banner, "  PRINTING (press Esc to cancel)  ");
  EXPECT_EQ(attr, 0x1E);
}

TEST_F(OutputTest, PrinterNotReady) {
  for (const std::string& target : {std::string(""), std::string("/nonexistent-dir/lpt")}) {
    start(numbered_doc(3));
    printer.target = target;
    std::string shown;
    machine.on_starved = [&] {
      shown = row_text(25);
      push_text(" ");
    };
    // No answers are queued and the hook offers just a space, so the printer has to be checked
    // before the first question.
    ASSERT_TRUE(print(""));
    EXPECT_EQ(beeps_, 1) << target;
    const std::string message = "  Printer not ready.  Press any key.  ";
    EXPECT_EQ(shown.substr(0, message.size()), message) << target;
    EXPECT_EQ(printer.job, "") << target;
    EXPECT_FALSE(exists(printer_path())) << target;
    EXPECT_EQ(row_text(25, 1, 4), " L: ");
  }
}

// A job the printer fails on is reported at the end as a printer that is not ready: a target
// that takes nothing (a full device, a command that ends without reading, a directory gone
// since the readiness test) or a command that ends with a failure status once it has read the
// job. A printed job says nothing.
TEST_F(OutputTest, APrinterThatFailsOnTheJobIsReported) {
  struct Case {
    std::string target;
    bool printed;
  };
  const Case cases[] = {
      {"", true},  // the fixture's file
      {"/dev/full", false},
      {"gone", false},
      {"|true", false},
      {"|sh -c \"cat > /dev/null; exit 1\"", false},
      {"|sh -c \"cat > " + path("job") + "\"", true},
  };
  for (const Case& c : cases) {
    start(numbered_doc(10));
    printer_testing.exit_wait_ms = 30000;  // a failure comes soon; it is always seen here
    if (c.target == "gone") {
      ASSERT_EQ(mkdir(path("gone").c_str(), 0755), 0);
      printer.target = path("gone/lpt1");
    } else if (!c.target.empty()) {
      printer.target = c.target;
    }
    std::string shown;
    machine.on_starved = [&] {
      if (row_text(25).find("Use alternative line drawing") != std::string::npos) {
        // The directory goes after the readiness test, before the first byte.
        if (c.target == "gone") rmdir(path("gone").c_str());
        push_text("\r");
        return;
      }
      if (!shown.empty()) throw KeysExhausted{};
      shown = row_text(25);
      push_text(" ");
    };
    ASSERT_TRUE(print("HW\r\r")) << c.target;
    const std::string message = "  Printer not ready.  Press any key.  ";
    EXPECT_EQ(shown.substr(0, message.size()), c.printed ? "" : message) << c.target;
    EXPECT_EQ(beeps_, c.printed ? 0 : 1) << c.target;
    EXPECT_EQ(row_text(25, 1, 4), " L: ") << c.target;
    EXPECT_EQ(printer.stage, PrinterState::Stage::none) << c.target;
  }
  EXPECT_EQ(read_file(path("job")), length_code(true, 66) + header(1) + lines_of(1, 10) + times(50, crlf));
}

// The print command waits while the printer takes the last bytes; Esc then gives up, and the
// command, which has not taken the job, is ended. Nothing is reported.
TEST_F(OutputTest, EscWhileThePrinterTakesTheLastBytesCancels) {
  start(numbered_doc(10));
  printer.target = "|sleep 100";  // reads nothing
  pid_t pid = 0;
  machine.on_poll = [&] {
    if (printer.stage == PrinterState::Stage::ending && machine.keys.empty() && pid == 0) {
      pid = printer.job_pid;
      keys("x\x1b");
    }
  };
  ASSERT_TRUE(print(plain_print(false)));
  machine.on_poll = nullptr;
  ASSERT_GT(pid, 0);
  EXPECT_EQ(printer.stage, PrinterState::Stage::none);
  EXPECT_EQ(beeps_, 0);
  EXPECT_EQ(row_text(25, 1, 4), " L: ");
  EXPECT_FALSE(KeyWaiting());
  settle_printer();
  EXPECT_EQ(kill(-pid, 0), -1);
}

// A command that has read the whole job is left to finish it, however long it takes (a
// spooler's work): the print command ends without a word, and the command is not ended by keys
// or by the program's end.
TEST_F(OutputTest, ACommandThatTookTheJobFinishesItAfterThePrint) {
  start(numbered_doc(10));
  printer.target = "|sh -c \"cat > " + path("part") + "; until [ -e " + path("go") +
                   " ]; do sleep 0.01; done; mv " + path("part") + " " + path("out") + "\"";
  ASSERT_TRUE(print(plain_print(true)));
  EXPECT_EQ(beeps_, 0);
  EXPECT_EQ(row_text(25, 1, 4), " L: ");
  ASSERT_EQ(printer.detached.size(), 1u);
  const pid_t pid = printer.detached[0];
  keys("q");
  EXPECT_EQ(GetKey(), 'q');
  try {
    EndProgram(0);
  } catch (const ProgramExited&) {
  }
  EXPECT_EQ(kill(pid, 0), 0);
  write_file(path("go"), "");
  settle_printer();
  EXPECT_EQ(read_file(path("out")), length_code(true, 66) + header(1) + lines_of(1, 10) + times(50, crlf));
}

TEST_F(OutputTest, PrinterReadyReadsTheBiosStatus) {
  EXPECT_TRUE(PrinterReady());
  printer.target = "";
  EXPECT_FALSE(PrinterReady());
}

}  // namespace
