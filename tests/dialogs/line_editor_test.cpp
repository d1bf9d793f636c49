// The one-line editor: what a sequence of keys leaves in the field, where the cursor stands,
// and which key ended the edit.
#include <gtest/gtest.h>

#include "dialogs_fixture.h"

namespace {

// A key script: plain characters, and extended keys written as "<up>", "<left>", ...
void push_script(const std::string& script) {
  // These keys are queued by scan code through key_ext. Backspace and Esc are not in the table
  // because they arrive as ordinary characters, codes 8 and 27, and are handled further down.
  static constexpr struct {
    const char* name;
    uint8_t scan;
  } names[] = {{"<up>", scan::up},       {"<down>", scan::down}, {"<left>", scan::left},
               {"<right>", scan::right}, {"<home>", scan::home}, {"<end>", scan::end},
               {"<ins>", scan::ins},     {"<del>", scan::del},   {"<f1>", scan::f1}};
  // i moves on by a whole token or by one character. A "<" that starts no known name is typed as
  // itself.
  for (size_t i = 0; i < script.size();) {
    bool matched = false;
    for (const auto& n : names) {
      const std::string name = n.name;
      if (script.compare(i, name.size(), name) == 0) {
        key_ext(n.scan);
        i += name.size();
        matched = true;
        break;
      }
    }
    if (!matched) {
      if (script.compare(i, 4, "<bs>") == 0) {
        keys("\b");
        i += 4;
      } else if (script.compare(i, 5, "<esc>") == 0) {
        keys("\x1b");
        i += 5;
      } else {
        keys(script.substr(i, 1));
        ++i;
      }
    }
  }
}

struct EditCase {
  const char* what;
  const char* proposed;
  int width;
  const char* script;  // ends with the key that ends the edit
  const char* result;
  // A character code for Enter (13) and Esc (27), but a scan code for up (72) and down (80).
  uint8_t exit_key;
  int cursor_offset;  // cursor column minus the field's first column, at the end
};

// The cursor starts behind the proposal. For "abc" with <left>x it moves from offset 3 to 2, x
// goes in before c, and "abxc" is left with the cursor at 3. In the overwrite row <ins> switches
// insert mode off: a, b and c fill the three cells, then d and e each replace the last one, which
// gives "abe" at offset 2.
const EditCase edit_cases[] = {
    {"a printable first key replaces the proposal", "abc", 10, "x\r", "x", 13, 1},
    {"a cursor key first keeps it; then insert", "abc", 10, "<left>x\r", "abxc", 13, 3},
    {"backspace first keeps it", "abc", 10, "<bs>d\r", "abd", 13, 3},
    {"del first keeps it (past the end: nothing)", "abc", 10, "<del>d\r", "abcd", 13, 4},
    {"full proposal, a printable first key still replaces", "hello", 5, "x\r", "x", 13, 1},
    {"full proposal, other first key: typing ignored", "hello", 5, "<right>xy\r", "hello", 13, 5},
    {"full field in insert mode ignores characters", "hello", 5, "<left>x\r", "hello", 13, 4},
    {"end on a full field stands on the last character", "hello", 5, "<home><end>\r", "hello", 13, 4},
    {"overwrite at the last cell keeps replacing", "", 3, "<ins>abcde\r", "abe", 13, 2},
    {"right stops after the last character", "ab", 10, "<home><right><right><right><right>\r", "ab", 13, 2},
    {"right stops at the field's last cell", "abcd", 4, "<home><right><right><right><right><right>\r", "abcd",
     13, 3},
    {"backspace at the first position changes nothing", "abc", 10, "<home><bs>\r", "abc", 13, 0},
    {"delete at the cursor", "abc", 10, "<home><del>\r", "bc", 13, 0},
    {"tilde and codes above 125 cannot be typed", "", 10, "a~b\x7f\r", "ab", 13, 2},
    {"esc gives back the proposal, blanking the field", "abc", 10, "xyz<esc>", "abc", 27, 10},
    {"up ends like enter", "abc", 10, "<left>x<up>", "abxc", 72, 3},
    {"down ends like enter", "abc", 10, "<down>", "abc", 80, 3},
};

class EditorTest : public DialogsTest {};

TEST_F(EditorTest, KeyScripts) {
  for (const EditCase& c : edit_cases) {
    SCOPED_TRACE(c.what);
    // Insert mode outlives an edit, so each case needs a fresh start. Without it the <ins> row
    // would leave overwrite mode on, and the later <left>x<up> would give "abx" instead of "abxc".
    start();
    push_script(c.script);
    uint8_t exit_key = 0;
    const std::string result = EditLine(20, 5, c.width, c.proposed, exit_key);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(exit_key, c.exit_key);
    EXPECT_EQ(cursor_x() - 20, c.cursor_offset);
    // 72 and 80 are also the codes of the letters H and P, so a caller needs this flag to know
    // that an arrow ended the edit.
    EXPECT_EQ(input.ExtendedKey, c.exit_key == 72 || c.exit_key == 80);
    // What the field shows matches the text.
    EXPECT_EQ(row_text(5, 20, 20 + int(result.size()) - 1), result);
  }
}

// With insert mode switched off in the first field, x replaces the a in the second one. If the
// mode were reset for each field, the answer would be "xab".
TEST_F(EditorTest, InsertModeCarriesOverToTheNextField) {
  push_script("<ins>\r");
  uint8_t exit_key;
  EditLine(1, 3, 10, "", exit_key);
  EXPECT_FALSE(input.InsertMode);
  push_script("ab<home>x\r");
  EXPECT_EQ(EditLine(1, 4, 10, "", exit_key), "xb");
}

// <end> as the first key keeps the proposal, so the field grows to the eight characters
// "abcdefgh". Esc must then clear the five extra cells as well as give back "abc".
TEST_F(EditorTest, EscBlanksWhatTheEditLeftBehind) {
  push_script("<end>defgh<esc>");
  uint8_t exit_key;
  EXPECT_EQ(EditLine(10, 7, 12, "abc", exit_key), "abc");
  EXPECT_EQ(row_text(7, 10, 21), "abc         ");
}

// The prompt takes columns 1 to 7 and the field columns 8 to 15, so the loop over 15 cells covers
// both.
TEST_F(EditorTest, PromptLineLeavesAnswerInPromptColours) {
  console.ConsoleAttr = 0x4E;
  std::string answer = "old";
  uint8_t exit_key;
  keys("new\r");
  PromptLine(1, 25, 8, " Name: ", answer, exit_key);
  EXPECT_EQ(answer, "new");
  EXPECT_EQ(row_text(25, 1, 15), " Name: new     ");
  for (int x = 1; x <= 15; ++x) EXPECT_EQ(cell_attr(x, 25), 0x4E) << x;
  EXPECT_EQ(console.ConsoleAttr, 0x4E);
}

// The handler runs when the editor wants a key and none is queued, which is the moment to look at
// the editing colours. Its Enter lets PromptLine return.
TEST_F(EditorTest, FieldColoursWhileEditing) {
  std::string answer;
  uint8_t exit_key;
  console.ConsoleAttr = 0x4E;
  machine.on_starved = [] {
    // While the editor waits, the prompt is bright white and the field bright white on blue.
    EXPECT_EQ(cell_attr(2, 25), 0x4F);
    EXPECT_EQ(cell_attr(8, 25), 0x1F);
    EXPECT_EQ(cell_attr(15, 25), 0x1F);
    push_text("\r");
  };
  PromptLine(1, 25, 8, " Name: ", answer, exit_key);
  start(AdapterKind::mda);
  console.ConsoleAttr = 0x07;
  machine.on_starved = [] {
    EXPECT_EQ(cell_attr(8, 25), 0x70);  // monochrome field
    push_text("\r");
  };
  PromptLine(1, 25, 8, " Name: ", answer, exit_key);
}

// The high byte is the cursor's first scan line and the low byte its last: 6 to 7 on the default
// VGA, 12 to 13 on the MDA.
TEST_F(EditorTest, FieldCursorShapeFollowsDisplay) {
  SetFieldCursor();
  EXPECT_EQ(peek_word(bda_cursor_shape), 0x0607);
  start(AdapterKind::mda);
  SetFieldCursor();
  EXPECT_EQ(peek_word(bda_cursor_shape), 0x0C0D);
}

// The letter H and the up key both give 0x48, and only ExtendedKey tells them apart.
TEST_F(EditorTest, GetKeyReportsExtendedKeysByScanCode) {
  keys("H");
  key_ext(scan::up);
  EXPECT_EQ(GetKey(), 'H');
  EXPECT_FALSE(input.ExtendedKey);
  EXPECT_EQ(GetKey(), 0x48);
  EXPECT_TRUE(input.ExtendedKey);
  EXPECT_THROW(GetKey(), KeysExhausted);
}

// The brace and tilde lie just above the letter z, and the last two bytes are accented or special
// letters of code page 437. All of them must pass unchanged.
TEST_F(EditorTest, UpperCaseTouchesOnlyAsciiLetters) {
  EXPECT_EQ(UpperCase("abc XYZ {~} \x82\xe1"), "ABC XYZ {~} \x82\xe1");
}

TEST_F(EditorTest, InitInputChoosesSnowCheckByAdapter) {
  EXPECT_FALSE(input.MonoDisplay);
  EXPECT_FALSE(console.ConsoleSnowCheck);
  start(AdapterKind::cga);
  EXPECT_TRUE(console.ConsoleSnowCheck);
  start(AdapterKind::mda);
  EXPECT_TRUE(input.MonoDisplay);
}

}  // namespace
