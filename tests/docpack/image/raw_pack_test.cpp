// docpack's raw mode end to end: the built docpack fills a copy of a real executable that
// carries the embedded areas (area_probe, which loads its document as the viewer does), plain
// and stripped; the copy runs and reports the areas and every decoded line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "doc/decode.h"
#include "doc/document.h"
#include "doc/embedded_areas.h"
#include "support/bytes.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/test_doc.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using RunResult = ProgramRun;

std::string slurp(const fs::path& p) { return read_whole_file(p); }

// The temporary stream closes at the end of the statement, so the file is complete before a test
// starts a program that reads it. An empty vector still creates an empty file, which the padding
// test uses as its info input.
void write_bytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

std::vector<uint8_t> bytes_of(const fs::path& p) {
  const std::string s = slurp(p);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// The generator is fully determined by its seed, so a failing comparison can be repeated with the
// same bytes. Each byte is the low eight bits of one draw.
std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) b = uint8_t(random());
  return bytes;
}

// GoogleTest builds a new fixture object for each test, so every test fills its own pair of probe
// copies and output names cannot clash between tests.
class RawPack : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path();
    fs::copy_file(AREA_PROBE, dir_ / "probe");
    fs::copy_file(AREA_PROBE, dir_ / "probe-stripped");
    // The strip tool rewrites the second copy in place. A fatal failure here makes GoogleTest skip
    // the test body, so no test runs on a copy that was not stripped.
    ASSERT_EQ(run({STRIP_TOOL, (dir_ / "probe-stripped").string()}).code, 0);
  }

  // Runs a program with its arguments, no shell; standard output and error are kept.
  RunResult run(const std::vector<std::string>& args) { return run_program(args, dir_); }

  // The arguments come by value, so putting the program's path in front changes only this copy and
  // a caller's table of cases stays as it was.
  RunResult docpack(std::vector<std::string> args) {
    args.insert(args.begin(), DOCPACK);
    return run(args);
  }

  std::string path(const char* name) const { return (dir_ / name).string(); }

  // The areas of `doc` packed raw into a copy of `viewer`, written as "out".
  RunResult pack_test_doc(const TestDoc& doc, const char* viewer) {
    std::vector<uint8_t> text, info;
    build_test_areas(doc, text, info);
    write_bytes(dir_ / "text.bin", text);
    write_bytes(dir_ / "info.bin", info);
    // The result goes back unchecked; the caller must assert code 0 before it runs or extracts
    // "out".
    return docpack({"--raw-text", path("text.bin"), "--raw-info", path("info.bin"), "--viewer", path(viewer),
                    "-o", path("out")});
  }

  TempDir tmp_{"docpack-raw"};
  fs::path dir_;
};

TEST_F(RawPack, RawThenExtractGivesBackBothAreasPlainAndStripped) {
  // Both inputs have exactly the length of their area, so no fill hides a lost tail. The different
  // seeds make an exchange of the two areas show up as a mismatch.
  const std::vector<uint8_t> text = random_bytes(doc_text_bytes, 1), info = random_bytes(doc_info_bytes, 2);
  write_bytes(dir_ / "text.bin", text);
  write_bytes(dir_ / "info.bin", info);
  for (const char* viewer : {"probe", "probe-stripped"}) {
    SCOPED_TRACE(viewer);
    const RunResult packed = docpack({"--raw-text", path("text.bin"), "--raw-info", path("info.bin"),
                                      "--viewer", path(viewer), "-o", path("out")});
    ASSERT_EQ(packed.code, 0) << packed.err;
    EXPECT_EQ(packed.err, "");
    struct stat st {};
    ASSERT_EQ(stat(path("out").c_str(), &st), 0);
    // The copy is started further down, so its owner needs the execute bit.
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
    // An equal size shows that the areas are filled in place and nothing is appended to the
    // executable.
    EXPECT_EQ(fs::file_size(dir_ / "out"), fs::file_size(dir_ / viewer));

    const RunResult extracted =
        docpack({"--extract", path("out"), "--raw-text", path("text.out"), "--raw-info", path("info.out")});
    ASSERT_EQ(extracted.code, 0) << extracted.err;
    EXPECT_TRUE(bytes_of(dir_ / "text.out") == text);
    EXPECT_TRUE(bytes_of(dir_ / "info.out") == info);

    // The packed program loads exactly these areas at start.
    ASSERT_EQ(run({path("out"), "dump", path("text.run"), path("info.run")}).code, 0);
    EXPECT_TRUE(bytes_of(dir_ / "text.run") == text);
    EXPECT_TRUE(bytes_of(dir_ / "info.run") == info);

    // Everything outside the two areas and the help area is the viewer's own bytes.
    std::vector<uint8_t> original = bytes_of(dir_ / viewer), copy = bytes_of(dir_ / "out");
    size_t differing = 0;
    for (size_t i = 0; i < original.size(); ++i) differing += original[i] != copy[i];
    // The sum is an upper bound, because a new byte may equal the one it replaces. The check
    // counts differing bytes and does not look at where they lie.
    EXPECT_LE(differing, doc_text_bytes + doc_info_bytes + help_area_bytes);

    // A packed copy is a viewer again: it can be filled anew.
    write_bytes(dir_ / "short.bin", {'x', '\r'});
    // The viewer is now the copy whose areas hold random bytes, so docpack has to find them
    // whatever document they carry. One short file serves as both inputs.
    const RunResult repacked = docpack({"--raw-text", path("short.bin"), "--raw-info", path("short.bin"),
                                        "--viewer", path("out"), "-o", path("out2")});
    ASSERT_EQ(repacked.code, 0) << repacked.err;
    ASSERT_EQ(
        docpack({"--extract", path("out2"), "--raw-text", path("text.out"), "--raw-info", path("info.out")})
            .code,
        0);
    // After 'x' and '\r' at indexes 0 and 1, everything from index 2 to the end must be fill. A
    // random byte left from the first packing would fail the comparison.
    std::vector<uint8_t> expected_text(doc_text_bytes, doc_text_fill),
        expected_info(doc_info_bytes, doc_info_fill);
    expected_text[0] = expected_info[0] = 'x';
    expected_text[1] = expected_info[1] = '\r';
    EXPECT_TRUE(bytes_of(dir_ / "text.out") == expected_text);
    EXPECT_TRUE(bytes_of(dir_ / "info.out") == expected_info);
  }
}

TEST_F(RawPack, TheViewerHoldsEachMarkerOnceAndDocpackNone) {
  for (const char* viewer : {"probe", "probe-stripped"}) {
    const std::vector<uint8_t> image = bytes_of(dir_ / viewer);
    // A single occurrence makes the place of an area unambiguous; a second one would give a search
    // two candidates. Stripping must not change that.
    EXPECT_EQ(occurrences(image, text_marker()), 1u) << viewer;
    EXPECT_EQ(occurrences(image, info_marker()), 1u) << viewer;
  }
  // A search through docpack's own file must find no area, so neither marker may stand in it as
  // one unbroken sequence.
  const std::vector<uint8_t> tool = bytes_of(DOCPACK);
  EXPECT_EQ(occurrences(tool, text_marker()), 0u);
  EXPECT_EQ(occurrences(tool, info_marker()), 0u);
}

TEST_F(RawPack, ShorterFilesArePaddedWithTheirFill) {
  write_bytes(dir_ / "text.bin", {'a', 'b', '\r'});
  write_bytes(dir_ / "info.bin", {});
  ASSERT_EQ(docpack({"--raw-text", path("text.bin"), "--raw-info", path("info.bin"), "--viewer",
                     path("probe"), "-o", path("out")})
                .code,
            0);
  ASSERT_EQ(run({path("out"), "dump", path("text.run"), path("info.run")}).code, 0);
  // The fills are written out as ' ' and 'I' instead of the named constants, so a changed constant
  // fails here even if docpack and the probe still agree with each other.
  std::vector<uint8_t> text(doc_text_bytes, ' ');
  text[0] = 'a', text[1] = 'b', text[2] = '\r';
  EXPECT_TRUE(bytes_of(dir_ / "text.run") == text);
  EXPECT_TRUE(bytes_of(dir_ / "info.run") == std::vector<uint8_t>(doc_info_bytes, 'I'));
}

TEST_F(RawPack, APackedProbeDecodesEveryLineAsSpecified) {
  TestDoc doc;
  struct {
    // Literals are split after a hex escape where the next character is itself a hex digit: "\x84"
    // followed directly by "cat" would take the 'c' into the escape. The s suffix keeps embedded
    // zero bytes; without it, a string starting with \x00 would be built empty.
    std::string bytes;
    // A tab comes out as eight blanks, and a stored line of 300 characters is cut to 255.
    std::string decoded;  // with controls kept
    bool is_run;
  } lines[] = {
      {"Plain text", "Plain text", false},
      {"", "", false},
      {"\x84"
       "cat\tdog",
       " the cat        dog", false},
      {"\x01"
       "\xC8\xC9",
       "\xC8\xC9", false},
      {"\x00\x07\x05"s, "     ", true},
      {"\x00"
       "B\x00\x00"
       "3"s,
       std::string(13, 'B'), true},
      {"\x1B\x4F"
       "x\x02",
       "xx", true},
      {"a\x06"
       "b\x04"
       "c~",
       "a\x06"
       "b\x04"
       "c~",
       false},
      {"[X:prog.exe]Run", "[X:prog.exe]Run", false},
      {std::string(300, 'w'), std::string(255, 'w'), false},
  };
  // The order matters: DecodeLine counts from 1, so the table's entry i is line i + 1 of the
  // document.
  for (const auto& l : lines) doc.lines.push_back(l.bytes);
  ASSERT_EQ(pack_test_doc(doc, "probe-stripped").code, 0);
  const RunResult decoded = run({path("out"), "decode"});
  ASSERT_EQ(decoded.code, 0) << decoded.err;

  std::string expected;
  // The same document is loaded into this process too, so its DecodeLine can be checked against
  // the table and then supply the output expected from the packed program.
  load_test_doc(doc);
  for (size_t i = 0; i < std::size(lines); ++i) {
    ASSERT_EQ(DecodeLine(int(i + 1), true), lines[i].decoded) << "line " << i + 1;
    // Each output line is the run flag, the text with controls kept and the text without them. The
    // texts are in hex, so their own blanks and control bytes cannot be mistaken for separators.
    expected += std::string(lines[i].is_run ? "1 " : "0 ") + hex(lines[i].decoded) + " " +
                hex(DecodeLine(int(i + 1), false)) + "\n";
  }
  EXPECT_EQ(decoded.out, expected);
}

TEST_F(RawPack, RefusesWithOneLineNamingTheProblem) {
  write_bytes(dir_ / "text.bin", {'a', '\r'});
  write_bytes(dir_ / "info.bin", {1});
  // One byte too many is the smallest excess: the areas hold 64,512 and 36,960 bytes, so the
  // messages below must name 64,513 and 36,961.
  write_bytes(dir_ / "long-text.bin", std::vector<uint8_t>(doc_text_bytes + 1, ' '));
  write_bytes(dir_ / "long-info.bin", std::vector<uint8_t>(doc_info_bytes + 1, 'I'));
  // This file is larger than both areas together (101,472 bytes), so it is not refused merely for
  // being too small to hold them.
  write_bytes(dir_ / "not-a-viewer", std::vector<uint8_t>(200000, 0x90));
  // The document may not hold a marker: the copy's areas could never be found again.
  std::vector<uint8_t> marked(100, ' ');
  const AreaMarker m = text_marker();
  // std::copy does not grow the vector, so the marker has to fit in the 90 bytes after offset 10.
  // Its place inside the text means that looking at the start alone would miss it.
  std::copy(m.begin(), m.end(), marked.begin() + 10);
  write_bytes(dir_ / "marked.bin", marked);

  struct {
    const char* name;
    std::string text, info, viewer, out;
    // Each row has one fault and is otherwise valid, so the message can only concern that fault.
    // Only this part is compared, which leaves the remaining wording free.
    std::string named;  // a part of the message
  } cases[] = {
      {"text longer than DocText", "long-text.bin", "info.bin", "probe", "out",
       "long-text.bin is 64,513 bytes, longer than DocText"},
      {"info longer than DocInfo", "text.bin", "long-info.bin", "probe", "out",
       "long-info.bin is 36,961 bytes, longer than DocInfo"},
      {"missing text", "nothing.bin", "info.bin", "probe", "out", "nothing.bin"},
      {"missing info", "text.bin", "nothing.bin", "probe", "out", "nothing.bin"},
      {"viewer without areas", "text.bin", "info.bin", "not-a-viewer", "out",
       "not-a-viewer holds no document areas"},
      {"missing viewer", "text.bin", "info.bin", "no-viewer", "out", "no-viewer"},
      {"output directory missing", "text.bin", "info.bin", "probe", "no-dir/out", "no-dir/out"},
      {"document holding a marker", "marked.bin", "info.bin", "probe", "out", "marker"},
  };
  // An earlier output exists before the first case, and each refused run must leave its content
  // untouched.
  std::ofstream(dir_ / "out") << "previous";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing the number of directory entries before and after also catches a temporary file
    // left behind under an unknown name.
    const size_t files_before = size_t(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    const RunResult r = docpack({"--raw-text", path(c.text.c_str()), "--raw-info", path(c.info.c_str()),
                                 "--viewer", path(c.viewer.c_str()), "-o", path(c.out.c_str())});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_EQ(slurp(dir_ / "out"), "previous");
    EXPECT_EQ(size_t(std::distance(fs::directory_iterator(dir_), fs::directory_iterator())), files_before);
  }

  // Extracting from something that is no viewer writes nothing.
  const RunResult r =
      docpack({"--extract", path("not-a-viewer"), "--raw-text", path("t.out"), "--raw-info", path("i.out")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("not-a-viewer"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "t.out"));
  EXPECT_FALSE(fs::exists(dir_ / "i.out"));
}

TEST_F(RawPack, ExtractingAreasTheSourceCannotSayIsRefused) {
  TestDoc doc;
  doc.lines = {"fine", std::string(300, 'a')};
  ASSERT_EQ(pack_test_doc(doc, "probe").code, 0);
  // Both destinations are tried: a refusal must print no partial source and create no file.
  for (bool to_file : {false, true}) {
    SCOPED_TRACE(to_file ? "-o" : "standard output");
    std::vector<std::string> args = {"--extract", path("out")};
    if (to_file) args.insert(args.end(), {"-o", path("doc.dvs")});
    const RunResult r = docpack(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("line 2 of the document"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("300 characters"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "doc.dvs"));
  }
}

TEST_F(RawPack, CommandLineMistakesAreRefused) {
  write_bytes(dir_ / "text.bin", {'a', '\r'});
  // The files named in the rows exist, so a refusal comes from the command line itself: a missing
  // option, an option without its value, an unknown one or a stray argument.
  struct {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"--help"}, 0},
      {{}, 1},
      {{"--bogus"}, 1},
      {{"--raw-text", path("text.bin"), "-o", path("out")}, 1},
      {{"--raw-text", path("text.bin"), "--raw-info", path("text.bin")}, 1},
      {{"--raw-text", path("text.bin"), "--raw-info", path("text.bin"), "-o"}, 1},
      {{"--extract", path("probe"), "--raw-text", path("t.out")}, 1},
      {{"--raw-text", path("text.bin"), "--raw-info", path("text.bin"), "-o", path("out"), "stray"}, 1},
  };
  for (const auto& c : cases) {
    const RunResult r = docpack(c.args);
    EXPECT_EQ(r.code, c.code) << (c.args.empty() ? "(no arguments)" : c.args[0]);
    if (c.code == 0) {
      EXPECT_NE(r.out.find("--raw-text"), std::string::npos);
    }
  }
  // Checked once after the loop, this covers every row that names one of these outputs.
  EXPECT_FALSE(fs::exists(dir_ / "out"));
  EXPECT_FALSE(fs::exists(dir_ / "t.out"));
}

TEST_F(RawPack, TheDefaultViewerIsTheDocviewBesideDocpack) {
  fs::create_directory(dir_ / "bin");
  fs::copy_file(DOCPACK, dir_ / "bin" / "docpack");
  fs::permissions(dir_ / "bin" / "docpack", fs::perms::owner_exec, fs::perm_options::add);
  // The neighbour named docview is the probe, so the packed result understands "dump" and shows
  // which viewer was taken.
  fs::copy_file(dir_ / "probe", dir_ / "bin" / "docview");
  write_bytes(dir_ / "text.bin", {'h', 'i', '\r'});
  write_bytes(dir_ / "info.bin", {});
  // The docpack helper would start the built program in its own directory; this run must start the
  // copy, whose neighbour is the docview placed above.
  const RunResult r = run({(dir_ / "bin" / "docpack").string(), "--raw-text", path("text.bin"), "--raw-info",
                           path("info.bin"), "-o", path("out")});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(run({path("out"), "dump", path("text.run"), path("info.run")}).code, 0);
  // The dumped text is padded to the full area, so only the three bytes of the input and the first
  // blank of the fill are compared.
  EXPECT_EQ(slurp(dir_ / "text.run").substr(0, 4), "hi\r ");
}

}  // namespace
