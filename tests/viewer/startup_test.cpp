// Start-up and shutdown: the screen rows from the BIOS byte, the colour schemes and the
// colour argument, the help file look-up, the first screen, and what the shutdown puts back.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "docview_release.h"
#include "support/temp_dir.h"
#include "viewer_fixture.h"

namespace {

namespace fs = std::filesystem;

// Starts the viewer on an emulated machine and checks the state, screen and output it leaves. The
// smaller tests call InitScreen, ApplyColourScheme or PrepareMenuEntries directly; the others use
// run_viewer, which stops when the viewer waits for a key, and resume, which goes on after keys
// have been queued. The machine, console, dos and viewer objects are shared, so a test sets its
// adapter, parameters and old values before the run that reads them. The help tests also change
// the real current directory and PATH, and put both back.
struct RowsCase {
  int rows_byte;
  int expected_rows;
};
void PrintTo(const RowsCase& c, std::ostream* os) { *os << "byte " << c.rows_byte; }

class RowsByteTest : public ViewerTest, public ::testing::WithParamInterface<RowsCase> {};

// The byte holds the number of rows less one, so 29 gives 30 rows. A byte of 18 would give 19,
// which is below the least height of 20, and 25 is used.
TEST_P(RowsByteTest, ScreenRowsFollowTheBiosByte) {
  const RowsCase c = GetParam();
  start(AdapterKind::vga, c.expected_rows < 25 ? 25 : c.expected_rows);
  // The byte is written after start has set up the screen and before InitScreen reads it, so the
  // tested value is the one that counts.
  poke_byte(bda_rows_minus_one, uint8_t(c.rows_byte));
  InitScreen();
  EXPECT_EQ(viewer.ScreenRows, c.expected_rows);
}

// 24, 42 and 49 are the BIOS's own heights; a terminal of any height of 20 rows or more is used
// whole; a byte that gives fewer rows (0 when the BIOS does not keep it) means 25.
INSTANTIATE_TEST_SUITE_P(Heights, RowsByteTest,
                         ::testing::Values(RowsCase{24, 25}, RowsCase{42, 43}, RowsCase{49, 50},
                                           RowsCase{29, 30}, RowsCase{19, 20}, RowsCase{59, 60},
                                           RowsCase{18, 25}, RowsCase{0, 25}));

TEST_F(ViewerTest, BiosWithoutRowsByteGivesTwentyFiveRows) {
  // Set before the text rows are chosen, so that the height is not recorded in the byte and
  // InitScreen has to fall back on 25.
  machine.keeps_rows_byte = false;
  set_text_rows(25);
  InitScreen();
  EXPECT_EQ(viewer.ScreenRows, 25);
}

TEST_F(ViewerTest, InitScreenSetsUpTheDisplay) {
  // Blinking is turned on first to show that InitScreen turns it off. With it off, the top
  // attribute bit means a bright background, which schemes with attributes such as 0xF0 need.
  machine.blink_enabled = true;
  InitScreen();
  EXPECT_EQ(viewer.DisplayKind, 3);
  EXPECT_FALSE(machine.blink_enabled);
  EXPECT_TRUE(cursor_hidden());
}

TEST_F(ViewerTest, DisplayKindFollowsTheAdapter) {
  start(AdapterKind::mda);
  InitScreen();
  EXPECT_EQ(viewer.DisplayKind, 1);
  start(AdapterKind::cga);
  InitScreen();
  EXPECT_EQ(viewer.DisplayKind, 2);
  start(AdapterKind::ega);
  InitScreen();
  EXPECT_EQ(viewer.DisplayKind, 3);
}

struct SchemeCase {
  int scheme;
  uint8_t normal, high1, high2, high3, status;
};
void PrintTo(const SchemeCase& c, std::ostream* os) { *os << "scheme " << c.scheme; }

class SchemeTest : public ViewerTest, public ::testing::WithParamInterface<SchemeCase> {};

// The document's five attributes all differ from each other, so two swapped fields would be
// noticed. Scheme 1 is the one in the table that takes them over.
TEST_P(SchemeTest, SchemeSetsTheFiveAttributes) {
  const SchemeCase c = GetParam();
  TestDoc doc = numbered_doc(3);
  doc.text_attr = 0x21;
  doc.high1_attr = 0x22;
  doc.high2_attr = 0x23;
  doc.high3_attr = 0x24;
  doc.status_attr = 0x25;
  load_test_doc(doc);
  ApplyColourScheme(c.scheme);
  EXPECT_EQ(viewer.NormalAttr, c.normal);
  EXPECT_EQ(viewer.High1Attr, c.high1);
  EXPECT_EQ(viewer.High2Attr, c.high2);
  EXPECT_EQ(viewer.High3Attr, c.high3);
  EXPECT_EQ(viewer.StatusAttr, c.status);
  // Run lines without attributes are drawn from this separate copy of the normal colour, so it has
  // to change along with the scheme.
  EXPECT_EQ(line_kind.run_line_attr, c.normal);
}

// Scheme 40 gives the same five colours as 18: a number above the last scheme is treated as the
// last one.
INSTANTIATE_TEST_SUITE_P(Schemes, SchemeTest,
                         ::testing::Values(SchemeCase{0, 0x07, 0x0E, 0x0A, 0x0F, 0x70},
                                           SchemeCase{1, 0x21, 0x22, 0x23, 0x24, 0x25},
                                           SchemeCase{4, 0x07, 0x0F, 0x0E, 0x03, 0x1E},
                                           SchemeCase{10, 0x1F, 0x1E, 0x1A, 0x1C, 0x90},
                                           SchemeCase{17, 0x8F, 0x8E, 0x8A, 0x8B, 0x70},
                                           SchemeCase{18, 0xF0, 0xF1, 0xF4, 0xF2, 0x70},
                                           SchemeCase{40, 0xF0, 0xF1, 0xF4, 0xF2, 0x70}));

// On a colour display scheme 0 uses 0x0A and 0x0F for these two highlights; on a monochrome one
// both become 0x0E, the same as the first.
TEST_F(ViewerTest, MonochromeSchemeZeroHasYellowHighlights) {
  start(AdapterKind::vga_mono);
  ApplyColourScheme(0);
  EXPECT_EQ(viewer.High2Attr, 0x0E);
  EXPECT_EQ(viewer.High3Attr, 0x0E);
}

TEST_F(ViewerTest, MonochromeDisplayStartsWithSchemeZero) {
  start(AdapterKind::vga_mono);
  TestDoc doc = numbered_doc(30);
  // Scheme 10 would make the text 0x1F, so the 0x07 checked below proves that the document's
  // choice was passed over.
  doc.colour_scheme = 10;
  ASSERT_EQ(run_viewer(doc).kind, RunEnd::waiting_for_key);
  EXPECT_EQ(viewer.NormalAttr, 0x07);
  EXPECT_EQ(viewer.High1Attr, 0x0E);
  EXPECT_EQ(viewer.High2Attr, 0x0E);
  EXPECT_EQ(viewer.MatchAttr, 0x70);
  EXPECT_EQ(viewer.PromptAttr, 0x0F);
  EXPECT_EQ(cell_attr(1, 2), 0x07);
}

TEST_F(ViewerTest, ColourDisplayStartsWithTheDocumentsScheme) {
  TestDoc doc = numbered_doc(30);
  doc.colour_scheme = 7;
  ASSERT_EQ(run_viewer(doc).kind, RunEnd::waiting_for_key);
  EXPECT_EQ(viewer.NormalAttr, 0x0E);
  EXPECT_EQ(viewer.StatusAttr, 0x1F);
  EXPECT_EQ(viewer.MatchAttr, 0x30);
  EXPECT_EQ(viewer.PromptAttr, 0x0F);  // schemes 4 and 7 ask on black
  EXPECT_EQ(cell_attr(1, 2), 0x0E);
  EXPECT_EQ(cell_attr(1, 1), 0x1F);
  EXPECT_EQ(console.ConsoleAttr, 0x0E);
}

// The argument changes the colours but not the stored scheme number. So Alt-C goes from the
// document's 3 to 4, not from 5 to 6.
TEST_F(ViewerTest, ArgumentPicksTheSchemeButTheColourKeyGoesOnFromTheDocuments) {
  dos.parameters = {"5"};
  TestDoc doc = numbered_doc(30);
  doc.colour_scheme = 3;
  ASSERT_EQ(run_viewer(doc).kind, RunEnd::waiting_for_key);
  EXPECT_EQ(viewer.NormalAttr, 0x0F);
  EXPECT_EQ(viewer.StatusAttr, 0x4F);
  EXPECT_EQ(ColourScheme(), 3);
  key_ext(scan::alt_c);
  ASSERT_EQ(resume().kind, RunEnd::waiting_for_key);
  EXPECT_EQ(ColourScheme(), 4);
  EXPECT_EQ(viewer.StatusAttr, 0x1E);
  EXPECT_EQ(viewer.PromptAttr, 0x0F);
}

// An explicit argument outranks the rule that a monochrome display starts with scheme 0, so the
// text gets the 0x1F of scheme 12.
TEST_F(ViewerTest, ArgumentWorksOnAMonochromeDisplay) {
  start(AdapterKind::vga_mono);
  dos.parameters = {"12"};
  ASSERT_EQ(run_viewer(numbered_doc(30)).kind, RunEnd::waiting_for_key);
  EXPECT_EQ(viewer.NormalAttr, 0x1F);
  EXPECT_EQ(viewer.StatusAttr, 0x30);
}

struct ArgumentCase {
  std::vector<std::string> parameters;
  bool valid;
  uint8_t normal_attr;  // when valid
};
void PrintTo(const ArgumentCase& c, std::ostream* os) {
  *os << "arguments";
  for (const auto& p : c.parameters) *os << " '" << p << "'";
}

class ArgumentTest : public ViewerTest, public ::testing::WithParamInterface<ArgumentCase> {};

// A single argument must be a number from 0 to 18, or the program prints the message and ends,
// still with exit code 0. Any other number of arguments is ignored and the document's own scheme
// applies.
TEST_P(ArgumentTest, ArgumentIsASchemeNumberOrTheMessage) {
  const ArgumentCase c = GetParam();
  dos.parameters = c.parameters;
  TestDoc doc = numbered_doc(30);
  doc.colour_scheme = 2;
  // Capturing starts before the run, because the message is printed while the viewer is still
  // starting up.
  testing::internal::CaptureStdout();
  const RunEnd end = run_viewer(doc);
  const std::string out = testing::internal::GetCapturedStdout();
  if (c.valid) {
    EXPECT_EQ(end.kind, RunEnd::waiting_for_key);
    EXPECT_EQ(out, "");
    EXPECT_EQ(viewer.NormalAttr, c.normal_attr);
  } else {
    EXPECT_EQ(end.kind, RunEnd::exited);
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(out, "\nValid colours 0..18\n");
    // Ended without the shutdown: bright backgrounds and the hidden cursor stay.
    EXPECT_FALSE(machine.blink_enabled);
    EXPECT_TRUE(cursor_hidden());
  }
}

// Leading blanks and a sign are accepted, but a blank or letter after the digits is not. 256 must
// be refused and not wrap to 0 as a byte would. Two arguments give 0x07 even when the first is a
// valid 5, whose normal colour would be 0x0F.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ArgumentTest,
    ::testing::Values(ArgumentCase{{"5"}, true, 0x0F}, ArgumentCase{{"0"}, true, 0x07},
                      ArgumentCase{{"18"}, true, 0xF0}, ArgumentCase{{"  10"}, true, 0x1F},
                      ArgumentCase{{"+10"}, true, 0x1F}, ArgumentCase{{"-0"}, true, 0x07},
                      ArgumentCase{{"0000010"}, true, 0x07},  // only "000001" is read: scheme 1
                      ArgumentCase{{"19"}, false, 0}, ArgumentCase{{"-1"}, false, 0},
                      ArgumentCase{{"256"}, false, 0}, ArgumentCase{{"x"}, false, 0},
                      ArgumentCase{{"5x"}, false, 0}, ArgumentCase{{""}, false, 0},
                      ArgumentCase{{"-"}, false, 0}, ArgumentCase{{"5 "}, false, 0},
                      ArgumentCase{{"5", "x"}, true, 0x07}, ArgumentCase{{"x", "y"}, true, 0x07}));

// A single section is not worth a menu, so the viewer opens on the page with that section
// selected. The top row still names the M key, though it has no effect here.
TEST_F(ViewerTest, FirstScreenWithoutMenu) {
  TestDoc doc = numbered_doc(30);
  doc.menu = {"Only section"};
  doc.section_starts = {1};
  ASSERT_EQ(run_viewer(doc).kind, RunEnd::waiting_for_key);
  EXPECT_EQ(TrimRight(row_text(2)), "Line 1") << screen();
  EXPECT_EQ(TrimRight(row_text(24)), "Line 23");
  EXPECT_NE(row_text(1).find("<M>enu, <I>nfo "), std::string::npos);
  EXPECT_EQ(viewer.TopLine, 0);
  EXPECT_EQ(viewer.CurrentLine, 1);
  EXPECT_EQ(viewer.MenuSelection, 1);
  // M does nothing with a single entry.
  keys("m");
  ASSERT_EQ(resume().kind, RunEnd::waiting_for_key);
  EXPECT_EQ(TrimRight(row_text(2)), "Line 1");
}

// The values set first stand for what an earlier document left behind. Each must be back at its
// starting value once the new document is shown, or its first search, output or page would begin
// from the old one.
TEST_F(ViewerTest, StartResetsSearchAndOutputState) {
  search.SearchText = "old";
  search.MatchRow = 7;
  search.SearchGlobal = false;
  output.LastFileName = "old.txt";
  viewer.HorizOffset = 9;
  TestDoc doc = numbered_doc(30);
  doc.left_margin = 4;
  ASSERT_EQ(run_viewer(doc).kind, RunEnd::waiting_for_key);
  EXPECT_EQ(search.SearchText, "");
  EXPECT_EQ(search.MatchRow, 1);
  EXPECT_TRUE(search.SearchGlobal);
  EXPECT_EQ(output.LastFileName, "");
  EXPECT_EQ(viewer.HorizOffset, 0);
  EXPECT_EQ(viewer.MarginText, "    ");
  EXPECT_EQ(row_text(2, 1, 10), "    Line 1");
}

// The width is that of the longest entry, here the 12 characters of "Three  words" with both inner
// blanks, and shorter entries are filled up to it. Entries are numbered from 1.
TEST_F(ViewerTest, MenuEntriesAreMadeEvenAtStart) {
  TestDoc doc = numbered_doc(30);
  doc.menu = {"One  ", "Three  words", "x"};
  doc.section_starts = {1, 10, 20};
  load_test_doc(doc);
  PrepareMenuEntries();
  EXPECT_EQ(viewer.MenuWidth, 12);
  EXPECT_EQ(MenuEntries(1), "One         ");
  EXPECT_EQ(MenuEntries(2), "Three  words");
  EXPECT_EQ(MenuEntries(3), "x           ");
}

TEST_F(ViewerTest, NoMenuEntriesGiveWidthZero) {
  load_test_doc(numbered_doc(3));
  // An old width is put in first, to show that an empty menu resets it and does not just leave it
  // alone.
  viewer.MenuWidth = 9;
  PrepareMenuEntries();
  EXPECT_EQ(viewer.MenuWidth, 0);
}

TEST_F(ViewerTest, ShutdownPutsTheScreenBack) {
  // This colour is in force before the viewer starts. It is saved at the start, and the shutdown
  // has to bring it back and clear the screen with it.
  console.ConsoleAttr = 0x1E;
  ASSERT_EQ(run_viewer(numbered_doc(30)).kind, RunEnd::waiting_for_key);
  EXPECT_EQ(viewer.SavedTextAttr, 0x1E);
  keys("q");
  ASSERT_EQ(resume().kind, RunEnd::returned);
  Shutdown();  // ViewerMain's own step after the loop, run here on the state the loop left
  EXPECT_TRUE(machine.blink_enabled);
  EXPECT_FALSE(cursor_hidden());
  EXPECT_EQ(console.ConsoleAttr, 0x1E);
  EXPECT_EQ(TrimRight(row_text(2)), "");
  EXPECT_EQ(cell_attr(1, 2), 0x1E);
  EXPECT_EQ(cursor_x(), 1);
  EXPECT_EQ(cursor_y(), 1);
}

// The key is queued before the run, so the viewer does not stop to wait and ViewerMain goes
// through its own shutdown. The test above had to call Shutdown itself because it ended through
// resume.
TEST_F(ViewerTest, PlainQEndsViewerMainAfterTheShutdown) {
  keys("q");
  EXPECT_EQ(run_viewer(numbered_doc(30)).kind, RunEnd::returned);
  EXPECT_TRUE(machine.blink_enabled);
  EXPECT_EQ(TrimRight(row_text(2)), "");
}

// Gives each test a fresh directory tree with a current directory and two directories for the
// path. Both the current directory and PATH belong to the whole process, so they are saved before
// the test and restored after it.
class HelpLookupTest : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    base = tmp_.path();
    fs::create_directories(base / "cwd");
    fs::create_directories(base / "bin1");
    fs::create_directories(base / "bin2");
    old_cwd = fs::current_path();
    // Moves to an empty directory, so that a HELP.DOC where the tests were started cannot be found
    // first.
    fs::current_path(base / "cwd");
    const char* path = std::getenv("PATH");
    // The text is copied at once, as the pointer from getenv may no longer be valid after setenv.
    old_path = path ? path : "";
    had_path = path != nullptr;
  }
  void TearDown() override {
    // Leaves the temporary tree before tmp_ is destroyed along with the fixture.
    fs::current_path(old_cwd);
    // An unset PATH and an empty one are different states, so a flag records which of them to
    // restore.
    if (had_path)
      ::setenv("PATH", old_path.c_str(), 1);
    else
      ::unsetenv("PATH");
  }
  void set_path(const std::string& value) {
    ::setenv("PATH", value.c_str(), 1);
    // Sets up the dos state anew, including its data directory, so a test that wants its own
    // program_data_dir must assign it after set_path.
    init_dos({});  // the environment is taken when the program starts
  }
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // when the look-up runs.
  static void touch(const fs::path& p) { std::ofstream(p) << "Help\r\n"; }

  TempDir tmp_{"docview-viewer"};
  fs::path base, old_cwd;
  std::string old_path;
  bool had_path = false;
};

// bin1 comes first on the path but has no help file, so the search has to go on to the second
// directory.
TEST_F(HelpLookupTest, FoundOnlyAlongThePath) {
  touch(base / "bin2" / "HELP.DOC");
  set_path((base / "bin1").string() + ":" + (base / "bin2").string());
  ASSERT_EQ(run_viewer(numbered_doc(30)).kind, RunEnd::waiting_for_key);
  EXPECT_TRUE(viewer.HelpFound);
  EXPECT_EQ(fs::path(viewer.HelpPath), (base / "bin2" / "HELP.DOC").lexically_normal());
}

TEST_F(HelpLookupTest, ALongHostPathIsKeptWhole) {
  // The two directory names alone take 100 characters, so a path cut at 80 would lose the file
  // name and could not be opened.
  const fs::path deep = base / std::string(60, 'd') / std::string(40, 'e');
  fs::create_directories(deep);
  touch(deep / "HELP.DOC");
  set_path(deep.string());
  ASSERT_EQ(run_viewer(numbered_doc(30)).kind, RunEnd::waiting_for_key);
  ASSERT_GT(viewer.HelpPath.size(), 80u);
  EXPECT_EQ(fs::path(viewer.HelpPath), (deep / "HELP.DOC").lexically_normal());
  EXPECT_TRUE(fs::exists(viewer.HelpPath));
}

TEST_F(HelpLookupTest, CurrentDirectoryComesFirst) {
  touch(base / "cwd" / "HELP.DOC");
  touch(base / "bin1" / "HELP.DOC");
  set_path((base / "bin1").string());
  ASSERT_EQ(run_viewer(numbered_doc(30)).kind, RunEnd::waiting_for_key);
  EXPECT_TRUE(viewer.HelpFound);
  EXPECT_EQ(fs::path(viewer.HelpPath), (base / "cwd" / "HELP.DOC").lexically_normal());
}

TEST_F(HelpLookupTest, ThenTheInstallationsDataDirectory) {
  fs::create_directories(base / "data");
  touch(base / "data" / "HELP.DOC");
  set_path((base / "bin1").string());
  // Assigned after set_path, whose init_dos call would otherwise replace it with the directory
  // worked out from the executable.
  dos.program_data_dir = (base / "data").string();
  ASSERT_EQ(run_viewer(numbered_doc(30)).kind, RunEnd::waiting_for_key);
  EXPECT_TRUE(viewer.HelpFound);
  EXPECT_EQ(fs::path(viewer.HelpPath), (base / "data" / "HELP.DOC").lexically_normal());
  EXPECT_EQ(viewer.built_in_help, "");

  // The path comes before it.
  touch(base / "bin1" / "HELP.DOC");
  // The path is set again to read the environment afresh, which is why the data directory has to
  // be assigned a second time.
  set_path((base / "bin1").string());
  dos.program_data_dir = (base / "data").string();
  ASSERT_EQ(run_viewer(numbered_doc(30)).kind, RunEnd::waiting_for_key);
  EXPECT_EQ(fs::path(viewer.HelpPath), (base / "bin1" / "HELP.DOC").lexically_normal());
}

TEST_F(HelpLookupTest, TheDataDirectoryIsTakenFromTheExecutable) {
  // The test program lives in the build tree's tests/; the data directory is where an
  // installation beside it would keep its data.
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  // Has to be checked before n is used as a length: a failed readlink returns -1, which as a
  // size_t would be enormous. The call adds no closing zero either, so the string is built from n.
  ASSERT_GT(n, 0);
  const fs::path bin = fs::path(std::string(self, size_t(n))).parent_path();
  EXPECT_EQ(fs::path(installation_data_dir()), (bin / data_dir_from_bin).lexically_normal());
  init_dos({});
  EXPECT_EQ(program_data_dir(), installation_data_dir());
}

// Neither the current directory nor bin1 holds a help file. Without one the path stays empty and
// the top row must not offer F1.
TEST_F(HelpLookupTest, NoHelpFile) {
  set_path((base / "bin1").string());
  TestDoc doc = numbered_doc(30);
  doc.menu = {"Only section"};
  doc.section_starts = {1};
  ASSERT_EQ(run_viewer(doc).kind, RunEnd::waiting_for_key);
  EXPECT_FALSE(viewer.HelpFound);
  EXPECT_EQ(viewer.HelpPath, "");
  EXPECT_EQ(row_text(1).find(" F1, "), std::string::npos);
}

}  // namespace
