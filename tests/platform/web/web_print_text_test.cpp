// Print jobs as the text that the browser's print dialog shows: the viewer's own PCL and
// ESC/P codes taken out whole, pages split at form feeds.
#include "platform/web/web_print_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(WebPrintText, LaserCodesAreDroppedAndPagesSplitAtFormFeeds) {
  const std::string job =
      "\033&l66P\033(s5BTitle\033(s0B\r\n\r\nbody \033&dDunder\033&d@\r\n\fpage two\r\n\f";
  const auto pages = printed_pages(job);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0], "Title\n\nbody under\n");
  EXPECT_EQ(pages[1], "page two\n");
  EXPECT_EQ(printer_file_name(job), "LPT1.pcl");
}

TEST(WebPrintText, DotMatrixCodesTakeTheirValueByteWithThem) {
  // ESC C with a page length of 10 (a line feed's value) and underlining with 1 and 0.
  const std::string job = "\033C\n\033EBold\033F \0334it\0335 \033-\001u\033-\000\r\nend"s;
  const auto pages = printed_pages(job);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0], "Bold it u\nend");
  EXPECT_EQ(printer_file_name(job), "LPT1.prn");
}

TEST(WebPrintText, CodePageGlyphsBecomeUnicode) {
  const auto pages = printed_pages("\xC9\xCD\xBB caf\x82\r\n");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0], "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 caf\xC3\xA9\n");
}

TEST(WebPrintText, ASequenceCutOffAtTheEndIsDroppedWithoutReadingPast) {
  EXPECT_EQ(printed_pages("text\033(s5")[0], "text");
  EXPECT_EQ(printed_pages("text\033")[0], "text");
  EXPECT_EQ(printed_pages("text\033C")[0], "text");
}

}  // namespace
