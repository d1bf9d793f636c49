// The character set's one list of look-alikes, as both readers of Unicode take it: a typed
// character (the terminal, the page) and a character of a source or an imported text (docpack).
#include <gtest/gtest.h>

#include <string>

#include "charset/cp437.h"
#include "charset/utf8.h"

namespace {

TEST(Cp437LookAlikes, TypedAndWrittenFormsAgree) {
  struct Case {
    char32_t code_point;
    int byte;
  };
  const Case cases[] = {
      {0x03B2, 0xE1},  // beta: the sharp s
      {0x03BC, 0xE6},  // mu: the micro sign
      {0x2126, 0xEA},  // ohm sign: the omega
      {0x2205, 0xED},  // empty set: the phi
      {0x2208, 0xEE},  // element of: the epsilon
      {0x2211, 0xE4},  // n-ary sum: the sigma
      {0x20AC, -1},    // the euro sign has no form
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unicode_to_cp437(c.code_point), c.byte) << std::hex << uint32_t(c.code_point);
    EXPECT_EQ(cp437_from_unicode(c.code_point), c.byte) << std::hex << uint32_t(c.code_point);
  }
}

TEST(Cp437LookAlikes, TypedFormsKeepControlsAndLeaveTheControlGlyphs) {
  // A typed control character stands as itself; the glyph of a control-range byte is not typed.
  EXPECT_EQ(unicode_to_cp437(0x0007), 0x07);
  EXPECT_EQ(unicode_to_cp437(0x263A), -1);
  EXPECT_EQ(cp437_from_unicode(0x263A), 0x01);
  EXPECT_EQ(cp437_from_unicode(0x0007), -1);
}

TEST(Utf8, EveryGlyphEncodesAndDecodesBack) {
  for (int b = 0; b < 256; ++b) {
    std::string bytes;
    append_utf8(bytes, cp437_unicode[size_t(b)]);
    char direct[4];
    ASSERT_EQ(encode_utf8(cp437_unicode[size_t(b)], direct), bytes.size());
    const Utf8Line line = decode_utf8(bytes);
    ASSERT_EQ(line.bad_column, 0) << b;
    ASSERT_EQ(line.chars, std::u32string(1, cp437_unicode[size_t(b)])) << b;
  }
}

}  // namespace
