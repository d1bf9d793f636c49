// The help text that docpack carries into each viewer: the area's encoding, the choice of file
// (the build tree's HELP.DOC by default, --help-file, --no-help-file) and its limits, what
// --check and --extract say of it, and the text that the packed program finds at run time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "doc/embedded_areas.h"
#include "docpack/image/help.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The lengths are both ends of the range, one byte, and 300, which needs both bytes of the length
// word. The decoder must give back the same text for each of them.
TEST(HelpArea, EncodesAndDecodesEveryLength) {
  for (const size_t length : {size_t(0), size_t(1), size_t(300), help_text_max_bytes}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> text(length);
    // The step of 7 is odd, so the low byte runs through all 256 values before it repeats: 1, 8,
    // 15 and so on. At i = 73 it is 512, stored as 0, so the 300-byte text holds a zero byte and a
    // decoder that stopped at the first zero would fail.
    for (size_t i = 0; i < length; ++i) text[i] = uint8_t(i * 7 + 1);
    const std::vector<uint8_t> area = encode_help_area(text);
    ASSERT_EQ(area.size(), help_area_bytes);
    // The length comes first, low byte before high: 300 is 0x012C, so area[0] is 0x2C and area[1]
    // is 0x01.
    EXPECT_EQ(area[0] | (area[1] << 8), int(length));
    for (size_t i = help_text_at + length; i < help_area_bytes; ++i) ASSERT_EQ(area[i], 0) << i;
    std::vector<uint8_t> back;
    std::string problem;
    ASSERT_TRUE(decode_help_area(area, back, problem)) << problem;
    EXPECT_TRUE(back == text);
  }
  // A length word past the area is refused, not read past.
  std::vector<uint8_t> area(help_area_bytes, 0);
  // With a limit of 8,190 the word becomes 8,191, or 0x1FFF, stored as 0xFF then 0x1F: the
  // smallest length that must be refused.
  area[0] = uint8_t((help_text_max_bytes + 1) & 0xFF);
  area[1] = uint8_t((help_text_max_bytes + 1) >> 8);
  std::vector<uint8_t> back;
  std::string problem;
  EXPECT_FALSE(decode_help_area(area, back, problem));
  EXPECT_NE(problem.find("runs past the area"), std::string::npos) << problem;
}

// GoogleTest makes a new fixture object for each test, so each starts with its own directory
// holding just doc.dvs. The tests run docpack as a separate process and judge it by exit code,
// output and the files it leaves.
class DocpackHelp : public ::testing::Test {
 protected:
  void SetUp() override { write("doc.dvs", "@title Helped\nOne line\n"); }

  // The list is taken by value, so putting the program's path in front leaves the caller's copy
  // unchanged.
  ProgramRun docpack(std::vector<std::string> args) {
    args.insert(args.begin(), DOCPACK);
    return run_program(args, dir_);
  }
  // Builds doc.dvs into a copy of the probe with the extra options; the probe's help text.
  std::string packed_help(const std::vector<std::string>& options) {
    // The result always goes to "out", so a later call replaces it. Tests that use path("out")
    // afterwards see the program from the latest successful build.
    std::vector<std::string> args = {path("doc.dvs"), "-o", path("out"), "--viewer", AREA_PROBE};
    args.insert(args.end(), options.begin(), options.end());
    const ProgramRun built = docpack(args);
    // This has to be EXPECT: ASSERT returns without a value, which a function returning a string
    // cannot do.
    EXPECT_EQ(built.code, 0) << built.err;
    const ProgramRun shown = run_program({path("out"), "help"}, dir_);
    EXPECT_EQ(shown.code, 0);
    return shown.out;
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const std::string& text) {
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before a program is started on it.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  // Members are initialised in the order of declaration, so tmp_ must stay above dir_, which takes
  // its path.
  TempDir tmp_{"docpack-help"};
  fs::path dir_ = tmp_.path();
};

const std::string build_tree_help = DOCVIEW_BINARY_DIR "/share/HELP.DOC";

TEST_F(DocpackHelp, TheChosenTextTravelsInThePackedProgram) {
  EXPECT_EQ(default_help_path(), "");  // the test program is no docpack: nothing beside it
  // One line ends in CR LF and the other in LF, so any conversion of line ends on the way would
  // show.
  write("mine.txt", "Keys: none\r\nAnd a second line\n");
  EXPECT_EQ(packed_help({"--help-file", path("mine.txt")}), "Keys: none\r\nAnd a second line\n");
  EXPECT_EQ(packed_help({"--no-help-file"}), "");
  // By default, the HELP.DOC of the build tree that docpack belongs to.
  EXPECT_EQ(packed_help({}), read_whole_file(build_tree_help));
  // Raw mode carries it the same way.
  write("text.bin", "x\r");
  write("info.bin", "");
  ASSERT_EQ(docpack({"--raw-text", path("text.bin"), "--raw-info", path("info.bin"), "--viewer", AREA_PROBE,
                     "-o", path("raw"), "--help-file", path("mine.txt")})
                .code,
            0);
  EXPECT_EQ(run_program({path("raw"), "help"}, dir_).out, read_whole_file(dir_ / "mine.txt"));
  // A copy packed anew with --no-help-file loses the text of the viewer it was made from.
  ASSERT_EQ(docpack({path("doc.dvs"), "-o", path("again"), "--viewer", path("raw"), "--no-help-file"}).code,
            0);
  EXPECT_EQ(run_program({path("again"), "help"}, dir_).out, "");
}

TEST_F(DocpackHelp, RefusedHelpWritesNothing) {
  write("full.txt", std::string(help_text_max_bytes, 'h'));
  write("over.txt", std::string(help_text_max_bytes + 1, 'h'));
  const AreaMarker marker = help_marker();
  // The marker's bytes come from help_marker(), so the case still holds if the marker changes.
  write("marked.txt", "text " + std::string(marker.begin(), marker.end()) + " more");
  // A text of exactly the limit is accepted, which puts the boundary between 8,190 and 8,191
  // bytes.
  EXPECT_EQ(packed_help({"--help-file", path("full.txt")}).size(), help_text_max_bytes);
  // The successful build above left "out" behind; it must go, or the check below that no output
  // exists would fail.
  fs::remove(dir_ / "out");
  struct Case {
    std::vector<std::string> options;
    const char* message;
  };
  // The third case uses full.txt, accepted on its own just above, so its refusal can come only
  // from the pair of options.
  const Case cases[] = {
      {{"--help-file", path("over.txt")}, "is 8,191 bytes, longer than the help area (8,190 bytes)"},
      {{"--help-file", path("missing.txt")}, "missing.txt"},
      {{"--help-file", path("full.txt"), "--no-help-file"}, "exclude each other"},
      {{"--help-file", path("marked.txt")}, "holds an area marker"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {path("doc.dvs"), "-o", path("out"), "--viewer", AREA_PROBE};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramRun r = docpack(args);
    EXPECT_EQ(r.code, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "out")) << c.message;
  }
}

TEST_F(DocpackHelp, CheckAndExtractSayWhatIsCarried) {
  const ProgramRun checked = docpack({"--check", path("doc.dvs")});
  ASSERT_EQ(checked.code, 0) << checked.err;
  const std::string size = std::to_string(fs::file_size(build_tree_help));
  EXPECT_NE(checked.out.find("  help:         " + build_tree_help + ", " + size + " of 8,190 bytes\n"),
            std::string::npos)
      << checked.out;
  EXPECT_NE(docpack({"--check", path("doc.dvs"), "--no-help-file"}).out.find("  help:         none\n"),
            std::string::npos);
  // A missing help file is an error for --check too, although no program is being built.
  EXPECT_EQ(docpack({"--check", path("doc.dvs"), "--help-file", path("missing.txt")}).code, 1);

  write("mine.txt", "Help: here\n");
  // Called for the program it leaves in "out"; the returned text is not needed.
  packed_help({"--help-file", path("mine.txt")});
  const ProgramRun extracted = docpack({"--extract", path("out"), "--help-file", path("back.txt")});
  ASSERT_EQ(extracted.code, 0) << extracted.err;
  EXPECT_NE(extracted.out.find("One line"), std::string::npos);
  // "Help: here" is ten characters and the line feed makes 11. The comparison is of the whole of
  // stderr, so any further message fails the test; the document itself goes to stdout.
  EXPECT_EQ(extracted.err, "docpack: " + path("out") + " carries a help text of 11 bytes, written to " +
                               path("back.txt") + "\n");
  EXPECT_EQ(read_whole_file(dir_ / "back.txt"), "Help: here\n");
  // The raw extract writes it too when asked.
  const ProgramRun raw = docpack({"--extract", path("out"), "--raw-text", path("t.bin"), "--raw-info",
                                  path("i.bin"), "--help-file", path("raw.txt")});
  ASSERT_EQ(raw.code, 0) << raw.err;
  EXPECT_EQ(read_whole_file(dir_ / "raw.txt"), "Help: here\n");

  // This replaces "out" with a program that has no help text, for the checks down to the end of
  // the test.
  packed_help({"--no-help-file"});
  const ProgramRun none = docpack({"--extract", path("out"), "--help-file", path("none.txt")});
  // Asking for the help text by name turns its absence into an error, and no empty file may be
  // left. Without the option, the last check expects just a note on stderr.
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(none.err.find("carries no help text"), std::string::npos) << none.err;
  EXPECT_FALSE(fs::exists(dir_ / "none.txt"));
  EXPECT_EQ(docpack({"--extract", path("out")}).err, "docpack: " + path("out") + " carries no help text\n");
}

TEST_F(DocpackHelp, APackedProgramKnowsItCarriesADocument) {
  // The probe answers by exit code: 3 while its areas are unfilled, 0 once docpack has put a
  // document in.
  EXPECT_EQ(run_program({AREA_PROBE, "present"}, dir_).code, 3);
  packed_help({});
  EXPECT_EQ(run_program({path("out"), "present"}, dir_).code, 0);
}

}  // namespace
