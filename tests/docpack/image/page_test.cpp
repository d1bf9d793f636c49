// docpack and viewer pages: a page whose module is the area probe (a program that carries the
// document object as the viewer does) is built with --html, read back with --extract, and the
// module inside it checked byte for byte against the executable that docpack writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "docpack/image/page.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* module_open = "<script type=\"application/wasm\" id=\"docview-wasm\">";
constexpr const char* help_open = "<script type=\"application/octet-stream\" id=\"docview-help\">";

std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The text of the element that `open` starts.
std::string element(const std::string& page, const std::string& open,
                    const std::string& close = "</script>") {
  const size_t at = page.find(open);
  if (at == std::string::npos) return "(none)";
  const size_t begin = at + open.size();
  return page.substr(begin, page.find(close, begin) - begin);
}

std::string decoded(const std::string& base64) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(base64_decode(base64, out));
  return std::string(out.begin(), out.end());
}

class DocpackPages : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "docpack-page-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    const std::string probe = read_whole_file(AREA_PROBE);
    page_ = "<!DOCTYPE html>\n<html><head><title>docview</title></head><body>\n" + std::string(help_open) +
            "</script>\n" + module_open + base64_encode(bytes_of(probe)) +
            "</script>\n<script>start();</script>\n</body></html>\n";
    write("viewer.html", page_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  ProgramRun docpack(std::vector<std::string> args) {
    args.insert(args.begin(), DOCPACK);
    return run_program(args, dir_);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string slurp(const std::string& name) const { return read_whole_file(dir_ / name); }

  fs::path dir_;
  std::string page_;
};

const std::string sample =
    "@title Caf\xC3\xA9 <&> \"notes\"\n"
    "@section One\n"
    "{1}Bold{/} line\n"
    "@section Two\n"
    "the end\n";

TEST_F(DocpackPages, APageCarriesTheSameAreasAsTheExecutable) {
  write("doc.dvs", sample);
  ASSERT_EQ(
      docpack({path("doc.dvs"), "--html", "-o", path("doc.html"), "--viewer", path("viewer.html")}).code, 0);
  ASSERT_EQ(docpack({path("doc.dvs"), "-o", path("doc"), "--viewer", AREA_PROBE}).code, 0);
  const std::string page = slurp("doc.html");
  // The module is the executable docpack writes for the same document, byte for byte.
  EXPECT_TRUE(decoded(element(page, module_open)) == slurp("doc"));
  // The title is the document's, in UTF-8 and escaped; the rest of the page is as it was.
  EXPECT_EQ(element(page, "<title>", "</title>"), "Caf\xC3\xA9 &lt;&amp;&gt; &quot;notes&quot;");
  EXPECT_EQ(element(page, help_open), "");
  EXPECT_EQ(page.substr(page.find("</script>\n<script>start")),
            page_.substr(page_.find("</script>\n<script>start")));
  EXPECT_EQ(page.substr(0, page.find("<title>")), page_.substr(0, page_.find("<title>")));

  // --extract reads the page as it reads an executable.
  const ProgramRun from_page = docpack({"--extract", path("doc.html")});
  const ProgramRun from_executable = docpack({"--extract", path("doc")});
  ASSERT_EQ(from_page.code, 0) << from_page.err;
  EXPECT_EQ(from_page.out, from_executable.out);
  // And the raw areas too.
  ASSERT_EQ(docpack({"--extract", path("doc.html"), "--raw-text", path("t"), "--raw-info", path("i")}).code,
            0);
  ASSERT_EQ(docpack({"--extract", path("doc"), "--raw-text", path("t2"), "--raw-info", path("i2")}).code, 0);
  EXPECT_TRUE(slurp("t") == slurp("t2") && slurp("i") == slurp("i2"));
}

TEST_F(DocpackPages, APageServesAsTheViewerOfTheNextBuild) {
  write("doc.dvs", sample);
  ASSERT_EQ(
      docpack({path("doc.dvs"), "--html", "-o", path("first.html"), "--viewer", path("viewer.html")}).code,
      0);
  write("other.dvs", "@title Other\nJust one line\n");
  ASSERT_EQ(
      docpack({path("other.dvs"), "--html", "-o", path("second.html"), "--viewer", path("first.html")}).code,
      0);
  const ProgramRun extracted = docpack({"--extract", path("second.html")});
  ASSERT_EQ(extracted.code, 0) << extracted.err;
  EXPECT_NE(extracted.out.find("Just one line"), std::string::npos);
  EXPECT_EQ(element(slurp("second.html"), "<title>", "</title>"), "Other");
}

TEST_F(DocpackPages, WhatIsNotAUsablePageIsRefusedAndNothingIsWritten) {
  write("doc.dvs", sample);
  std::string damaged = page_;
  damaged.insert(damaged.find(module_open) + std::string(module_open).size() + 8, "*");
  write("damaged.html", damaged);
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{path("doc.dvs"), "--html", "-o", path("out.html"), "--viewer", AREA_PROBE}, "is not a viewer page"},
      {{path("doc.dvs"), "--html", "-o", path("out.html"), "--viewer", path("damaged.html")}, "is damaged"},
      {{"--extract", path("damaged.html")}, "is damaged"},
  };
  for (const Case& c : cases) {
    const ProgramRun r = docpack(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "out.html"));
}

TEST(PageBase64, RoundTripsEveryLengthOfTheLastGroup) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\0\xFF", 2), "AP8="}};
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base64_encode(bytes_of(plain)), encoded);
    EXPECT_EQ(decoded(encoded), plain);
  }
  std::vector<uint8_t> out;
  EXPECT_FALSE(base64_decode("Zm9", out));
  EXPECT_FALSE(base64_decode("Zm9*", out));
  EXPECT_TRUE(base64_decode("Zm9v\nYg==\n", out));
}

}  // namespace
