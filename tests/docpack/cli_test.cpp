// docpack's source modes end to end: the built docpack builds a copy of a program that carries
// the embedded areas (area_probe, which loads them as the viewer does), checks, extracts and
// builds again; a refused source leaves no file behind and an existing one untouched. And what
// no document comes from: FIFOs and devices, files too large, nesting too deep, a docpack
// ended while it writes, memory running out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "doc/document.h"
#include "docpack/image/image.h"
#include "docpack/import/import.h"
#include "docpack/source/source.h"
#include "support/bytes.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Result = ProgramRun;

std::string slurp(const fs::path& p) { return read_whole_file(p); }

class DocpackCommands : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = tmp_.path(); }

  Result run(const std::vector<std::string>& args) { return run_program(args, dir_); }
  Result docpack(std::vector<std::string> args) {
    args.insert(args.begin(), DOCPACK);
    return run(args);
  }
  // A run that is ended, and fails, should docpack hang.
  Result guarded(std::vector<std::string> args, RunGuard guard = {}) {
    args.insert(args.begin(), DOCPACK);
    return run_program_guarded(args, dir_, guard);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  TempDir tmp_{"docpack-cli"};
  fs::path dir_;
};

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
    return std::string(run ? "1 " : "0 ") + hex(kept) + " " + hex(dropped) + "\n";
  };
  const std::string tab8(8, ' ');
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
  // No warnings: only the note on the help text that the build carried.
  const size_t help_bytes = slurp(DOCVIEW_SOURCE_DIR "/docs/HELP.DOC").size();
  EXPECT_EQ(extracted.err, "docpack: " + path("first") + " carries a help text of " +
                               std::to_string(help_bytes) + " bytes (--help-file FILE writes it out)\n");
  write("again.dvs", extracted.out);
  // The packed copy serves as the viewer for the second build.
  const Result rebuilt = docpack({path("again.dvs"), "-o", path("second"), "--viewer", path("first")});
  ASSERT_EQ(rebuilt.code, 0) << rebuilt.err;
  ASSERT_EQ(run({path("first"), "dump", path("t1"), path("i1")}).code, 0);
  ASSERT_EQ(run({path("second"), "dump", path("t2"), path("i2")}).code, 0);
  EXPECT_TRUE(slurp(dir_ / "t1") == slurp(dir_ / "t2"));
  EXPECT_TRUE(slurp(dir_ / "i1") == slurp(dir_ / "i2"));
  EXPECT_TRUE(slurp(dir_ / "first") == slurp(dir_ / "second"));
  // -o writes the extracted source to a file instead.
  ASSERT_EQ(docpack({"--extract", path("second"), "-o", path("third.dvs")}).code, 0);
  EXPECT_EQ(slurp(dir_ / "third.dvs"), extracted.out);
}

TEST_F(DocpackCommands, ExtractNeverWritesOverTheViewerItReads) {
  write("doc.dvs", sample);
  ASSERT_EQ(docpack({path("doc.dvs"), "-o", path("viewer"), "--viewer", AREA_PROBE}).code, 0);
  const std::string packed = slurp(dir_ / "viewer");
  fs::create_symlink(path("viewer"), path("soft"));
  fs::create_hard_link(path("viewer"), path("hard"));
  for (const std::string& out : {path("viewer"), path("soft"), path("hard")}) {
    const Result refused = docpack({"--extract", path("viewer"), "-o", out});
    EXPECT_EQ(refused.code, 1) << out;
    EXPECT_NE(refused.err.find("is the viewer being read"), std::string::npos) << refused.err;
    EXPECT_TRUE(slurp(dir_ / "viewer") == packed) << out;
    // The raw areas are refused there too.
    EXPECT_EQ(docpack({"--extract", path("viewer"), "--raw-text", out, "--raw-info", path("info.bin")}).code,
              1);
    EXPECT_TRUE(slurp(dir_ / "viewer") == packed) << out;
  }
  // "-o -" is standard output, the same as no -o, and makes no file named "-".
  const Result printed = docpack({"--extract", path("viewer"), "-o", "-"});
  ASSERT_EQ(printed.code, 0) << printed.err;
  EXPECT_EQ(printed.out, docpack({"--extract", path("viewer")}).out);
  EXPECT_FALSE(fs::exists(dir_ / "-"));
}

TEST_F(DocpackCommands, BuildToStandardOutputGivesTheSameViewer) {
  write("doc.dvs", sample);
  ASSERT_EQ(docpack({path("doc.dvs"), "-o", path("viewer"), "--viewer", AREA_PROBE}).code, 0);
  const Result piped = docpack({path("doc.dvs"), "-o", "-", "--viewer", AREA_PROBE});
  ASSERT_EQ(piped.code, 0) << piped.err;
  EXPECT_TRUE(piped.out == slurp(dir_ / "viewer"));
  EXPECT_FALSE(fs::exists(dir_ / "-"));
}

// --areas: the two areas alone, as a build carries them, to a file, standard output, and from
// standard input; what belongs to a viewer is refused with it.
TEST_F(DocpackCommands, TheAreasAloneAreWhatABuildCarries) {
  write("doc.dvs", sample);
  ASSERT_EQ(docpack({path("doc.dvs"), "-o", path("viewer"), "--viewer", AREA_PROBE}).code, 0);
  ASSERT_EQ(run({path("viewer"), "dump", path("text.bin"), path("info.bin")}).code, 0);
  const std::string carried = slurp(dir_ / "text.bin") + slurp(dir_ / "info.bin");
  ASSERT_EQ(carried.size(), doc_text_bytes + doc_info_bytes);
  const Result to_file = docpack({path("doc.dvs"), "--areas", "-o", path("areas.bin")});
  ASSERT_EQ(to_file.code, 0) << to_file.err;
  EXPECT_TRUE(slurp(dir_ / "areas.bin") == carried);
  const Result piped = docpack({path("doc.dvs"), "--areas", "-o", "-"});
  ASSERT_EQ(piped.code, 0) << piped.err;
  EXPECT_TRUE(piped.out == carried);
  const Result from_stdin =
      run({"/bin/sh", "-c", "exec \"$0\" - --from source --areas -o - < \"$1\"", DOCPACK, path("doc.dvs")});
  ASSERT_EQ(from_stdin.code, 0) << from_stdin.err;
  EXPECT_TRUE(from_stdin.out == carried);
  for (const std::vector<std::string>& misuse :
       {std::vector<std::string>{path("doc.dvs"), "--areas"},
        {path("doc.dvs"), "--areas", "-o", path("x"), "--viewer", AREA_PROBE},
        {path("doc.dvs"), "--areas", "-o", path("x"), "--opens-files"}}) {
    const Result refused = docpack(misuse);
    EXPECT_EQ(refused.code, 1) << refused.err;
    EXPECT_FALSE(fs::exists(dir_ / "x"));
  }
}

TEST_F(DocpackCommands, ThisProjectsReadmeBecomesAViewerWithASectionMenu) {
  write("README.md", slurp(DOCVIEW_SOURCE_DIR "/README.md"));
  const Result built = docpack({path("README.md"), "-o", path("readme"), "--viewer", AREA_PROBE});
  ASSERT_EQ(built.code, 0) << built.err;
  EXPECT_EQ(built.err.find("warning"), std::string::npos) << built.err;
  EXPECT_NE(built.err.find("shown by stand-ins"), std::string::npos) << built.err;  // "~" in a path
  const Result source = docpack({"--extract", path("readme")});
  ASSERT_EQ(source.code, 0) << source.err;
  size_t sections = 0;
  for (size_t at = 0; (at = source.out.find("\n@section ", at)) != std::string::npos; ++at) ++sections;
  EXPECT_GE(sections, 2u) << source.out;
  // Every line fits beside the left margin of 1, code and tables included: the README reads
  // without sideways scrolling.
  std::istringstream decoded(run({path("readme"), "decode"}).out);
  int line_number = 0;
  for (std::string line; std::getline(decoded, line);) {
    ++line_number;
    const std::string text_hex = line.substr(line.rfind(' ') + 1);
    EXPECT_LE(text_hex.size() / 2, 79u) << "line " << line_number << ": " << text_hex;
  }
  EXPECT_GT(line_number, 100);
  // The extracted source builds the same viewer again, byte for byte.
  write("readme.dvs", source.out);
  ASSERT_EQ(docpack({path("readme.dvs"), "-o", path("again"), "--viewer", AREA_PROBE}).code, 0);
  EXPECT_TRUE(slurp(dir_ / "readme") == slurp(dir_ / "again"));
  // --check tells what the import made.
  const Result checked = docpack({"--check", path("README.md")});
  ASSERT_EQ(checked.code, 0);
  EXPECT_NE(checked.out.find("import:       from Markdown, 0 warnings"), std::string::npos) << checked.out;
}

// The licence command that the README gives: its pattern starts a section at each numbered
// heading of a licence, and not at a line of running text that begins with a number.
TEST_F(DocpackCommands, TheReadmesLicenceCommandFindsTheNumberedHeadings) {
  const std::string readme = slurp(DOCVIEW_SOURCE_DIR "/README.md");
  const size_t option = readme.find("--sections '");
  ASSERT_NE(option, std::string::npos);
  const size_t from = option + std::string("--sections '").size();
  const std::string pattern = readme.substr(from, readme.find('\'', from) - from);
  write("LICENSE",
        "  0. Definitions.\n\n"
        "  \"This License\" means this text, except as set out in section\n"
        "  7.  This requirement modifies the one of section 4.\n\n"
        "  1. Source Code.\n\n"
        "  The source code of a work.\n");
  const Result checked = docpack({"--check", path("LICENSE"), "--from", "text", "--sections", pattern});
  ASSERT_EQ(checked.code, 0) << checked.err;
  EXPECT_NE(checked.out.find("sections:     2 of"), std::string::npos) << pattern << "\n" << checked.out;
  const fs::path gpl = fs::path(DOCVIEW_SOURCE_DIR) / "tests/docpack/corpus/text/GPL-3";
  const Result real = docpack({"--check", gpl.string(), "--from", "text", "--sections", pattern});
  ASSERT_EQ(real.code, 0) << real.err;
  EXPECT_NE(real.out.find("sections:     18 of"), std::string::npos) << real.out;
}

TEST_F(DocpackCommands, AChangelogWithNamesOfOtherScriptsPacksWithWarnings) {
  write("changelog",
        "tool (1.2) unstable; urgency=medium\n\n"
        "  * Fix the \xE2\x80\x9Cquoted\xE2\x80\x9D path ~/.config \xE2\x80\x94 thanks to Ji\xC5\x99\xC3\xAD "
        "Dvo\xC5\x99\xC3\xA1k.\n"
        "  * Translation by \xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9 and \xE7\x8E\x8B.\n\n"
        " -- \xC5\x81ukasz Maintainer <l@example.org>  Mon, 01 Jan 2024 00:00:00 +0000\n");
  const Result built =
      docpack({path("changelog"), "--from", "text", "-o", path("out"), "--viewer", AREA_PROBE});
  ASSERT_EQ(built.code, 0) << built.err;
  EXPECT_NE(built.err.find(path("changelog") +
                           ": 2 runs of other scripts shown in Latin letters (first at 4:20, 4:32)"),
            std::string::npos)
      << built.err;
  EXPECT_NE(built.err.find("2 warnings, 7 characters shown by stand-ins"), std::string::npos) << built.err;
  const Result decoded = run({path("out"), "decode"});
  EXPECT_NE(decoded.out.find(hex("Jir\xA1 Dvor\xA0k")), std::string::npos);
  EXPECT_NE(decoded.out.find(hex("Translation by Dmitrij and wang.")), std::string::npos);
  // With --strict the warnings are errors, and nothing is written.
  const Result strict = docpack(
      {path("changelog"), "--from", "text", "--strict", "-o", path("strict"), "--viewer", AREA_PROBE});
  EXPECT_EQ(strict.code, 1);
  EXPECT_NE(strict.err.find("2 problems; nothing was written"), std::string::npos) << strict.err;
  EXPECT_FALSE(fs::exists(dir_ / "strict"));
}

// A docpack without its transliteration module beside it or in an installation (copied alone)
// still packs: other scripts are "?", and one warning says why. It never looks in the current
// directory, where a document's own files lie.
TEST_F(DocpackCommands, WithoutItsTransliterationModuleDocpackShowsQuestionMarksAndSaysWhy) {
  const fs::path alone = dir_ / "alone" / "bin";
  fs::create_directories(alone);
  fs::copy_file(DOCPACK, alone / "docpack");
  fs::copy_file(fs::path(DOCPACK).parent_path() / "docpack-transliterate.so",
                dir_ / "docpack-transliterate.so");
  write("names.md", "# Names\n\nBy \xD0\x9D\xD0\xB8\xD0\xBA\xD0\xB8\xD1\x82\xD0\xB0 and \xD0\x94\xD0\xB8.\n");
  const Result built =
      run({(alone / "docpack").string(), path("names.md"), "-o", path("out"), "--viewer", AREA_PROBE});
  ASSERT_EQ(built.code, 0) << built.err;
  EXPECT_NE(
      built.err.find(path("names.md") +
                     ":3:4: warning: other scripts and emoji are shown as \"?\": docpack's transliteration "
                     "module cannot be loaded (no docpack-transliterate.so in " +
                     alone.string() + " or " + (dir_ / "alone" / "libexec" / "docview").string() + ")\n"),
      std::string::npos)
      << built.err;
  EXPECT_NE(built.err.find("2 characters with no form in code page 437 shown as \"?\""), std::string::npos)
      << built.err;
  const Result decoded = run({path("out"), "decode"});
  EXPECT_NE(decoded.out.find(hex("By ?????? and ??.")), std::string::npos) << decoded.out;
}

// Warnings of one kind are one line with their count and first places; -v tells every one;
// --strict fails on any, and tells them the same way.
TEST_F(DocpackCommands, WarningsAreOneLineForEachKind) {
  std::string text = "---\nlayout: post\n---\n# Names\n\n";
  for (int i = 0; i < 12; ++i)
    text += "By \xD0\x9D\xD0\xB8\xD0\xBA\xD0\xB8\xD1\x82\xD0\xB0 and \xD0\x94\xD0\xB8\n\n";
  write("names.md", text);
  const std::string file = path("names.md");
  const Result built = docpack({file, "-o", path("out"), "--viewer", AREA_PROBE});
  ASSERT_EQ(built.code, 0) << built.err;
  const std::vector<std::string> summary = {
      "docpack: " + file +
          ":2:1: warning: the front matter's \"layout\" is not a setting of the document and is left out",
      "docpack: " + file + ": 24 runs of other scripts shown in Latin letters (first at 6:4, 6:15, 8:4)",
      "docpack: " + file + ": 25 warnings, 0 characters shown by stand-ins", ""};
  EXPECT_EQ(built.err, [&] {
    std::string all;
    for (const std::string& l : summary) all += l.empty() ? "" : l + "\n";
    return all;
  }()) << built.err;
  // -v: every warning on its own line.
  const Result verbose = docpack({file, "-v", "-o", path("out"), "--viewer", AREA_PROBE});
  ASSERT_EQ(verbose.code, 0) << verbose.err;
  EXPECT_EQ(std::count(verbose.err.begin(), verbose.err.end(), '\n'), 26) << verbose.err;
  EXPECT_NE(
      verbose.err.find(file + ":26:15: warning: \"\xD0\x94\xD0\xB8\" is shown in Latin letters as \"Di\""),
      std::string::npos)
      << verbose.err;
  // --strict: nothing is written, and the warnings are told by kind as errors.
  const Result strict = docpack({file, "--strict", "-o", path("strict"), "--viewer", AREA_PROBE});
  EXPECT_EQ(strict.code, 1);
  EXPECT_NE(
      strict.err.find(file + ": 24 runs of other scripts shown in Latin letters (first at 6:4, 6:15, 8:4) "
                             "(errors with --strict)\n"),
      std::string::npos)
      << strict.err;
  EXPECT_NE(strict.err.find(file + ": 25 problems; nothing was written"), std::string::npos) << strict.err;
  EXPECT_FALSE(fs::exists(dir_ / "strict"));
  const Result strict_verbose =
      docpack({file, "--strict", "-v", "-o", path("strict"), "--viewer", AREA_PROBE});
  EXPECT_EQ(strict_verbose.code, 1);
  EXPECT_EQ(std::count(strict_verbose.err.begin(), strict_verbose.err.end(), '\n'), 26) << strict_verbose.err;
}

// --info-from DIR: the package that DIR's files name heads the information screen.
TEST_F(DocpackCommands, InfoFromThePackageFilesBesideTheReadme) {
  write("README.md", "# pad\n\nPads strings.\n");
  const std::string fixtures = DOCVIEW_SOURCE_DIR "/tests/docpack/import/info/";
  const std::pair<std::string, std::string> cases[] = {
      {"npm", "@info left-pad 1.3.0\n@info Pads strings.\n"},
      {"python", "@info tablib 3.5.0\n@info Pads strings.\n"},
      {"debian",
       "@info zlib 1:1.2.13.dfsg-1\n@info Pads strings.\n"},  // the version from changelog.Debian.gz
      {"legacy",
       "@info libfoo 2.0-3\n@info Pads strings.\n"},  // an older copyright file: the changelog names it
  };
  for (const auto& [dir, info] : cases) {
    const Result built = docpack(
        {path("README.md"), "--info-from", fixtures + dir, "-o", path("out"), "--viewer", AREA_PROBE});
    ASSERT_EQ(built.code, 0) << built.err;
    const Result source = docpack({"--extract", path("out")});
    EXPECT_NE(source.out.find(info), std::string::npos) << dir << "\n" << source.out;
  }
  // A folder that names no package, or a broken package file, is an error.
  const Result none = docpack({"--check", path("README.md"), "--info-from", dir_.string()});
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(none.err.find("no package.json, pyproject.toml or copyright file there names a package"),
            std::string::npos)
      << none.err;
  write("package.json", "{\"name\": \"x\",}");
  const Result broken = docpack({"--check", path("README.md"), "--info-from", dir_.string()});
  EXPECT_EQ(broken.code, 1);
  EXPECT_NE(broken.err.find(path("package.json") + ": a string expected at byte 14"), std::string::npos)
      << broken.err;
}

// --from man: the page is formatted by man (no shell: a name with a dash in front and shell
// syntax in it is only a name), its headings are sections.
TEST_F(DocpackCommands, AManualPageIsFormattedAndItsHeadingsAreSections) {
  const std::string name = "-x; touch pwned; .1";
  write(name, slurp(DOCVIEW_SOURCE_DIR "/tests/docpack/import/man/tool.1"));
  const Result built = docpack({"--from", "man", "-o", path("out"), "--viewer", AREA_PROBE, path(name)});
  ASSERT_EQ(built.code, 0) << built.err;
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));
  const Result source = docpack({"--extract", path("out")});
  for (const char* part :
       {"@title TOOL(1)\n", "@section NAME\n", "@section SYNOPSIS\n", "@section DESCRIPTION\n",
        "@section OPTIONS\n", "@section SEE ALSO\n", "\n       -a, --all\n",
        "@info tool - frobnicate the files that are specified on the\n"})
    EXPECT_NE(source.out.find(part), std::string::npos) << part << "\n" << source.out;
  EXPECT_EQ(source.out.find("User Commands"), std::string::npos) << source.out;  // the header is left out
  // A page that is not there is an error that names it.
  const Result missing = docpack({"--check", path("none.1"), "--from", "man"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("none.1"), std::string::npos) << missing.err;
  const Result piped = docpack({"--check", "-", "--from", "man"});
  EXPECT_EQ(piped.code, 1);
  EXPECT_NE(piped.err.find("--from man formats a file"), std::string::npos) << piped.err;
}

TEST_F(DocpackCommands, EveryProblemInOneRunAndNothingWritten) {
  write("doc.dvs", "@title " + std::string(31, 't') + "\n{bad}\n@nonsense\ntext\n");
  const Result refused = docpack({path("doc.dvs"), "-o", path("out"), "--viewer", AREA_PROBE});
  EXPECT_EQ(refused.code, 1);
  const std::string d = "docpack: " + path("doc.dvs");
  EXPECT_EQ(refused.err,
            d + ":1:8: the title is 31 characters long (at most 30)\n" + d + ":2:1: unknown markup {bad}\n" +
                d + ":3:1: unknown directive @nonsense (write {@} for a text line that begins with @)\n" + d +
                ": 3 problems; nothing was written\n");
  EXPECT_FALSE(fs::exists(dir_ / "out"));
  // Building over the input itself is refused.
  write("notes.md", "# Notes\n\ntext\n");
  EXPECT_EQ(docpack({path("notes.md"), "-o", path("notes.md"), "--viewer", AREA_PROBE}).code, 1);
  EXPECT_EQ(slurp(dir_ / "notes.md"), "# Notes\n\ntext\n");
  // Settings for an import do not apply to the source format, and say so.
  EXPECT_NE(
      docpack({path("doc.dvs"), "--title", "T", "-o", path("out")}).err.find("the import options are for"),
      std::string::npos);
  // A wrong form or level list is named.
  EXPECT_NE(docpack({path("notes.md"), "--from", "html", "-o", path("out")}).err.find("--from takes"),
            std::string::npos);
  EXPECT_NE(
      docpack({path("notes.md"), "--section-levels", "9", "-o", path("out")}).err.find("--section-levels"),
      std::string::npos);
}

TEST_F(DocpackCommands, CheckShowsTheSizesAndWritesNothing) {
  write("doc.dvs", sample);
  const Result checked = docpack({"--check", path("doc.dvs")});
  ASSERT_EQ(checked.code, 0) << checked.err;
  for (const char* part :
       {"the document fits", "lines:        7 of 16,800", "sections:     2 of 140, menu entries 2 of 56",
        "DocText:", "of 64,512 bytes", "DocInfo:", "of 36,960 bytes", "compression:", "ratio"})
    EXPECT_NE(checked.out.find(part), std::string::npos) << part << "\n" << checked.out;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()),
            3);  // doc.dvs and the two captures
}

TEST_F(DocpackCommands, ATagTheViewerWouldRefuseIsAWarningAndWithStrictAnError) {
  write("doc.dvs", "text\n[X:prog " + std::string(127, 'a') + "] Run\n");
  const std::string warning = "docpack: " + path("doc.dvs") +
                              ":2:1: warning: the run-program tag's arguments are 127 characters long";
  const Result built = docpack({path("doc.dvs"), "-o", path("out"), "--viewer", AREA_PROBE});
  ASSERT_EQ(built.code, 0) << built.err;
  EXPECT_NE(built.err.find(warning), std::string::npos) << built.err;
  EXPECT_TRUE(fs::exists(dir_ / "out"));

  const Result checked = docpack({"--check", path("doc.dvs")});
  EXPECT_EQ(checked.code, 0) << checked.err;
  EXPECT_NE(checked.err.find(warning), std::string::npos) << checked.err;
  EXPECT_NE(checked.out.find("the document fits"), std::string::npos) << checked.out;

  const Result strict = docpack({"--check", path("doc.dvs"), "--strict"});
  EXPECT_EQ(strict.code, 1);
  EXPECT_NE(strict.err.find(":2:1: the run-program tag's arguments are 127 characters long"),
            std::string::npos)
      << strict.err;
  EXPECT_NE(strict.err.find("(an error with --strict)"), std::string::npos) << strict.err;
  EXPECT_EQ(docpack({path("doc.dvs"), "--strict", "-o", path("strict"), "--viewer", AREA_PROBE}).code, 1);
  EXPECT_FALSE(fs::exists(dir_ / "strict"));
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
  const Case cases[] = {
      {{path("doc.dvs")}, "building needs -o OUT"},
      {{path("doc.dvs"), path("doc.dvs"), "-o", path("out")}, "give one SOURCE"},
      {{path("missing.dvs"), "-o", path("out"), "--viewer", AREA_PROBE}, "missing.dvs"},
      {{path("doc.dvs"), "-o", path("out"), "--viewer", path("doc.dvs")}, "doc.dvs"},
      {{"--check", path("doc.dvs"), "-o", path("out")}, "--check takes no -o"},
      {{"--extract", path("doc.dvs")}, "doc.dvs"},
      // An option written where a value belongs is named, not taken as the value.
      {{"--check", "--from", "text", path("doc.dvs")}, "--check needs a value before --from"},
      {{path("doc.dvs"), "-o", "--strict"}, "-o needs a value before --strict"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    const Result r = docpack(args);
    EXPECT_EQ(r.code, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "out"));
  const Result help = docpack({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* mode : {"docpack SOURCE -o OUT [--viewer VIEWER]", "docpack --check SOURCE",
                           "docpack --extract VIEWER", "--raw-text"})
    EXPECT_NE(help.out.find(mode), std::string::npos) << mode;
  // Every extension that chooses a form of its own is named.
  for (const char* extension : {".md,", ".markdown,", ".mdown,", ".mkd)", ".txt,", ".text)"})
    EXPECT_NE(help.out.find(extension), std::string::npos) << extension;
}

// ---- What no document comes from ----

constexpr int hang_guard_s = 30;

TEST_F(DocpackCommands, AFifoOrADeviceIsRefusedForEveryInputWithoutWaitingOnIt) {
  write("doc.dvs", sample);
  write("text.bin", "a\r");
  write("info.bin", "\x01");
  const std::string fifo = path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string out = path("out");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string refused;  // the path named as what it is
  };
  auto cases_for = [&](const std::string& f) {
    return std::vector<Case>{
        {"SOURCE", {f, "-o", out, "--viewer", AREA_PROBE}, f},
        {"SOURCE as Markdown", {f, "--from", "markdown", "-o", out, "--viewer", AREA_PROBE}, f},
        {"SOURCE as text", {f, "--from", "text", "-o", out, "--viewer", AREA_PROBE}, f},
        {"--check", {"--check", f}, f},
        {"--extract", {"--extract", f}, f},
        {"--extract of raw areas", {"--extract", f, "--raw-text", path("t"), "--raw-info", path("i")}, f},
        {"--help-file", {path("doc.dvs"), "-o", out, "--viewer", AREA_PROBE, "--help-file", f}, f},
        {"--help-file with --check", {"--check", path("doc.dvs"), "--help-file", f}, f},
        {"--viewer", {path("doc.dvs"), "-o", out, "--viewer", f}, f},
        {"--viewer with --html", {path("doc.dvs"), "--html", "-o", out, "--viewer", f}, f},
        {"--raw-text",
         {"--raw-text", f, "--raw-info", path("info.bin"), "--viewer", AREA_PROBE, "-o", out},
         f},
        {"--raw-info",
         {"--raw-text", path("text.bin"), "--raw-info", f, "--viewer", AREA_PROBE, "-o", out},
         f},
        {"--viewer of raw areas",
         {"--raw-text", path("text.bin"), "--raw-info", path("info.bin"), "--viewer", f, "-o", out},
         f},
    };
  };
  RunGuard guard;
  guard.hang_guard_s = hang_guard_s;
  const std::pair<std::string, std::string> kinds[] = {
      {fifo, "a FIFO (named pipe)"},
      {"/dev/zero", "a character device"},  // reads without end
      {dir_.string(), "a directory"},
  };
  for (const auto& [file, kind] : kinds) {
    for (const Case& c : cases_for(file)) {
      SCOPED_TRACE(std::string(c.name) + " " + file);
      const Result r = guarded(c.args, guard);
      EXPECT_FALSE(r.hung);
      EXPECT_EQ(r.code, 1);
      EXPECT_NE(r.err.find(c.refused + " is " + kind + ", not a file that docpack reads"), std::string::npos)
          << r.err;
      EXPECT_FALSE(fs::exists(out));
    }
  }
}

// -o names what is replaced only when it is a file: a device is written in place (a docpack that
// may write in /dev would otherwise put a plain file where /dev/null was), and a directory or a
// FIFO is refused without waiting on it.
TEST_F(DocpackCommands, AnOutputThatIsNoFileIsWrittenInPlaceOrRefused) {
  write("doc.dvs", sample);
  const std::string fifo = path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder");
  RunGuard guard;
  guard.hang_guard_s = hang_guard_s;
  for (const auto& [out, kind] :
       {std::pair<std::string, std::string>{fifo, "a FIFO (named pipe)"}, {path("folder"), "a directory"}}) {
    SCOPED_TRACE(out);
    const Result r = guarded({path("doc.dvs"), "-o", out, "--viewer", AREA_PROBE}, guard);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(out + " is " + kind + ", not a file that docpack writes"), std::string::npos)
        << r.err;
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
  // A null device of the test's own, where the system lets it make one (as root); never the
  // system's, which a fault here would replace.
  const std::string null_device = path("null");
  if (mknod(null_device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "no device node can be made here";
  const int probe = open(null_device.c_str(), O_WRONLY);
  if (probe < 0) GTEST_SKIP() << "devices cannot be opened here";
  close(probe);
  ASSERT_EQ(docpack({path("doc.dvs"), "-o", path("doc.dvs.viewer"), "--viewer", AREA_PROBE}).code, 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{path("doc.dvs"), "-o", null_device, "--viewer", AREA_PROBE},
        {path("doc.dvs"), "--areas", "-o", null_device},
        {"--extract", path("doc.dvs.viewer"), "-o", null_device}}) {
    const Result r = docpack(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_character_file(null_device)) << args[0];
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find(".docpack-"), std::string::npos) << entry.path();
}

TEST_F(DocpackCommands, AnInputLargerThanAnyDocumentIsRefusedUnread) {
  write("doc.dvs", sample);
  // Sparse files: docpack goes by their size, and a gigabyte costs nothing to make.
  auto sparse = [&](const std::string& name, uintmax_t bytes) {
    std::ofstream(dir_ / name, std::ios::binary).close();
    fs::resize_file(dir_ / name, bytes);
    return path(name);
  };
  auto refusal = [](const std::string& file, uintmax_t bytes, const FileLimit& limit) {
    return file + " is " + with_commas(size_t(bytes)) + " bytes, " + limit.longer_than + " (" +
           with_commas(limit.max_bytes) + " bytes)";
  };
  const std::string out = path("out");
  struct Case {
    const char* name;
    std::string file;
    uintmax_t bytes;
    FileLimit limit;
    std::vector<std::string> args;  // FILE for the file
  };
  const uintmax_t gigabyte = uintmax_t(1) << 30;
  const FileLimit source = input_limit(InputForm::source), markdown = input_limit(InputForm::markdown),
                  text = input_limit(InputForm::text);
  const Case cases[] = {
      {"a source past its bound", "big.dvs", source.max_bytes + 1, source, {"--check", "FILE"}},
      {"a gigabyte of source", "huge.dvs", gigabyte, source, {"FILE", "-o", out, "--viewer", AREA_PROBE}},
      {"Markdown past its bound", "big.md", markdown.max_bytes + 1, markdown, {"--check", "FILE"}},
      {"a gigabyte of Markdown", "huge.md", gigabyte, markdown, {"FILE", "-o", out, "--viewer", AREA_PROBE}},
      {"text past its bound", "big.txt", text.max_bytes + 1, text, {"--check", "FILE"}},
      {"source read as text", "big.dvs", source.max_bytes + 1, text, {"--check", "FILE", "--from", "text"}},
      {"a viewer past its bound", "viewer", max_viewer_bytes + 1, viewer_limit, {"--extract", "FILE"}},
      {"a 3 GiB viewer", "viewer3", 3 * gigabyte, viewer_limit, {"--extract", "FILE"}},
      {"a viewer to build from",
       "viewer",
       max_viewer_bytes + 1,
       viewer_limit,
       {path("doc.dvs"), "-o", out, "--viewer", "FILE"}},
      {"a help file",
       "help.txt",
       gigabyte,
       {8190, "longer than the help area"},
       {path("doc.dvs"), "-o", out, "--viewer", AREA_PROBE, "--help-file", "FILE"}},
  };
  RunGuard guard;
  guard.hang_guard_s = hang_guard_s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = sparse(c.file, c.bytes);
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
      if (a == "FILE") a = file;
    const Result r = guarded(args, guard);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "docpack: " + refusal(file, c.bytes, c.limit) + "\n");
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(DocpackCommands, MarkdownNestedPastTheBoundIsRefusedWithoutACrash) {
  const std::string out = path("out");
  const std::string nests = "levels deep here";
  struct Case {
    const char* name;
    std::string markdown;
    bool refused;
  };
  auto repeat = [](const std::string& s, size_t n) {
    std::string r;
    for (size_t i = 0; i < n; ++i) r += s;
    return r;
  };
  const Case cases[] = {
      {"a list 20,000 deep", repeat("- ", 20000) + "x\n", true},
      {"40,000 block quotes", repeat(">", 40000) + " x\n", true},
      {"100,000 stars", repeat("*", 100000) + "x" + repeat("*", 100000) + "\n", true},
      {"20,000 images in images", repeat("![", 20000) + "x" + repeat("](u)", 20000) + "\n", true},
      {"99 block quotes", repeat("> ", 99) + "x\n", false},
  };
  RunGuard guard;
  guard.hang_guard_s = hang_guard_s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("deep.md", c.markdown);
    const Result r = guarded({path("deep.md"), "-o", out, "--viewer", AREA_PROBE}, guard);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.code, c.refused ? 1 : 0) << r.err;
    EXPECT_EQ(r.err.find(nests) != std::string::npos, c.refused) << r.err;
    EXPECT_EQ(fs::exists(out), !c.refused);
    fs::remove(out);
  }
}

// The temporary files that a write to `out` in `dir` leaves (".out.docpack-XXXXXX").
size_t temporaries(const fs::path& dir) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(".out.docpack-", 0) == 0) ++n;
  return n;
}

TEST_F(DocpackCommands, ADocpackEndedWhileWritingLeavesNoTemporaryFile) {
  write("doc.dvs", sample);
  write("out", "previous");
  const std::string out_path = path("out");
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  for (int sig : signals) {
    SCOPED_TRACE(strsignal(sig));
    std::vector<std::string> args = {DOCPACK, path("doc.dvs"), "-o", out_path, "--viewer", AREA_PROBE};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string knob = "DOCPACK_TESTING_STOP_MID_WRITE=1";
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(knob.data());
    envp.push_back(nullptr);
    // The signals as a shell leaves them for a program it starts, whatever this test inherited.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t set;
    sigemptyset(&set);
    posix_spawnattr_setsigmask(&attr, &set);
    for (int s : signals) sigaddset(&set, s);
    posix_spawnattr_setsigdefault(&attr, &set);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, DOCPACK, nullptr, &attr, argv.data(), envp.data()), 0);
    posix_spawnattr_destroy(&attr);
    int status = 0;
    // docpack stops itself with its output written to the temporary file, before the rename.
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    EXPECT_EQ(temporaries(dir_), 1u);
    kill(pid, sig);
    kill(pid, SIGCONT);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(temporaries(dir_), 0u);
    EXPECT_EQ(slurp(dir_ / "out"), "previous");
  }
  // Left to go on, the stopped docpack finishes the write.
  std::vector<std::string> args = {DOCPACK, path("doc.dvs"), "-o", out_path, "--viewer", AREA_PROBE};
  const Result plain = run(args);
  ASSERT_EQ(plain.code, 0) << plain.err;
  EXPECT_NE(slurp(dir_ / "out"), "previous");
}

TEST_F(DocpackCommands, RunningOutOfMemoryIsReportedAndWritesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
  // 60 MB of zero bytes on one line: docpack needs several times that to read it as a source.
  std::ofstream(dir_ / "zeros.dvs", std::ios::binary).close();
  fs::resize_file(dir_ / "zeros.dvs", 60u << 20);
  RunGuard guard;
  guard.hang_guard_s = hang_guard_s;
  guard.address_space_bytes = size_t(200) << 20;
  const Result r = guarded({path("zeros.dvs"), "-o", path("out"), "--viewer", AREA_PROBE}, guard);
  EXPECT_FALSE(r.hung);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "docpack: out of memory while working on " + path("zeros.dvs") + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "out"));

  // Markdown within its size bound whose parse tree outgrows the limit: the Markdown library
  // would abort; docpack says the same as above. The limit leaves room to read the file, so that
  // the parse is what runs out.
  guard.address_space_bytes = size_t(400) << 20;
  {
    std::ofstream md(dir_ / "many.md", std::ios::binary);
    for (int i = 0; i < 1'300'000; ++i) md << "a\n\n";
  }
  const Result m = guarded({path("many.md"), "-o", path("out"), "--viewer", AREA_PROBE}, guard);
  EXPECT_FALSE(m.hung);
  EXPECT_EQ(m.code, 1);
  EXPECT_EQ(m.err, "docpack: out of memory while working on " + path("many.md") + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "out"));
#endif
}

}  // namespace
