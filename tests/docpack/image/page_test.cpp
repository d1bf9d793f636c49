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

// A module element's text: page text of the zlib form of the module.
std::string decoded(const std::string& text) {
  std::vector<uint8_t> packed, out;
  EXPECT_TRUE(page_text_decode(text, packed));
  EXPECT_TRUE(zlib_uncompress(packed, size_t(1) << 30, out));
  return std::string(out.begin(), out.end());
}
std::string encoded(const std::string& module) { return page_text_encode(zlib_compress(bytes_of(module))); }

class DocpackPages : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "docpack-page-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    const std::string probe = read_whole_file(AREA_PROBE);
    page_ = "<!DOCTYPE html>\n<html><head><title>docview</title></head><body>\n" + std::string(help_open) +
            "</script>\n" + module_open + encoded(probe) +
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
  damaged.insert(damaged.find(module_open) + std::string(module_open).size() + 8, "\xC3\xA9");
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

TEST(PageText, RoundTripsEveryLengthOfTheLastGroupAndRefusesWhatItNeverWrites) {
  // Six bytes make seven digits; a last group of n bytes n + 1. No digit is CR, "<" or outside
  // ASCII, whatever the bytes.
  std::vector<uint8_t> all;
  for (int b = 0; b < 256; ++b) all.push_back(uint8_t(b));
  for (int b = 0; b < 64; ++b) all.push_back(0xFF);
  for (size_t n :
       {size_t(0), size_t(1), size_t(2), size_t(5), size_t(6), size_t(7), size_t(12), all.size()}) {
    const std::vector<uint8_t> plain(all.begin(), all.begin() + long(n));
    const std::string text = page_text_encode(plain);
    EXPECT_EQ(text.size(), n / 6 * 7 + (n % 6 ? n % 6 + 1 : 0));
    for (const char c : text) EXPECT_TRUE(c > 0 && c < 0x7F + 1 && c != '\r' && c != '<') << int(c);
    std::vector<uint8_t> back;
    ASSERT_TRUE(page_text_decode(text, back));
    EXPECT_EQ(back, plain);
  }
  // The largest digits are 0x7F; seven of them are more than six bytes can be.
  std::vector<uint8_t> out;
  EXPECT_FALSE(page_text_decode(std::string(7, '\x7F'), out));
  EXPECT_FALSE(page_text_decode("\x01", out));           // one digit is no group
  EXPECT_FALSE(page_text_decode("\x01\x02<\x03", out));  // not a digit
  EXPECT_FALSE(page_text_decode("\x01\r", out));
  EXPECT_FALSE(page_text_decode("\x01\xC3", out));
}

TEST(PageZlib, UnpacksOnlyWholeDataWithinItsLimit) {
  std::vector<uint8_t> plain(100000, 'a');
  for (size_t i = 0; i < plain.size(); i += 7) plain[i] = uint8_t(i);
  const std::vector<uint8_t> packed = zlib_compress(plain);
  std::vector<uint8_t> out;
  ASSERT_TRUE(zlib_uncompress(packed, plain.size(), out));
  EXPECT_EQ(out, plain);
  EXPECT_FALSE(zlib_uncompress(packed, plain.size() - 1, out));
  EXPECT_FALSE(zlib_uncompress(std::vector<uint8_t>(packed.begin(), packed.end() - 1), plain.size(), out));
  std::vector<uint8_t> flipped = packed;
  flipped[flipped.size() / 2] ^= 0x10;
  EXPECT_FALSE(zlib_uncompress(flipped, plain.size(), out));
  std::vector<uint8_t> trailing = packed;
  trailing.push_back(0);
  EXPECT_FALSE(zlib_uncompress(trailing, plain.size(), out));
}

}  // namespace
