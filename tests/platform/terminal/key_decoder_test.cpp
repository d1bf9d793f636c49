// The key decoder: a table of the byte strings that real terminals send, each decoded whole,
// split at every byte, and byte by byte; the BIOS keystrokes must be the same every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace {

// A decoded key as text: "A:41/1E" for ASCII 41h with scan 1Eh, "X:48" for an extended key,
// "BRK" and "TSTP" for Ctrl-C and Ctrl-Z, "CLICK:10,5" for a click at column 10, row 5; keys
// separated by blanks.
std::string describe(const std::vector<DecodedInput>& in) {
  // An empty list gives an empty string, which is how the tables state that a sequence was
  // swallowed without a trace.
  std::string s;
  // The longest text printed here, such as "A:61/1E", takes seven characters and the terminator.
  // Clicks go through std::to_string instead, as their numbers can have five digits each.
  char buf[16];
  for (const DecodedInput& d : in) {
    if (!s.empty()) s += ' ';
    // The kind is tested before the key is read: a break, a suspend and a click are told apart by
    // kind alone, and each ends its turn with continue so that no key text follows it.
    if (d.kind == DecodedInput::Kind::ctrl_break) {
      s += "BRK";
      continue;
    }
    if (d.kind == DecodedInput::Kind::suspend) {
      s += "TSTP";
      continue;
    }
    if (d.kind == DecodedInput::Kind::click) {
      s += "CLICK:" + std::to_string(d.column) + "," + std::to_string(d.row);
      continue;
    }
    // An ASCII code of zero marks an extended key, so only its scan code is printed. The reverse
    // case keeps both parts: e acute has no scan code and still prints as "A:82/00".
    if (d.key.ascii == 0)
      std::snprintf(buf, sizeof buf, "X:%02X", d.key.scan);
    else
      std::snprintf(buf, sizeof buf, "A:%02X/%02X", d.key.ascii, d.key.scan);
    s += buf;
  }
  return s;
}

// Feeds bytes to a decoder in several calls, as reads from a terminal might deliver them, then
// lets the delay run out and returns the keys as text. The cuts are offsets into bytes, in
// ascending order and none past the end. For Esc [ A with cuts 1 and 2 the calls get Esc, then
// "[", then "A"; with no cuts, one call gets the whole string.
std::string decode_in_pieces(const std::string& bytes, const std::vector<size_t>& cuts,
                             const KeyDecoder& start = KeyDecoder{}) {
  // Works on a copy, so a caller can pass one prepared decoder to several runs and each begins
  // from the same state.
  KeyDecoder d = start;
  std::vector<DecodedInput> out;
  size_t at = 0;
  for (size_t cut : cuts) {
    // The view points into bytes and copies nothing. A cut smaller than the one before would make
    // cut - at wrap round to a huge length, and the piece would then run to the end of the string.
    decode_key_bytes(d, std::string_view(bytes).substr(at, cut - at), out);
    at = cut;
  }
  // The last piece, from the final cut to the end. Without it the closing byte of a sequence would
  // never be fed; with no cuts it is the entire string.
  decode_key_bytes(d, std::string_view(bytes).substr(at), out);
  // Stands for the pause after the last byte. A lone Esc becomes a key here, since until now it
  // could still have begun a sequence, while an unfinished "Esc [ 1 ; 5" must end without giving
  // any key.
  decoder_expire(d, out);
  // Once expired, a decoder must hold nothing back, whatever it was fed. This is an EXPECT because
  // the fatal ASSERT macros return without a value and cannot be used in a function that returns a
  // string.
  EXPECT_FALSE(decoder_waiting(d));
  return describe(out);
}

// One row of a table: a label that goes into the test's name, the bytes to send, and the expected
// result in the notation of describe. The bytes are a std::string so that long runs can be built
// with std::string(40, '1'); a literal holding a zero byte would be cut short there.
struct Case {
  const char* name;
  std::string bytes;
  const char* keys;
};

// Some strings are written as two adjacent literals because a hex escape takes in all the hex
// digits after it: "\x03b" would be the single byte 3Bh, not Ctrl-C and b. Rows for dropped
// sequences often end in an ordinary key such as q, which shows where the dropping stops. In the
// row with the late "$", Esc, "[", the 2 and 29 sixes put 32 bytes before the "$".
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
    // rxvt's "$" final just past the longest sequence: a runaway, however the bytes come in.
    {"runaway sequence with a late $", "\x1b[2" + std::string(29, '6') + "$4~q", "A:71/10"},
    // Runs of keys.
    {"keys in a row", "\x1b[A\x1b[Bq", "X:48 X:50 A:71/10"},
    // st in normal keypad mode: the editing controls.
    {"st Delete", "\x1b[P", "X:53"},
    {"st Insert", "\x1b[4h", "X:52"},
    {"st Shift-Insert", "\x1b[4l", "X:52"},
    {"st Ctrl-Insert", "\x1b[L", "X:92"},
    {"st Shift-Delete", "\x1b[2K", "X:53"},
    {"st Ctrl-End", "\x1b[J", "X:75"},
    {"Esc before a sequence", "\x1b\x1bOP", "X:68"},
};

// Holds no state of its own, so the cases cannot affect one another; the base class supplies the
// row through GetParam.
class KeyDecoderTable : public ::testing::TestWithParam<Case> {};

// The result must not depend on how the bytes are divided between calls. A failure with "whole"
// points at the decoding itself, while one that shows up just in a split points at state lost
// between two calls.
TEST_P(KeyDecoderTable, SameKeysWholeSplitAndByteByByte) {
  const Case& c = GetParam();
  EXPECT_EQ(decode_in_pieces(c.bytes, {}), c.keys) << "whole";
  // Cuts run from 1 to size - 1, so neither piece is empty; a one-byte string has no split and
  // skips the loop. The braces in {k} make a list holding the one offset k, not a list of k
  // elements.
  for (size_t k = 1; k < c.bytes.size(); ++k)
    EXPECT_EQ(decode_in_pieces(c.bytes, {k}), c.keys) << "split at " << k;
  // A cut before each byte but the first: the four bytes of Esc [ 5 ~ give cuts 1, 2 and 3 and so
  // four calls. This also covers state that has to last through more than one call, which a single
  // split cannot show.
  std::vector<size_t> every;
  for (size_t k = 1; k < c.bytes.size(); ++k) every.push_back(k);
  EXPECT_EQ(decode_in_pieces(c.bytes, every), c.keys) << "byte by byte";
}

// A test name from words: letters and digits kept, everything else an underscore.
std::string name_of(std::initializer_list<const char*> words) {
  // The names go to GoogleTest, which accepts letters, digits and underscores in a parameter's
  // name, so "Alt-X" becomes "Alt_X".
  std::string n;
  // The cast is needed because isalnum is undefined for negative values other than EOF, and a
  // plain char may be negative.
  for (const char* p : words)
    for (; *p; ++p) n += std::isalnum(uint8_t(*p)) ? *p : '_';
  return n;
}

// The index keeps names apart when two labels differ in punctuation alone, as GoogleTest requires
// unique names within a suite. The first row becomes "letters_0" and the second
// "digits_and_punctuation_1", so adding a row in the middle renames those after it.
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  return name_of({info.param.name}) + "_" + std::to_string(info.index);
}

// The prefix becomes part of the full test name, as in
// "Terminals/KeyDecoderTable.SameKeysWholeSplitAndByteByByte/letters_0", which is what a filter
// has to match.
INSTANTIATE_TEST_SUITE_P(Terminals, KeyDecoderTable, ::testing::ValuesIn(cases), case_name);

// ---- Mouse reports --------------------------------------------------------------------------

KeyDecoder mouse_decoder() {
  // A decoder as it stands when the terminal has been asked for mouse reports. The flag is off in
  // a default decoder, so the same report that gives a click here gives nothing in the first
  // table.
  KeyDecoder d;
  d.mouse = true;
  return d;
}

// One notch of the wheel counts as three presses of Up or Down. These strings must stay defined
// above mouse_cases, whose rows keep pointers to their text; being constant and static, they
// outlast the tests that read them.
const std::string wheel_up_keys = "X:48 X:48 X:48", wheel_down_keys = "X:50 X:50 X:50";

// The three fields are button, column and row, and the final "M" is a press, "m" a release.
// Modifiers and motion add to the button number: 80 is the wheel's 64 plus 16 for Ctrl, so it is
// no longer a plain notch. The huge numbers are chosen to look valid if they wrapped: 4294967301
// is 2^32 + 5 and would become row 5, 4294967360 would become button 64, the wheel, and 65536
// would become button 0 in 16 bits.
const Case mouse_cases[] = {
    {"press of the first button", "\x1b[<0;10;5M", "CLICK:10,5"},
    {"press and release", "\x1b[<0;10;5M\x1b[<0;10;5m", "CLICK:10,5"},
    {"release alone", "\x1b[<0;10;5m", ""},
    {"among keys", "a\x1b[<0;80;25Mb", "A:61/1E CLICK:80,25 A:62/30"},
    {"leading zeros", "\x1b[<00;007;03M", "CLICK:7,3"},
    {"wheel up", "\x1b[<64;10;5M", wheel_up_keys.c_str()},
    {"wheel down", "\x1b[<65;10;5M", wheel_down_keys.c_str()},
    {"two notches", "\x1b[<65;1;1M\x1b[<65;1;1M", "X:50 X:50 X:50 X:50 X:50 X:50"},
    {"wheel sideways", "\x1b[<66;10;5M\x1b[<67;10;5M", ""},
    {"wheel with Ctrl", "\x1b[<80;10;5M", ""},
    {"second and third buttons", "\x1b[<1;10;5M\x1b[<2;10;5M\x1b[<1;10;5m", ""},
    {"Shift, Meta and Ctrl with the first button", "\x1b[<4;1;1M\x1b[<8;1;1M\x1b[<16;1;1M", ""},
    {"motion with the button held", "\x1b[<32;11;5M", ""},
    {"buttons 8 to 11", "\x1b[<128;1;1M\x1b[<131;1;1M", ""},
    // Huge numbers saturate: a column past any screen, never one that wrapped round to a small
    // one, nor a button that wrapped round to the first or to the wheel.
    {"huge column", "\x1b[<0;99999999999999999999;5M", "CLICK:65535,5"},
    {"huge row", "\x1b[<0;3;4294967301M", "CLICK:3,65535"},
    {"huge button", "\x1b[<4294967360;1;1M\x1b[<65536;1;1M", ""},
    // Malformed: never keys, and the keys around them stay.
    {"column 0", "\x1b[<0;0;5Mq", "A:71/10"},
    {"row 0", "\x1b[<0;5;0Mq", "A:71/10"},
    {"two fields", "\x1b[<0;10Mq", "A:71/10"},
    {"four fields", "\x1b[<0;1;2;3Mq", "A:71/10"},
    {"empty field", "\x1b[<0;;5Mq", "A:71/10"},
    {"empty button", "\x1b[<;1;5Mq", "A:71/10"},
    {"trailing separator", "\x1b[<0;1;5;Mq", "A:71/10"},
    {"a second marker", "\x1b[<0;1<;5Mq", "A:71/10"},
    {"a sub-parameter", "\x1b[<0:1;2;5Mq", "A:71/10"},
    {"another final byte", "\x1b[<0;10;5Rq", "A:71/10"},
    {"an intermediate byte", "\x1b[<0;10;5 Mq", "A:71/10"},
    {"control byte inside", "\x1b[<0;1\x0d", "A:0D/1C"},
    {"runaway report", "\x1b[<0;" + std::string(40, '1') + ";5Mq", "A:71/10"},
    {"cut off at the end", "\x1b[<0;10", ""},
    // The older form, from a terminal that does not know the SGR one: dropped whole, whatever its
    // three bytes are.
    {"older form", "\x1b[M !!q", "A:71/10"},
    {"older form with high bytes", "\x1b[M#\xff\xc3q", "A:71/10"},
    // Esc typed just before a report: no terminal sends Alt with the mouse, so both count.
    {"Esc before a report", "\x1b\x1b[<0;1;1Mq", "A:1B/01 CLICK:1,1 A:71/10"},
    {"Esc before a wheel notch", "\x1b\x1b[<65;1;1M", "A:1B/01 X:50 X:50 X:50"},
    {"Esc before a report in the older form", "\x1b\x1b[M !!q", "A:1B/01 A:71/10"},
};

// The plain test further down uses the same suite name without a clash, because the cases of this
// fixture are registered under "Sgr/MouseReports".
class MouseReports : public ::testing::TestWithParam<Case> {};

// The same three ways of feeding as for the keys, with mouse reports on. The split runs matter
// most for the older form, where the decoder has to remember across calls how many of the three
// raw bytes are still to be swallowed.
TEST_P(MouseReports, SameEventsWholeSplitAndByteByByte) {
  const Case& c = GetParam();
  // The decoder has to be passed explicitly, since the default argument has the mouse off and
  // would drop the reports that ought to give clicks.
  EXPECT_EQ(decode_in_pieces(c.bytes, {}, mouse_decoder()), c.keys) << "whole";
  for (size_t k = 1; k < c.bytes.size(); ++k)
    EXPECT_EQ(decode_in_pieces(c.bytes, {k}, mouse_decoder()), c.keys) << "split at " << k;
  std::vector<size_t> every;
  for (size_t k = 1; k < c.bytes.size(); ++k) every.push_back(k);
  EXPECT_EQ(decode_in_pieces(c.bytes, every, mouse_decoder()), c.keys) << "byte by byte";
}

INSTANTIATE_TEST_SUITE_P(Sgr, MouseReports, ::testing::ValuesIn(mouse_cases), case_name);

// Without the terminal asked to report the mouse, no report does anything: no click, no wheel.
TEST(MouseReportsOff, EveryReportIsDropped) {
  // A press, a notch up, a notch down and a release, with a q at the end. The q must arrive, which
  // shows that each report is still recognised to its final byte and not merely ignored along with
  // what follows.
  EXPECT_EQ(decode_in_pieces("\x1b[<0;10;5M\x1b[<64;1;1M\x1b[<65;1;1M\x1b[<0;10;5mq", {}), "A:71/10");
  // The older form's three bytes are not held back for a report that was never asked for.
  EXPECT_EQ(decode_in_pieces("\x1b[Mq", {}), "A:71/10");
}

// A pause inside a report (a slow link) settles what waits, but the rest of the report, when it
// comes, is dropped up to its final byte: "0;5M" must not arrive as keys (M opens the menu).
TEST(MouseReports, ARestAfterThePauseIsDroppedNotTyped) {
  // One decoder and one output list serve all the stages below, so each expected text repeats the
  // keys of the stages before it, and anything left over from one stage would show in the next.
  KeyDecoder d = mouse_decoder();
  std::vector<DecodedInput> out;
  // Stops in the middle of the column number, so the decoder has to wait for more.
  decode_key_bytes(d, "\x1b[<0;1", out);
  EXPECT_TRUE(decoder_waiting(d));
  decoder_expire(d, out);
  EXPECT_FALSE(decoder_waiting(d));
  // The tail of the same report. Its "M" ends the dropping and is dropped too, so the q after it
  // is the first key to come out.
  decode_key_bytes(d, "0;5Mq", out);
  EXPECT_EQ(describe(out), "A:71/10");
  // A rest that never comes costs at most the next key that could end a report; a key that
  // starts with Esc is read as ever.
  decode_key_bytes(d, "\x1b[<", out);
  // The decoder is again set to drop the rest of a report, but what comes is a new Esc. Down must
  // still be decoded as X:50, so the Esc has to end the dropping instead of being swallowed with
  // it.
  decoder_expire(d, out);
  decode_key_bytes(d, "\x1b[Bq", out);
  EXPECT_EQ(describe(out), "A:71/10 X:50 A:71/10");
  // Any other pause ends a runaway as before.
  decode_key_bytes(d, "\x1b[1;5", out);
  // The sequence cut off here is no mouse report, so nothing more is dropped after the pause. The
  // q is a good probe, because a decoder still looking for a final byte could take it for one.
  decoder_expire(d, out);
  decode_key_bytes(d, "q", out);
  EXPECT_EQ(describe(out), "A:71/10 X:50 A:71/10 A:71/10");
}

// ---- Terminals by their descriptions ------------------------------------------------------

// Key strings of terminfo descriptions as infocmp prints them (the keys the tests press).
struct Description {
  // The name is what decoder_for looks up, and the list is handed whole to use_terminal_keys.
  const char* name;
  std::vector<KeyString> keys;
};

// The same bytes can stand for different keys, which is why the descriptions are needed. Esc [ 2 3
// ~ is kf11 in both xterm and linux, yet the cases below expect F11 (X:85) from the first and
// Shift-F1 (X:54) from the second. The two lists differ in kf13: Esc [ 1 ; 2 P in xterm, Esc [ 2 5
// ~ in linux. The screen list has no kf13, and F11 is expected there.
const Description descriptions[] = {
    {"xterm", {{"kcuu1", "\x1bOA"},    {"kcud1", "\x1bOB"},    {"kcub1", "\x1bOD"},    {"kcuf1", "\x1bOC"},
               {"khome", "\x1bOH"},    {"kend", "\x1bOF"},     {"kpp", "\x1b[5~"},     {"knp", "\x1b[6~"},
               {"kich1", "\x1b[2~"},   {"kdch1", "\x1b[3~"},   {"kbs", "\x7f"},        {"kcbt", "\x1b[Z"},
               {"kf1", "\x1bOP"},      {"kf10", "\x1b[21~"},   {"kf11", "\x1b[23~"},   {"kf12", "\x1b[24~"},
               {"kf13", "\x1b[1;2P"},  {"kf15", "\x1b[1;2R"},  {"kf31", "\x1b[18;5~"}, {"kf34", "\x1b[21;5~"},
               {"kf49", "\x1b[1;3P"},  {"kf50", "\x1b[1;3Q"},  {"kf56", "\x1b[19;3~"}, {"kf57", "\x1b[20;3~"},
               {"kf58", "\x1b[21;3~"}, {"kLFT5", "\x1b[1;5D"}, {"kRIT5", "\x1b[1;5C"}, {"kNXT5", "\x1b[6;5~"},
               {"kPRV5", "\x1b[5;5~"}, {"kUP3", "\x1b[1;3A"},  {"kDN3", "\x1b[1;3B"},  {"kLFT3", "\x1b[1;3D"},
               {"kRIT3", "\x1b[1;3C"}, {"kHOM3", "\x1b[1;3H"}, {"kEND3", "\x1b[1;3F"}}},
    {"rxvt-unicode", {{"kcuu1", "\x1b[A"},  {"kcud1", "\x1b[B"},  {"kcub1", "\x1b[D"},  {"kcuf1", "\x1b[C"},
                      {"khome", "\x1b[7~"}, {"kend", "\x1b[8~"},  {"kpp", "\x1b[5~"},   {"knp", "\x1b[6~"},
                      {"kich1", "\x1b[2~"}, {"kdch1", "\x1b[3~"}, {"kcbt", "\x1b[Z"},   {"kf1", "\x1b[11~"},
                      {"kf10", "\x1b[21~"}, {"kf11", "\x1b[23~"}, {"kf12", "\x1b[24~"}, {"kf13", "\x1b[25~"},
                      {"kf20", "\x1b[34~"}, {"kLFT", "\x1b[d"},   {"kRIT", "\x1b[c"},   {"kUP", "\x1b[a"},
                      {"kLFT5", "\x1bOd"},  {"kRIT5", "\x1bOc"},  {"kNXT5", "\x1b[6^"}, {"kPRV5", "\x1b[5^"},
                      {"kDC", "\x1b[3$"}}},
    {"st",
     {{"kcuu1", "\x1bOA"},
      {"kcud1", "\x1bOB"},
      {"kcub1", "\x1bOD"},
      {"kcuf1", "\x1bOC"},
      {"khome", "\x1b[1~"},
      {"kend", "\x1b[4~"},
      {"kpp", "\x1b[5~"},
      {"knp", "\x1b[6~"},
      {"kich1", "\x1b[2~"},
      {"kdch1", "\x1b[3~"},
      {"kf1", "\x1bOP"},
      {"kf10", "\x1b[21~"},
      {"kf11", "\x1b[23~"},
      {"kf13", "\x1b[1;2P"},
      {"kf49", "\x1b[1;3P"},
      {"kLFT5", "\x1b[1;5D"},
      {"kRIT5", "\x1b[1;5C"},
      {"kNXT5", "\x1b[6;5~"}}},
    {"linux",
     {{"kcuu1", "\x1b[A"},
      {"kcud1", "\x1b[B"},
      {"kcub1", "\x1b[D"},
      {"kcuf1", "\x1b[C"},
      {"khome", "\x1b[1~"},
      {"kend", "\x1b[4~"},
      {"kpp", "\x1b[5~"},
      {"knp", "\x1b[6~"},
      {"kich1", "\x1b[2~"},
      {"kdch1", "\x1b[3~"},
      {"kcbt", "\x1b\t"},
      {"kspd", "\x1a"},
      {"kf1", "\x1b[[A"},
      {"kf5", "\x1b[[E"},
      {"kf10", "\x1b[21~"},
      {"kf11", "\x1b[23~"},
      {"kf12", "\x1b[24~"},
      {"kf13", "\x1b[25~"},
      {"kf20", "\x1b[34~"}}},
    {"screen",
     {{"kcuu1", "\x1bOA"},
      {"kcud1", "\x1bOB"},
      {"kcub1", "\x1bOD"},
      {"kcuf1", "\x1bOC"},
      {"khome", "\x1b[1~"},
      {"kend", "\x1b[4~"},
      {"kpp", "\x1b[5~"},
      {"knp", "\x1b[6~"},
      {"kich1", "\x1b[2~"},
      {"kdch1", "\x1b[3~"},
      {"kcbt", "\x1b[Z"},
      {"kf1", "\x1bOP"},
      {"kf10", "\x1b[21~"},
      {"kf11", "\x1b[23~"}}},
    {"tmux",
     {{"kcuu1", "\x1bOA"},
      {"kcud1", "\x1bOB"},
      {"kcub1", "\x1bOD"},
      {"kcuf1", "\x1bOC"},
      {"khome", "\x1b[1~"},
      {"kend", "\x1b[4~"},
      {"kpp", "\x1b[5~"},
      {"knp", "\x1b[6~"},
      {"kich1", "\x1b[2~"},
      {"kdch1", "\x1b[3~"},
      {"kcbt", "\x1b[Z"},
      {"kf1", "\x1bOP"},
      {"kf10", "\x1b[21~"},
      {"kf11", "\x1b[23~"},
      {"kf13", "\x1b[1;2P"},
      {"kf31", "\x1b[18;5~"},
      {"kf49", "\x1b[1;3P"},
      {"kLFT5", "\x1b[1;5D"},
      {"kRIT5", "\x1b[1;5C"}}},
    {"konsole",
     {{"kcuu1", "\x1bOA"},
      {"kcud1", "\x1bOB"},
      {"khome", "\x1bOH"},
      {"kend", "\x1bOF"},
      {"kdch1", "\x1b[3~"},
      {"kich1", "\x1b[2~"},
      {"kf1", "\x1bOP"},
      {"kf11", "\x1b[23~"},
      {"kf13", "\x1bO2P"},
      {"kf25", "\x1bO5P"},
      {"kf49", "\x1bO3P"},
      {"kLFT5", "\x1b[1;5D"}}},
    {"vte",
     {{"kcuu1", "\x1bOA"},
      {"kcud1", "\x1bOB"},
      {"khome", "\x1bOH"},
      {"kend", "\x1bOF"},
      {"kdch1", "\x1b[3~"},
      {"kich1", "\x1b[2~"},
      {"kf1", "\x1bOP"},
      {"kf11", "\x1b[23~"},
      {"kf13", "\x1b[1;2P"},
      {"kf25", "\x1b[1;5P"},
      {"kf49", "\x1b[1;3P"},
      {"kLFT5", "\x1b[1;5D"}}},
};

// Gives a decoder that has taken in the description of the named terminal. The name must match an
// entry exactly; with no match the decoder keeps its defaults and no failure is reported, so a new
// row in terminal_cases needs its description above.
KeyDecoder decoder_for(const std::string& terminal) {
  KeyDecoder d;
  for (const Description& desc : descriptions)
    if (terminal == desc.name) use_terminal_keys(d, desc.keys);
  return d;
}

// A key as a terminal sends it with keypad-transmit on (its description's string) and off.
struct TerminalCase {
  const char* terminal;
  // A label for the test's name, not compared with anything. Terminal and label together must be
  // unique, since no index is added to them.
  const char* key;
  std::string keypad;  // keypad-transmit mode
  std::string normal;  // normal mode
  const char* keys;
};

// Where the keypad mode does not change a key, both columns hold the same bytes. Where it does,
// both must give one key: Del in st is Esc [ 3 ~ in one mode and Esc [ P in the other. Up for
// linux has Esc O A in the keypad column although its description lists Esc [ A, so a form that
// the description does not name has to work as well.
const TerminalCase terminal_cases[] = {
    {"xterm", "Up", "\x1bOA", "\x1b[A", "X:48"},
    {"xterm", "Home", "\x1bOH", "\x1b[H", "X:47"},
    {"xterm", "End", "\x1bOF", "\x1b[F", "X:4F"},
    {"xterm", "Del", "\x1b[3~", "\x1b[3~", "X:53"},
    {"xterm", "Ins", "\x1b[2~", "\x1b[2~", "X:52"},
    {"xterm", "F1", "\x1bOP", "\x1bOP", "X:3B"},
    {"xterm", "F10", "\x1b[21~", "\x1b[21~", "X:44"},
    {"xterm", "F11 stays F11", "\x1b[23~", "\x1b[23~", "X:85"},
    {"xterm", "Shift-F1", "\x1b[1;2P", "\x1b[1;2P", "X:54"},
    {"xterm", "Shift-F3", "\x1b[1;2R", "\x1b[1;2R", "X:56"},
    {"xterm", "Ctrl-F7", "\x1b[18;5~", "\x1b[18;5~", "X:64"},
    {"xterm", "Ctrl-F10", "\x1b[21;5~", "\x1b[21;5~", "X:67"},
    {"xterm", "Alt-F1", "\x1b[1;3P", "\x1b[1;3P", "X:68"},
    {"xterm", "Alt-F2", "\x1b[1;3Q", "\x1b[1;3Q", "X:69"},
    {"xterm", "Alt-F8", "\x1b[19;3~", "\x1b[19;3~", "X:6F"},
    {"xterm", "Alt-F9", "\x1b[20;3~", "\x1b[20;3~", "X:70"},
    {"xterm", "Alt-F10", "\x1b[21;3~", "\x1b[21;3~", "X:71"},
    {"xterm", "Ctrl-Left", "\x1b[1;5D", "\x1b[1;5D", "X:73"},
    {"xterm", "Ctrl-PgDn", "\x1b[6;5~", "\x1b[6;5~", "X:76"},
    {"xterm", "Alt-Up", "\x1b[1;3A", "\x1b[1;3A", "X:98"},
    {"xterm", "Shift-Tab", "\x1b[Z", "\x1b[Z", "X:0F"},
    {"rxvt-unicode", "Up", "\x1b[A", "\x1b[A", "X:48"},
    {"rxvt-unicode", "Home", "\x1b[7~", "\x1b[7~", "X:47"},
    {"rxvt-unicode", "End", "\x1b[8~", "\x1b[8~", "X:4F"},
    {"rxvt-unicode", "F1", "\x1b[11~", "\x1b[11~", "X:3B"},
    {"rxvt-unicode", "Shift-F1 over F11", "\x1b[23~", "\x1b[23~", "X:54"},
    {"rxvt-unicode", "F12 over Shift-F2", "\x1b[24~", "\x1b[24~", "X:86"},
    {"rxvt-unicode", "Shift-F3", "\x1b[25~", "\x1b[25~", "X:56"},
    {"rxvt-unicode", "Ctrl-F7", "\x1b[18^", "\x1b[18^", "X:64"},
    {"rxvt-unicode", "Ctrl-F10", "\x1b[21^", "\x1b[21^", "X:67"},
    {"rxvt-unicode", "Alt-F1", "\x1b\x1b[11~", "\x1b\x1b[11~", "X:68"},
    {"rxvt-unicode", "Ctrl-Left", "\x1bOd", "\x1bOd", "X:73"},
    {"rxvt-unicode", "Ctrl-PgDn", "\x1b[6^", "\x1b[6^", "X:76"},
    {"rxvt-unicode", "Shift-Del", "\x1b[3$", "\x1b[3$", "X:53"},
    {"st", "Del", "\x1b[3~", "\x1b[P", "X:53"},
    {"st", "Ins", "\x1b[2~", "\x1b[4h", "X:52"},
    {"st", "Home", "\x1b[1~", "\x1b[H", "X:47"},
    {"st", "End", "\x1b[4~", "\x1b[4~", "X:4F"},
    {"st", "Up", "\x1bOA", "\x1b[A", "X:48"},
    {"st", "F1", "\x1bOP", "\x1bOP", "X:3B"},
    {"st", "Shift-F1", "\x1b[1;2P", "\x1b[1;2P", "X:54"},
    {"st", "Ctrl-Right", "\x1b[1;5C", "\x1b[1;5C", "X:74"},
    {"linux", "Up", "\x1bOA", "\x1b[A", "X:48"},
    {"linux", "F1", "\x1b[[A", "\x1b[[A", "X:3B"},
    {"linux", "F5", "\x1b[[E", "\x1b[[E", "X:3F"},
    {"linux", "Shift-F1 over F11", "\x1b[23~", "\x1b[23~", "X:54"},
    {"linux", "Shift-F3", "\x1b[25~", "\x1b[25~", "X:56"},
    {"linux", "Shift-Tab as Esc Tab", "\x1b\t", "\x1b\t", "X:0F"},
    {"linux", "Home", "\x1b[1~", "\x1b[1~", "X:47"},
    {"linux", "Ctrl-Z stays a suspend", "\x1a", "\x1a", "TSTP"},
    {"screen", "Up", "\x1bOA", "\x1b[A", "X:48"},
    {"screen", "Home", "\x1b[1~", "\x1b[1~", "X:47"},
    {"screen", "End", "\x1b[4~", "\x1b[4~", "X:4F"},
    {"screen", "F11 stays F11", "\x1b[23~", "\x1b[23~", "X:85"},
    {"tmux", "Up", "\x1bOA", "\x1b[A", "X:48"},
    {"tmux", "Home", "\x1b[1~", "\x1b[1~", "X:47"},
    {"tmux", "Del", "\x1b[3~", "\x1b[3~", "X:53"},
    {"tmux", "Shift-F1", "\x1b[1;2P", "\x1b[1;2P", "X:54"},
    {"tmux", "Ctrl-F7", "\x1b[18;5~", "\x1b[18;5~", "X:64"},
    {"tmux", "Alt-F1", "\x1b[1;3P", "\x1b[1;3P", "X:68"},
    {"konsole", "Up", "\x1bOA", "\x1b[A", "X:48"},
    {"konsole", "Home", "\x1bOH", "\x1b[H", "X:47"},
    {"konsole", "Shift-F1", "\x1bO2P", "\x1bO2P", "X:54"},
    {"konsole", "Ctrl-F1", "\x1bO5P", "\x1bO5P", "X:5E"},
    {"konsole", "Alt-F1", "\x1bO3P", "\x1bO3P", "X:68"},
    {"konsole", "F11 stays F11", "\x1b[23~", "\x1b[23~", "X:85"},
    {"vte", "Up", "\x1bOA", "\x1b[A", "X:48"},
    {"vte", "End", "\x1bOF", "\x1b[F", "X:4F"},
    {"vte", "Shift-F1", "\x1b[1;2P", "\x1b[1;2P", "X:54"},
    {"vte", "Ctrl-Left", "\x1b[1;5D", "\x1b[1;5D", "X:73"},
};

class TerminalKeys : public ::testing::TestWithParam<TerminalCase> {};

// Runs both columns through a decoder prepared for the terminal, whole and byte by byte; the
// splits into two pieces are left to the tables above.
TEST_P(TerminalKeys, BothKeypadModesGiveTheKey) {
  const TerminalCase& c = GetParam();
  // Prepared once and kept constant. Each run copies it, so bytes fed in one run leave no state
  // for the next.
  const KeyDecoder d = decoder_for(c.terminal);
  // The list holds pointers, so the two strings are visited without being copied.
  for (const std::string* bytes : {&c.keypad, &c.normal}) {
    EXPECT_EQ(decode_in_pieces(*bytes, {}, d), c.keys) << "whole";
    // Built anew for each column, as the lengths can differ: Home in st has four bytes in keypad
    // mode, giving cuts 1, 2 and 3, but three in normal mode, giving cuts 1 and 2.
    std::vector<size_t> every;
    for (size_t k = 1; k < bytes->size(); ++k) every.push_back(k);
    EXPECT_EQ(decode_in_pieces(*bytes, every, d), c.keys) << "byte by byte";
  }
}

// The blank between the words turns into an underscore, so "xterm" and "Shift-F1" give
// "xterm_Shift_F1".
std::string terminal_case_name(const ::testing::TestParamInfo<TerminalCase>& info) {
  return name_of({info.param.terminal, " ", info.param.key});
}

INSTANTIATE_TEST_SUITE_P(Descriptions, TerminalKeys, ::testing::ValuesIn(terminal_cases), terminal_case_name);

// A description holds more than keys, and a caller may pass all of it. Names that are not known
// keys must be left out, or their strings would be taken for keypresses.
TEST(KeyDecoder, TerminalKeysThatAreNotKeyCapabilitiesAreIgnored) {
  KeyDecoder d;
  // Four ways to be refused: a string sent to the terminal and not by it, the mouse prefix, a
  // function key one past the highest accepted below (kf63), and a name that merely begins with k.
  use_terminal_keys(
      d, {{"smkx", "\x1b[?1h\x1b="}, {"kmous", "\x1b[M"}, {"kf64", "\x1b[99~"}, {"kfoo", "\x1b[98~"}});
  EXPECT_TRUE(d.terminal_keys.empty());
  // Every name of a key the decoder knows is taken, among whatever else the description holds.
  for (const char* n : {"kdch1", "kich1", "kf1", "kf63", "kUP5", "kLFT3", "kcbt", "kri"}) {
    // The known name sits between two that must be refused, so a filter that stopped at the first
    // unknown name would fail. The decoder is reused for all the names, and after each call it
    // must hold exactly one entry.
    use_terminal_keys(d, {{"kmous", "\x1b[M"}, {n, "\x1b[97~"}, {"kfoo", "\x1b[98~"}});
    EXPECT_EQ(d.terminal_keys.size(), 1u) << n;
  }
}

// Meta as the eighth bit: Alt with the letter where nothing else could be meant.
struct MetaCase {
  const char* name;
  // Both flags are copied onto the decoder: whether the terminal marks Alt by setting the eighth
  // bit, and whether text arrives as UTF-8.
  bool meta_sets_bit8, utf8;
  std::string bytes;
  const char* keys;
};

// Meta adds 80h to the letter: c is 63h, so Alt-C is E3h, sent as that byte or as the UTF-8 pair
// C3 A3. Text wins where the character has a code page 437 form: C3 A9 is e acute although E9h is
// also i plus 80h, while the bare byte E9h outside UTF-8 is Alt-I. FBh less 80h is 7Bh, a brace
// and no letter, so it is dropped.
const MetaCase meta_cases[] = {
    {"UTF-8 Alt-C", true, true, "\xc3\xa3", "X:2E"},
    {"UTF-8 Alt-Shift-C", true, true, "\xc3\x83", "X:2E"},
    {"UTF-8 Alt-X", true, true, "\xc3\xb8", "X:2D"},
    {"UTF-8 e acute stays text", true, true, "\xc3\xa9", "A:82/00"},
    {"UTF-8 u umlaut stays text", true, true, "\xc3\xbc", "A:81/00"},
    {"UTF-8 without Meta: dropped", false, true, "\xc3\xa3", ""},
    {"byte Alt-C", true, false, "\xe3", "X:2E"},
    {"byte Alt-I", true, false, "\xe9", "X:17"},
    {"byte Alt-Shift-Q", true, false, "\xd1", "X:10"},
    {"byte not a letter", true, false,
     "\xfb"
     "a",
     "A:61/1E"},
    {"byte then a key", true, false, "\xe3x", "X:2E A:78/2D"},
    {"UTF-8 all the same outside a UTF-8 locale", true, false, "\xc3\xa9", "A:82/00"},
};

class MetaKeys : public ::testing::TestWithParam<MetaCase> {};

// The flags must be set before any byte is fed. The bytes go in whole, and the expiry inside
// decode_in_pieces settles a byte still held as the possible start of a UTF-8 character.
TEST_P(MetaKeys, DecodedByDescriptionAndLocale) {
  const MetaCase& c = GetParam();
  KeyDecoder d;
  d.meta_sets_bit8 = c.meta_sets_bit8;
  d.utf8 = c.utf8;
  EXPECT_EQ(decode_in_pieces(c.bytes, {}, d), c.keys);
}

// No index is added, so the labels in meta_cases must stay distinct after punctuation becomes
// underscores.
std::string meta_case_name(const ::testing::TestParamInfo<MetaCase>& info) {
  return name_of({info.param.name});
}

INSTANTIATE_TEST_SUITE_P(Meta, MetaKeys, ::testing::ValuesIn(meta_cases), meta_case_name);

// Checks the waiting state between calls, which the tables cannot see because they compare the
// keys after expiry. The delay is never run out here, so whatever comes out was released by the
// bytes alone.
TEST(KeyDecoder, WaitsForTheRestOfASequenceUntilTheDelay) {
  KeyDecoder d;
  std::vector<DecodedInput> out;
  decode_key_bytes(d, "\x1b", out);
  EXPECT_TRUE(decoder_waiting(d));
  EXPECT_TRUE(out.empty());
  // Esc and "[" could still be Alt-[, which the first table expects after the delay, so the
  // decoder has to go on waiting.
  decode_key_bytes(d, "[", out);
  EXPECT_TRUE(decoder_waiting(d));
  decode_key_bytes(d, "6~", out);
  EXPECT_FALSE(decoder_waiting(d));
  EXPECT_EQ(describe(out), "X:51");
  // A complete key never waits: it is out at once.
  out.clear();
  // Fed straight after a finished sequence, this also shows that nothing of that sequence remains
  // to change the next key.
  decode_key_bytes(d, "q", out);
  EXPECT_FALSE(decoder_waiting(d));
  EXPECT_EQ(describe(out), "A:71/10");
  // Half of a UTF-8 character waits too.
  out.clear();
  // C3h alone is the first half of a two-byte character; with BCh it makes u umlaut, 81h in code
  // page 437.
  decode_key_bytes(d, "\xc3", out);
  EXPECT_TRUE(decoder_waiting(d));
  decode_key_bytes(d, "\xbc", out);
  EXPECT_EQ(describe(out), "A:81/00");
}

// Expiry has to be harmless on an idle decoder: decode_in_pieces calls it after every run,
// including those whose last key was already complete.
TEST(KeyDecoder, ExpiringWithNothingPendingDoesNothing) {
  KeyDecoder d;
  std::vector<DecodedInput> out;
  decoder_expire(d, out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
