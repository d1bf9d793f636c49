// docpack's source modes end to end: the built docpack builds a copy of a program that carries
// the embedded areas (area_probe, which loads them as the viewer does), checks, extracts and
// builds again; a refused source leaves no file behind and an existing one untouched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Result = ProgramRun;

std::string slurp(const fs::path& p) { return read_whole_file(p); }

// The loop variable is unsigned so that bytes above 0x7F index the digit table correctly: 0x82
// gives 8 and 2, where a signed char would shift to a negative index.
std::string hex(const std::string& text) {
  constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

class DocpackCommands : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = tmp_.path(); }

  // Works in dir_, where the run also leaves its two captures; a test that counts the directory's
  // files has to include them.
  Result run(const std::vector<std::string>& args) { return run_program(args, dir_); }
  // Takes its arguments by value, since the program's path is put in front of them and the
  // caller's list must stay as it was.
  Result docpack(std::vector<std::string> args) {
    args.insert(args.begin(), DOCPACK);
    return run(args);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // The stream is a temporary, so the file is flushed and closed when the statement ends and a
  // program started next reads it whole. An existing file of that name is replaced.
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  TempDir tmp_{"docpack-cli"};
  fs::path dir_;
};

// Five lines of text from twelve of source. With section breaks on, each of the two sections also
// puts a "~" line before itself, so the document has 5 + 2 = 7 lines.
const std::string sample =
    "@title Sample\n"
    "@info About it\n"
    "@section-breaks on\n"
    "The title page of the other thing\n"
    "@section One\n"
    "{1}Bold{/} and\ttab\n"
    "[X:echo Hello from a program] Say hello\n"
    "@picture\n"
    "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\n"
    "@end\n"
    "@section Two\n"
    "caf\xC3\xA9\n";

TEST_F(DocpackCommands, TheBuiltProgramDecodesEveryLineAsWritten) {
  write("doc.dvs", sample);
  const Result built = docpack({path("doc.dvs"), "-o", path("out"), "--viewer", AREA_PROBE});
  ASSERT_EQ(built.code, 0) << built.err;
  EXPECT_EQ(built.err, "");
  const Result decoded = run({path("out"), "decode"});
  ASSERT_EQ(decoded.code, 0);
  // run kind, text with controls kept, text with controls dropped
  auto line = [](bool run, const std::string& kept, const std::string& dropped) {
    // Both texts are compared in hex, so that control bytes and bytes above 0x7F show up readably
    // in a failure.
    return std::string(run ? "1 " : "0 ") + hex(kept) + " " + hex(dropped) + "\n";
  };
  // The tab follows "Bold and", which is 8 characters wide because the highlight bytes take no
  // column. The next stop is 8 further on, hence eight blanks.
  const std::string tab8(8, ' ');
  // The UTF-8 of the source comes back as single code page 437 bytes: the box characters as C9 CD
  // BB, the accented e as 82. The picture's line is the one with run kind 1.
  EXPECT_EQ(
      decoded.out,
      line(false, "The title page of the other thing", "The title page of the other thing") +
          line(false, "~", "~") +
          line(false,
               "\x06"
               "Bold\x05 and" +
                   tab8 + "tab",
               "Bold and" + tab8 + "tab") +
          line(false, "[X:echo Hello from a program] Say hello", "[X:echo Hello from a program] Say hello") +
          line(true, "\xC9\xCD\xBB", "\xC9\xCD\xBB") + line(false, "~", "~") +
          line(false, "caf\x82", "caf\x82"));
}

TEST_F(DocpackCommands, SourceViewerSourceViewerGivesTheSameAreas) {
  write("doc.dvs", slurp(DOCVIEW_SOURCE_DIR "/docs/manual.dvs"));
  ASSERT_EQ(docpack({path("doc.dvs"), "-o", path("first"), "--viewer", AREA_PROBE}).code, 0);
  const Result extracted = docpack({"--extract", path("first")});
  ASSERT_EQ(extracted.code, 0) << extracted.err;
  EXPECT_EQ(extracted.err, "");
  write("again.dvs", extracted.out);
  // The packed copy serves as the viewer for the second build.
  const Result rebuilt = docpack({path("again.dvs"), "-o", path("second"), "--viewer", path("first")});
  ASSERT_EQ(rebuilt.code, 0) << rebuilt.err;
  ASSERT_EQ(run({path("first"), "dump", path("t1"), path("i1")}).code, 0);
  ASSERT_EQ(run({path("second"), "dump", path("t2"), path("i2")}).code, 0);
  EXPECT_TRUE(slurp(dir_ / "t1") == slurp(dir_ / "t2"));
  EXPECT_TRUE(slurp(dir_ / "i1") == slurp(dir_ / "i2"));
  // The second build started from a program that already carried areas, so equal files mean that
  // packing replaced them and added nothing.
  EXPECT_TRUE(slurp(dir_ / "first") == slurp(dir_ / "second"));
  // -o writes the extracted source to a file instead.
  ASSERT_EQ(docpack({"--extract", path("second"), "-o", path("third.dvs")}).code, 0);
  EXPECT_EQ(slurp(dir_ / "third.dvs"), extracted.out);
}

TEST_F(DocpackCommands, CheckShowsTheSizesAndWritesNothing) {
  write("doc.dvs", sample);
  const Result checked = docpack({"--check", path("doc.dvs")});
  ASSERT_EQ(checked.code, 0) << checked.err;
  for (const char* part :
       {"the document fits", "lines:        7 of 16,800", "sections:     2 of 140, menu entries 2 of 56",
        "DocText:", "of 64,512 bytes", "DocInfo:", "of 36,960 bytes", "compression:", "ratio"})
    EXPECT_NE(checked.out.find(part), std::string::npos) << part << "\n" << checked.out;
  // An output file left behind by --check would make this 4.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()),
            3);  // doc.dvs and the two captures
}

TEST_F(DocpackCommands, ARefusedSourceWritesNothingAndSaysWhere) {
  write("doc.dvs", "@title fine\n@info " + std::string(59, 'i') + "\ntext\n");
  const Result refused = docpack({path("doc.dvs"), "-o", path("out"), "--viewer", AREA_PROBE});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err,
            "docpack: " + path("doc.dvs") + ":2:7: an information line is 59 characters long (at most 58)\n");
  EXPECT_FALSE(fs::exists(dir_ / "out"));
  // An existing output stays as it was.
  write("out", "old contents");
  EXPECT_EQ(docpack({path("doc.dvs"), "-o", path("out"), "--viewer", AREA_PROBE}).code, 1);
  EXPECT_EQ(slurp(dir_ / "out"), "old contents");
  EXPECT_EQ(docpack({"--check", path("doc.dvs")}).code, 1);
}

TEST_F(DocpackCommands, MisuseIsReported) {
  write("doc.dvs", "text\n");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Where the fault lies in a file, just its name is looked for, so the rest of the wording may
  // change. The fourth and sixth cases give a plain text file where a viewer is expected.
  const Case cases[] = {
      {{path("doc.dvs")}, "building needs -o OUT"},
      {{path("doc.dvs"), path("doc.dvs"), "-o", path("out")}, "give one SOURCE"},
      {{path("missing.dvs"), "-o", path("out"), "--viewer", AREA_PROBE}, "missing.dvs"},
      {{path("doc.dvs"), "-o", path("out"), "--viewer", path("doc.dvs")}, "doc.dvs"},
      {{"--check", path("doc.dvs"), "-o", path("out")}, "--check takes no -o"},
      {{"--extract", path("doc.dvs")}, "doc.dvs"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    const Result r = docpack(args);
    EXPECT_EQ(r.code, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Checked after all the cases, since four of them name this same output.
  EXPECT_FALSE(fs::exists(dir_ / "out"));
  const Result help = docpack({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* mode : {"docpack SOURCE -o OUT [--viewer VIEWER]", "docpack --check SOURCE",
                           "docpack --extract VIEWER", "--raw-text"})
    EXPECT_NE(help.out.find(mode), std::string::npos) << mode;
}

}  // namespace
