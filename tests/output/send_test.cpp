// The range question, the making of output lines, and T: the file as written byte for byte,
// the overwrite question, Esc at every point, and every way the file can fail.
#include <fcntl.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "output_fixture.h"
#include "support/fifo_guard.h"

namespace {

// Drives the range question, the output-line maker and the send command with scripted keys, then
// checks row 25 of the screen, the shared viewer and output state, and the bytes on disk. A test
// sets up its document and files first and queues the keys for one command. When the keys run out,
// the on_starved hook reads the screen and either pushes a further answer or throws KeysExhausted,
// which makes the run return false. A command that ends by itself returns true, even after Esc or
// a reported failure. Expected files are built with crlf, so line ends are compared too.
constexpr const char* crlf = "\r\n";

// ---- The range question --------------------------------------------------------------------

TEST_F(OutputTest, RangeQuestionSetsTheRange) {
  struct Case {
    const char* what;
    bool sections;
    int top;
    std::string typed;
    int first, last, exit_key;
  };
  // With top 40 the current line is 41, so the section runs from 41 to the line before the next
  // start, 60. A screen is 23 lines, 41 to 63; from top 90 it would reach 113 and is cut at the
  // last line, 100.
  const Case cases[] = {
      {"whole", true, 40, "W", 1, 100, 0},
      {"whole, lower case", true, 40, "w", 1, 100, 0},
      {"section", true, 40, "S", 41, 60, 0},  // sections at 1, 21, 41, 61, 81
      {"Enter is section", true, 40, "\r", 41, 60, 0},
      {"before the first section", true, 0, "S", 1, 20, 0},
      {"no sections: S is whole", false, 40, "S", 1, 100, 0},
      {"no sections: Enter is whole", false, 40, "\r", 1, 100, 0},
      {"screen", true, 40, "C", 41, 63, 0},
      {"screen on the last page", true, 90, "c", 91, 100, 0},
      {"other keys ignored", true, 40, "xq1C", 41, 63, 0},
      {"Esc keeps the range", true, 40, "\x1b", 7, 9, 27},
  };
  for (const Case& c : cases) {
    TestDoc d = numbered_doc(100);
    if (c.sections) d.section_starts = {1, 21, 41, 61, 81};
    start(d);
    viewer.TopLine = uint16_t(c.top);
    viewer.CurrentLine = uint16_t(c.top + 1);
    // No answer in the table gives 7 to 9, so the Esc row finding these values shows that the
    // range was left alone, and the other rows show that it was really set.
    viewer.RangeFirst = 7;
    viewer.RangeLast = 9;
    ASSERT_TRUE(run([] { ChooseRange(); }, c.typed)) << c.what;
    EXPECT_EQ(viewer.RangeFirst, c.first) << c.what;
    EXPECT_EQ(viewer.RangeLast, c.last) << c.what;
    EXPECT_EQ(prompts.LastExitKey, c.exit_key) << c.what;
    EXPECT_EQ(row_text(25, 1, 4), " L: ") << c.what;
    EXPECT_EQ(console.ConsoleAttr, viewer.NormalAttr) << c.what;
    EXPECT_TRUE(cursor_hidden()) << c.what;
  }
}

TEST_F(OutputTest, RangeQuestionIsAskedOnABlankedRow) {
  const std::string q = " <W>hole manuscript, <S>ection only, or s<C>reen only ? (or Esc) S ";
  // Called while the question waits with no key queued, the one moment when its row and cursor can
  // be examined. The throw then ends the wait.
  machine.on_starved = [&] {
    // Padding the expected text to 80 columns proves that nothing of the row's former contents
    // remains to the right of the question.
    EXPECT_EQ(row_text(25), q + std::string(80 - q.size(), ' '));
    EXPECT_EQ(cell_attr(80, 25), viewer.PromptAttr);
    // Columns count from 1 and the question ends in "S ", so the cursor stands on the proposed S,
    // one column before the last.
    EXPECT_EQ(cursor_x(), int(q.size()) - 1);
    EXPECT_EQ(cursor_y(), 25);
    EXPECT_FALSE(cursor_hidden());
    throw KeysExhausted{};
  };
  EXPECT_FALSE(run([] { ChooseRange(); }, ""));
}

// ---- Output lines --------------------------------------------------------------------------

TEST_F(OutputTest, OutputLinesLeaveOutMarkedLinesAndCarryTheMargin) {
  struct Case {
    const char* what;
    std::string line;
    int margin;
    bool kept;
    std::string text;
  };
  // The length is passed because the first byte is NUL, where a plain C string would end. The
  // literal is split so that the C is not read as another hex digit of \x01.
  std::string run_dashes(
      "\x00-\x01"
      "C\x01-\x01x\x02",
      9);  // a run line drawing "-C-xx"
  // The marker counts only at the start of the stored text, after a leading \x01 if there is one;
  // a run line that merely draws -C- is kept. A tab becomes eight spaces whatever its column: it
  // follows the five characters of " the " and still adds eight. The margin counts towards the 255
  // limit, so 3 spaces leave room for 252 of the 254 letters.
  const Case cases[] = {
      {"plain", "text", 0, true, "text"},
      {"margin", "text", 3, true, "   text"},
      {"empty line", "", 3, true, "   "},
      {"marked", "-C-hidden", 0, false, ""},
      {"marked with a margin", "-C-hidden", 3, false, ""},
      {"marked literal line", "\x01-C-hidden", 0, false, ""},
      {"run line that reads -C-", run_dashes, 2, true, "  -C-xx"},
      {"marker not at the start", " -C-", 0, true, " -C-"},
      {"emphasis and tilde kept",
       "\x06"
       "b\x05~",
       0, true,
       "\x06"
       "b\x05~"},
      {"tag kept", "[X:prog]go", 1, true, " [X:prog]go"},
      {"letter group and tab", "\x84\tx", 0, true, " the " + std::string(8, ' ') + "x"},
      {"cut to 255", std::string(254, 'a'), 3, true, "   " + std::string(252, 'a')},
  };
  for (const Case& c : cases) {
    TestDoc d = numbered_doc(3);
    d.lines[1] = c.line;
    d.left_margin = uint8_t(c.margin);
    start(d);
    // A call that returned true without filling in the text would leave this word behind and fail
    // the comparison. For a line left out only the result is checked.
    std::string text = "unchanged";
    EXPECT_EQ(make_output_line(2, text), c.kept) << c.what;
    if (c.kept) {
      EXPECT_EQ(text, c.text) << c.what;
    }
  }
}

// ---- The file ------------------------------------------------------------------------------

TEST_F(OutputTest, FileHoldsTwoEmptyLinesThenEveryLineOfTheRange) {
  TestDoc d;
  d.left_margin = 3;
  // Literals are split after an escape where the next letter, such as the b of bold or the f of
  // feed, would be taken as a hex digit.
  d.lines = {
      "Plain line",
      "\x06"
      "bold\x05 and \x10"
      "italic\x11 and \x03under\x04",
      "~",
      "",
      "form\x0c"
      "feed",
      "-C-not in the file",
      "\x01\xda\xc4\xbf \xb3\xba \xc0\xc4\xd9",  // box characters unchanged
      "\tafter a tab",
      "[X:prog arg]Run it",
      "tilde~inside",
      "\x84"
      "cat",
  };
  start(d);
  const std::string name = path("out.txt");
  ASSERT_TRUE(send("W" + name + "\r"));
  // The two leading lines carry no margin, while empty lines of the document do. Emphasis codes,
  // which make_output_line keeps, become < and > here, and tildes disappear. The -C- line leaves
  // no blank line behind, and the tab line starts with 3 + 8 spaces.
  const std::string expected = std::string(crlf) + crlf + "   Plain line" + crlf +
                               "   <bold> and <italic> and <under>" + crlf + "   " + crlf + "   " + crlf +
                               "   form feed" + crlf + "   \xda\xc4\xbf \xb3\xba \xc0\xc4\xd9" + crlf +
                               std::string(3 + 8, ' ') + "after a tab" + crlf + "   [X:prog arg]Run it" +
                               crlf + "   tildeinside" + crlf + "    the cat" + crlf;
  EXPECT_EQ(read_file(name), expected);
  EXPECT_EQ(output.LastFileName, name);
  EXPECT_EQ(row_text(25, 1, 4), " L: ");
  EXPECT_FALSE(line_kind.LineIsRun);
}

TEST_F(OutputTest, FileTakesTheChosenRange) {
  TestDoc d = numbered_doc(100);
  d.section_starts = {1, 21, 41};
  start(d);
  viewer.TopLine = 90;
  viewer.CurrentLine = 91;
  ASSERT_TRUE(send("C" + path("screen.txt") + "\r"));
  std::string expected = std::string(crlf) + crlf;
  for (int n = 91; n <= 100; ++n) expected += "Line " + std::to_string(n) + crlf;
  EXPECT_EQ(read_file(path("screen.txt")), expected);

  viewer.TopLine = 24;
  viewer.CurrentLine = 25;
  ASSERT_TRUE(send("S" + path("section.txt") + "\r"));
  expected = std::string(crlf) + crlf;
  for (int n = 21; n <= 40; ++n) expected += "Line " + std::to_string(n) + crlf;
  EXPECT_EQ(read_file(path("section.txt")), expected);
}

TEST_F(OutputTest, FileNameIsProposedAgainAndShownWhileSending) {
  const std::string name = path("again.txt");
  std::string banner;
  machine.on_poll = [&] {
    // The file's existence shows that the name has been accepted and sending has begun. Only the
    // first such row is kept, as later polls may see the row after it has changed.
    if (banner.empty() && exists(name)) banner = row_text(25);
  };
  ASSERT_TRUE(send("W" + name + "\r"));
  machine.on_poll = nullptr;
  const std::string shown = " . . . sending text to " + UpperCase(name) + " ";
  EXPECT_EQ(banner.substr(0, shown.size()), shown);
  // The next T proposes the name: Enter takes it, and the file exists now.
  machine.on_starved = [&] {
    EXPECT_NE(row_text(25).find(" File already exists, Overwrite? (Y/N) Y "), std::string::npos);
    throw KeysExhausted{};
  };
  // No name is typed here. The overwrite question can appear only if Enter accepted the proposed
  // name of the file just written.
  EXPECT_FALSE(send("W\r"));
}

TEST_F(OutputTest, OverwriteQuestion) {
  struct Case {
    const char* what;
    std::string answer;
    bool overwritten;
  };
  const Case cases[] = {
      {"Enter overwrites", "\r", true},
      {"Y overwrites", "y", true},
      {"N keeps the file", "n", false},
      {"Esc keeps the file", "\x1b", false},
      {"other keys are ignored", "qx\x1b", false},
  };
  for (const Case& c : cases) {
    start(numbered_doc(3));
    const std::string name = path("exists.txt");
    write_file(name, "old contents");
    std::string question;
    // The answer is held back on purpose: the keys run out at the question, the hook copies the
    // row, and only then is the answer pushed.
    keys("W" + name + "\r");
    machine.on_starved = [&] {
      question = row_text(25, 1, 41);
      // The question is 41 characters long with a blank at the end, so column 40 is the proposed
      // Y.
      EXPECT_EQ(cursor_x(), 40);
      push_text(c.answer);
    };
    ASSERT_TRUE(send("")) << c.what;
    EXPECT_EQ(question, " File already exists, Overwrite? (Y/N) Y ") << c.what;
    const std::string expected =
        std::string(crlf) + crlf + "Line 1" + crlf + "Line 2" + crlf + "Line 3" + crlf;
    EXPECT_EQ(read_file(name), c.overwritten ? expected : "old contents") << c.what;
    EXPECT_EQ(row_text(25, 1, 4), " L: ") << c.what;
  }
}

// The existence test needs no read permission: a file that may only be written is asked about
// like any other. Root reads whatever the mode bits say, so a test run as root sends as an
// ordinary user.
TEST_F(OutputTest, AFileThatMayOnlyBeWrittenIsAskedAbout) {
  // Changes only the effective user, so the real user is still root and the destructor can change
  // back, even when a failed ASSERT leaves the scope early. For a run that is not root it does
  // nothing.
  struct AsOrdinaryUser {
    bool switched = geteuid() == 0 && seteuid(65534) == 0;
    ~AsOrdinaryUser() {
      if (switched) {
        EXPECT_EQ(seteuid(0), 0);
      }
    }
  };
  // The ordinary user does not own the directory when the test starts as root, so it must be open
  // to others for the file to be reached.
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  for (const bool overwrite : {false, true}) {
    start(numbered_doc(1));
    const std::string name = path("write-only.txt");
    // The first pass leaves its file behind with mode 0644; removing it lets both passes start
    // from a newly made file.
    unlink(name.c_str());
    write_file(name, "old contents");
    // Write permission is given to others as well as the owner, since after the switch from root
    // the file belongs to somebody else.
    ASSERT_EQ(chmod(name.c_str(), 0222), 0);
    std::string question;
    machine.on_starved = [&] {
      // A second wait means that something other than the question wants a key. Throwing makes the
      // send return false, where another push could go on for ever.
      if (!question.empty()) throw KeysExhausted{};
      question = row_text(25, 1, 41);
      push_text(overwrite ? "y" : "n");
    };
    bool ended = false;
    {
      const AsOrdinaryUser user;
      // AT_EACCESS makes the check use the effective user. Without it the real user, still root,
      // would be tested and the result would say nothing about the send.
      ASSERT_EQ(faccessat(AT_FDCWD, dir_.c_str(), W_OK | X_OK, AT_EACCESS), 0)
          << "the directory must be open to an ordinary user";
      ASSERT_NE(faccessat(AT_FDCWD, name.c_str(), R_OK, AT_EACCESS), 0) << "the file must not be readable";
      ended = send("W" + name + "\r");
    }
    ASSERT_TRUE(ended) << overwrite;
    EXPECT_EQ(question, " File already exists, Overwrite? (Y/N) Y ") << overwrite;
    ASSERT_EQ(chmod(name.c_str(), 0644), 0);
    EXPECT_EQ(read_file(name), overwrite ? std::string(crlf) + crlf + "Line 1" + crlf : "old contents")
        << overwrite;
  }
}

TEST_F(OutputTest, EscAtTheQuestionsTouchesNoFile) {
  const std::string name = path("never.txt");
  ASSERT_TRUE(send("\x1b"));
  EXPECT_FALSE(exists(name));
  ASSERT_TRUE(send("W" + name + "\x1b"));
  EXPECT_FALSE(exists(name));
  // A name abandoned with Esc is not remembered, so it is not proposed the next time.
  EXPECT_EQ(output.LastFileName, "");
  EXPECT_EQ(row_text(25, 1, 4), " L: ");
}

TEST_F(OutputTest, EscWhileSendingErasesTheFileOtherKeysAreSwallowed) {
  const std::string name = path("partial.txt");
  ASSERT_TRUE(send("W" + name + "\r" + "x\x1b"));
  EXPECT_FALSE(exists(name));
  // Both keys were consumed: x was dropped and Esc stopped the sending, so neither is left to be
  // taken as a later command.
  EXPECT_FALSE(KeyWaiting());

  // Keys other than Esc (an extended key with Esc's code among them) are dropped.
  keys("W" + name + "\r" + "ab");
  push_key(0, 27);
  // The erased file brings no overwrite question, so a, b and the extended key are still queued
  // when sending starts.
  ASSERT_TRUE(send(""));
  EXPECT_FALSE(KeyWaiting());
  std::string expected = std::string(crlf) + crlf;
  for (int n = 1; n <= 40; ++n) expected += "Line " + std::to_string(n) + crlf;
  EXPECT_EQ(read_file(name), expected);
}

// ---- Failures ------------------------------------------------------------------------------

TEST_F(OutputTest, NamesThatCannotBeCreated) {
  write_file(path("plain"), "a regular file");
  ASSERT_EQ(mkdir(path("subdir").c_str(), 0755), 0);
  // The last two names are legal on the host, so they must be refused by DOS's rules before the
  // host is asked to create them.
  const std::vector<std::string> names = {
      path("subdir"),                 // a directory
      path("plain") + "/inside.txt",  // a path through a regular file
      "/proc/docview-out.txt",        // where not even root may create a file
      path("missing/dir/x.txt"),
      path("*.*"),  // DOS takes no wildcards in a file's name
      path("out?.txt"),
  };
  for (const std::string& name : names) {
    std::string shown;
    machine.on_starved = [&] {
      shown = row_text(25);
      push_text(" ");
    };
    ASSERT_TRUE(send("W" + name + "\r")) << name;
    // The message shows the name as typed, unlike the sending banner, which shows it in upper
    // case.
    const std::string message = "  Cannot create " + name + ".  Press any key.  ";
    EXPECT_EQ(shown.substr(0, message.size()), message) << name;
    EXPECT_EQ(row_text(25, 1, 4), " L: ") << name;
  }
  EXPECT_EQ(read_file(path("plain")), "a regular file");
  EXPECT_FALSE(std::filesystem::exists(path("*.*")));
  EXPECT_FALSE(std::filesystem::exists(path("out?.txt")));
}

// Only a file takes the text: a FIFO, a device or a link to one is refused at once, before any
// question, and nothing opens it (an open of a FIFO with nobody at its other end would wait for
// ever; the guard ends such a wait and says so).
TEST_F(OutputTest, AFifoOrADeviceIsRefusedUnopened) {
  FifoGuard fifo(path("fifo"));
  ASSERT_TRUE(fifo.made());
  ASSERT_EQ(symlink(fifo.path().c_str(), path("link-to-fifo").c_str()), 0);
  for (const std::string& name :
       {fifo.path(), path("link-to-fifo"), std::string("/dev/null"), std::string("/dev/full")}) {
    start(numbered_doc(3));
    std::string shown;
    machine.on_starved = [&] {
      if (!shown.empty()) throw KeysExhausted{};
      shown = row_text(25);
      push_text(" ");
    };
    ASSERT_TRUE(send("W" + name + "\r")) << name << ": " << shown;
    // Had an overwrite question come first, the hook would have caught that row instead and this
    // comparison would fail.
    const std::string message = "  Cannot create " + name + ".  Press any key.  ";
    EXPECT_EQ(shown.substr(0, message.size()), message) << name;
    EXPECT_EQ(row_text(25, 1, 4), " L: ") << name;
  }
  EXPECT_FALSE(fifo.fired());
  struct stat st;
  // lstat looks at the path itself without following a link, so this proves that the FIFO was not
  // replaced by a regular file.
  ASSERT_EQ(lstat(fifo.path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(OutputTest, AFullDiskReportsAWriteError) {
  // Small and large: the write fails when the 1,024-byte buffer is written, either as the file
  // is closed or in the middle of the range.
  for (const int lines : {3, 400}) {
    start(numbered_doc(lines));
    // The first pass leaves an empty file, which would raise the overwrite question in the second.
    unlink(path("full.txt").c_str());
    dos_testing.text_write_fault_after_bytes = 0;
    std::string shown;
    machine.on_starved = [&] {
      if (!shown.empty()) throw KeysExhausted{};
      shown = row_text(25);
      push_text(" ");
    };
    ASSERT_TRUE(send("W" + path("full.txt") + "\r")) << lines;
    EXPECT_EQ(shown.substr(0, 37), "  File write error.  Press any key.  ") << lines;
    EXPECT_EQ(output.file.mode, TextFile::Mode::closed) << lines;
    // The file stays, though empty: a write error does not erase it as Esc does.
    EXPECT_EQ(read_file(path("full.txt")), "") << lines;
  }
}

TEST_F(OutputTest, WriteErrorLeavesTheFileClosedWithWhatWasWritten) {
  start(numbered_doc(400));
  std::string expected = std::string(crlf) + crlf;
  for (int n = 1; n <= 400; ++n) expected += "Line " + std::to_string(n) + crlf;
  const std::string name = path("limited.txt");
  // A file-size limit stands for a full disk: writes past 3,000 bytes fail.
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // The default action of SIGXFSZ would end the test program. When it is ignored, the write past
  // the limit fails with an error that the code can report.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old_limit;
  // Only the soft limit is lowered, so an ordinary user can raise it again afterwards.
  limit.rlim_cur = 3000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::string shown;
  machine.on_starved = [&] {
    shown = row_text(25);
    push_text(" ");
  };
  // The result is kept and checked only after the limit and handler are restored; an ASSERT that
  // failed earlier would leave the limit in force for the tests that follow.
  const bool ended = send("W" + name + "\r");
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_TRUE(ended);
  EXPECT_EQ(shown.substr(0, 37), "  File write error.  Press any key.  ");
  EXPECT_EQ(output.file.mode, TextFile::Mode::closed);
  // 3,000 is not a multiple of the 1,024-byte buffer: two full buffers make 2,048 bytes, and the
  // 952 that still fitted of the third are kept.
  EXPECT_EQ(read_file(name), expected.substr(0, 3000));

  // The same through the DOS layer's own fault: the disk takes 1,500 bytes.
  start(numbered_doc(400));
  machine.on_starved = [&] {
    shown = row_text(25);
    push_text(" ");
  };
  dos_testing.text_write_fault_after_bytes = 1500;
  // The y answers the overwrite question, because the first half left its 3,000 bytes under this
  // name. The shorter result below also shows that the old contents were cut off.
  ASSERT_TRUE(send("W" + name + "\ry"));
  EXPECT_EQ(shown.substr(0, 37), "  File write error.  Press any key.  ");
  EXPECT_EQ(read_file(name), expected.substr(0, 1500));
}

}  // namespace
