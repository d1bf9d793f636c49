// The key decoder: a table of the byte strings that real terminals send, each decoded whole,
// split at every byte, and byte by byte; the BIOS keystrokes must be the same every time.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace {

// A decoded key as text: "A:41/1E" for ASCII 41h with scan 1Eh, "X:48" for an extended key,
// "BRK" and "TSTP" for Ctrl-C and Ctrl-Z; keys separated by blanks.
std::string describe(const std::vector<DecodedInput>& in) {
  std::string s;
  char buf[16];
  for (const DecodedInput& d : in) {
    if (!s.empty()) s += ' ';
    if (d.kind == DecodedInput::Kind::ctrl_break) {
      s += "BRK";
      continue;
    }
    if (d.kind == DecodedInput::Kind::suspend) {
      s += "TSTP";
      continue;
    }
    if (d.key.ascii == 0)
      std::snprintf(buf, sizeof buf, "X:%02X", d.key.scan);
    else
      std::snprintf(buf, sizeof buf, "A:%02X/%02X", d.key.ascii, d.key.scan);
    s += buf;
  }
  return s;
}

std::string decode_in_pieces(const std::string& bytes, const std::vector<size_t>& cuts) {
  KeyDecoder d;
  std::vector<DecodedInput> out;
  size_t at = 0;
  for (size_t cut : cuts) {
    decode_key_bytes(d, std::string_view(bytes).substr(at, cut - at), out);
    at = cut;
  }
  decode_key_bytes(d, std::string_view(bytes).substr(at), out);
  decoder_expire(d, out);
  EXPECT_FALSE(decoder_waiting(d));
  return describe(out);
}

struct Case {
  const char* name;
  std::string bytes;
  const char* keys;
};

const Case cases[] = {
    // Plain keys.
    {"letters", "aZ", "A:61/1E A:5A/2C"},
    {"digits and punctuation", "1!-", "A:31/02 A:21/02 A:2D/0C"},
    {"Enter", "\r", "A:0D/1C"},
    {"Tab", "\t", "A:09/0F"},
    {"Backspace as DEL", "\x7f", "A:08/0E"},
    {"Backspace as BS", "\x08", "A:08/0E"},
    {"Ctrl-A", "\x01", "A:01/1E"},
    {"Ctrl-C is a break",
     "a\x03"
     "b",
     "A:61/1E BRK A:62/30"},
    {"Ctrl-Z is a suspend", "\x1a", "TSTP"},
    {"lone Esc after the delay", "\x1b", "A:1B/01"},
    {"Esc pressed twice", "\x1b\x1b", "A:1B/01 A:1B/01"},
    // xterm, tmux, screen: normal and application cursor keys.
    {"Up CSI", "\x1b[A", "X:48"},
    {"Down CSI", "\x1b[B", "X:50"},
    {"Right CSI", "\x1b[C", "X:4D"},
    {"Left CSI", "\x1b[D", "X:4B"},
    {"Up SS3", "\x1bOA", "X:48"},
    {"Left SS3", "\x1bOD", "X:4B"},
    {"Home CSI H", "\x1b[H", "X:47"},
    {"End CSI F", "\x1b[F", "X:4F"},
    {"Home SS3", "\x1bOH", "X:47"},
    {"End SS3", "\x1bOF", "X:4F"},
    {"Home tilde (tmux, screen, Linux)", "\x1b[1~", "X:47"},
    {"End tilde", "\x1b[4~", "X:4F"},
    {"Home rxvt", "\x1b[7~", "X:47"},
    {"End rxvt", "\x1b[8~", "X:4F"},
    {"Ins", "\x1b[2~", "X:52"},
    {"Del", "\x1b[3~", "X:53"},
    {"PgUp", "\x1b[5~", "X:49"},
    {"PgDn", "\x1b[6~", "X:51"},
    // Function keys.
    {"F1 SS3", "\x1bOP", "X:3B"},
    {"F4 SS3", "\x1bOS", "X:3E"},
    {"F1 old xterm", "\x1b[11~", "X:3B"},
    {"F5", "\x1b[15~", "X:3F"},
    {"F6", "\x1b[17~", "X:40"},
    {"F10", "\x1b[21~", "X:44"},
    {"F11", "\x1b[23~", "X:85"},
    {"F12", "\x1b[24~", "X:86"},
    {"F1 Linux console", "\x1b[[A", "X:3B"},
    {"F5 Linux console", "\x1b[[E", "X:3F"},
    {"Shift-F1 xterm", "\x1b[1;2P", "X:54"},
    {"Shift-F10 xterm", "\x1b[21;2~", "X:5D"},
    {"Shift-F3 Linux console", "\x1b[25~", "X:56"},
    {"Shift-F10 Linux console", "\x1b[34~", "X:5D"},
    {"Ctrl-F1", "\x1b[1;5P", "X:5E"},
    {"Ctrl-F7", "\x1b[18;5~", "X:64"},
    {"Ctrl-F10", "\x1b[21;5~", "X:67"},
    {"Alt-F1", "\x1b[1;3P", "X:68"},
    {"Alt-F8", "\x1b[19;3~", "X:6F"},
    {"Alt-F10", "\x1b[21;3~", "X:71"},
    {"Shift-F12", "\x1b[24;2~", "X:88"},
    {"Shift-F1 old SS3 form", "\x1bO2P", "X:54"},
    // Modified cursor keys.
    {"Ctrl-Left", "\x1b[1;5D", "X:73"},
    {"Ctrl-Right", "\x1b[1;5C", "X:74"},
    {"Ctrl-End", "\x1b[1;5F", "X:75"},
    {"Ctrl-Home", "\x1b[1;5H", "X:77"},
    {"Ctrl-PgDn", "\x1b[6;5~", "X:76"},
    {"Ctrl-PgUp", "\x1b[5;5~", "X:84"},
    {"Shift-Up is Up", "\x1b[1;2A", "X:48"},
    {"Alt-Up", "\x1b[1;3A", "X:98"},
    {"Alt-Up as Esc prefix", "\x1b\x1b[A", "X:98"},
    {"Ctrl-Shift-Left is Ctrl-Left", "\x1b[1;6D", "X:73"},
    {"rxvt Ctrl-PgUp", "\x1b[5^", "X:84"},
    {"rxvt Ctrl-Left", "\x1bOd", "X:73"},
    {"rxvt Shift-Up", "\x1b[a", "X:48"},
    {"Shift-Tab", "\x1b[Z", "X:0F"},
    // Alt with a character: Esc prefix.
    {"Alt-C",
     "\x1b"
     "c",
     "X:2E"},
    {"Alt-Shift-C",
     "\x1b"
     "C",
     "X:2E"},
    {"Alt-X", "\x1bx", "X:2D"},
    {"Alt-1",
     "\x1b"
     "1",
     "X:78"},
    {"Alt-=", "\x1b=", "X:83"},
    {"Alt-O after the delay", "\x1bO", "X:18"},
    {"Alt-[ after the delay", "\x1b[", "X:1A"},
    {"Alt-Backspace", "\x1b\x7f", "X:0E"},
    {"Esc then Alt-x", "\x1b\x1bx", "A:1B/01 X:2D"},
    // CSI u and modifyOtherKeys.
    {"CSI u Alt-c", "\x1b[99;3u", "X:2E"},
    {"CSI u Ctrl-a", "\x1b[97;5u", "A:01/1E"},
    {"CSI u Esc", "\x1b[27u", "A:1B/01"},
    {"modifyOtherKeys Alt-c", "\x1b[27;3;99~", "X:2E"},
    // Keypad in application mode.
    {"keypad Enter", "\x1bOM", "A:0D/1C"},
    {"keypad plus", "\x1bOk", "A:2B/0D"},
    {"keypad 7", "\x1bOw", "A:37/08"},
    // UTF-8 to code page 437.
    {"e acute", "\xc3\xa9", "A:82/00"},
    {"box corner", "\xe2\x94\x8c", "A:DA/00"},
    {"beta as sharp s", "\xce\xb2", "A:E1/00"},
    {"no CP437 form: dropped",
     "a\xe2\x82\xac"
     "b",
     "A:61/1E A:62/30"},
    {"emoji dropped", "\xf0\x9f\x98\x80", ""},
    {"broken UTF-8 dropped",
     "\xc3"
     "a",
     "A:61/1E"},
    {"stray continuation dropped", "\x80q", "A:71/10"},
    // Sequences that are not keys are dropped whole, never arriving as keys.
    {"unknown tilde number", "\x1b[99~x", "A:78/2D"},
    {"unknown final", "\x1b[5;5Yx", "A:78/2D"},
    {"focus in", "\x1b[I", ""},
    {"SGR mouse report", "\x1b[<0;10;5M", ""},
    {"cursor position report", "\x1b[?12;40R", ""},
    {"unknown SS3", "\x1bOz", ""},
    {"keypad 5", "\x1b[E", ""},
    {"Linux console unknown", "\x1b[[Zq", "A:71/10"},
    {"unfinished sequence at the delay", "\x1b[1;5", ""},
    {"control inside a sequence", "\x1b[1\x03", "BRK"},
    {"runaway sequence dropped to its end", "\x1b[" + std::string(40, '1') + "Aq", "A:71/10"},
    // Runs of keys.
    {"keys in a row", "\x1b[A\x1b[Bq", "X:48 X:50 A:71/10"},
    {"Esc before a sequence", "\x1b\x1bOP", "X:68"},
};

class KeyDecoderTable : public ::testing::TestWithParam<Case> {};

TEST_P(KeyDecoderTable, SameKeysWholeSplitAndByteByByte) {
  const Case& c = GetParam();
  EXPECT_EQ(decode_in_pieces(c.bytes, {}), c.keys) << "whole";
  for (size_t k = 1; k < c.bytes.size(); ++k)
    EXPECT_EQ(decode_in_pieces(c.bytes, {k}), c.keys) << "split at " << k;
  std::vector<size_t> every;
  for (size_t k = 1; k < c.bytes.size(); ++k) every.push_back(k);
  EXPECT_EQ(decode_in_pieces(c.bytes, every), c.keys) << "byte by byte";
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string n;
  for (const char* p = info.param.name; *p; ++p) n += std::isalnum(uint8_t(*p)) ? *p : '_';
  return n + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeyDecoderTable, ::testing::ValuesIn(cases), case_name);

TEST(KeyDecoder, WaitsForTheRestOfASequenceUntilTheDelay) {
  KeyDecoder d;
  std::vector<DecodedInput> out;
  decode_key_bytes(d, "\x1b", out);
  EXPECT_TRUE(decoder_waiting(d));
  EXPECT_TRUE(out.empty());
  decode_key_bytes(d, "[", out);
  EXPECT_TRUE(decoder_waiting(d));
  decode_key_bytes(d, "6~", out);
  EXPECT_FALSE(decoder_waiting(d));
  EXPECT_EQ(describe(out), "X:51");
  // A complete key never waits: it is out at once.
  out.clear();
  decode_key_bytes(d, "q", out);
  EXPECT_FALSE(decoder_waiting(d));
  EXPECT_EQ(describe(out), "A:71/10");
  // Half of a UTF-8 character waits too.
  out.clear();
  decode_key_bytes(d, "\xc3", out);
  EXPECT_TRUE(decoder_waiting(d));
  decode_key_bytes(d, "\xbc", out);
  EXPECT_EQ(describe(out), "A:81/00");
}

TEST(KeyDecoder, ExpiringWithNothingPendingDoesNothing) {
  KeyDecoder d;
  std::vector<DecodedInput> out;
  decoder_expire(d, out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
