// The bottom-row prompts, the one-letter choices and the information screen.
#include <gtest/gtest.h>

#include "dialogs_fixture.h"

namespace {

class PromptsTest : public DialogsTest {};

// Typing a printable key first replaces "hay". Afterwards the prompt must leave no trace: status
// row redrawn, cursor hidden and the normal text colour set again.
TEST_F(PromptsTest, AskStringTakesTypedTextAndRedrawsTheStatusRows) {
  keys("needle\r");
  EXPECT_EQ(AskString("Text to find: ", "hay"), "needle");
  EXPECT_EQ(prompts.LastExitKey, 13);
  EXPECT_TRUE(cursor_hidden());
  // The status row is back.
  EXPECT_EQ(row_text(25).substr(0, 4), " L: ");
  EXPECT_EQ(cell_attr(1, 25), viewer.StatusAttr);
  EXPECT_EQ(console.ConsoleAttr, viewer.NormalAttr);
}

// A blank and the 14 characters of the question fill columns 1 to 15, so the field begins at
// column 16 and its 37 cells end at column 52. Esc returns the proposal, and LastExitKey is what
// tells a caller that the answer was not confirmed.
TEST_F(PromptsTest, AskStringShowsQuestionAndFieldWhileAsking) {
  machine.on_starved = [] {
    EXPECT_EQ(row_text(25, 1, 16), " Text to find: h");
    EXPECT_EQ(cell_attr(16, 25), 0x1F);       // the field
    EXPECT_EQ(cell_attr(15 + 37, 25), 0x1F);  // its last cell
    EXPECT_NE(cell_attr(15 + 38, 25), 0x1F);  // the rest of the row keeps the status row
    push_text("\x1b");
  };
  EXPECT_EQ(AskString("Text to find: ", "hay"), "hay");
  EXPECT_EQ(prompts.LastExitKey, 27);
}

// Enter keeps the proposed answer, and a lower-case letter counts as its capital. In the third
// case Esc and q are passed over until y changes the answer.
TEST_F(PromptsTest, AskYesNoProposesTheCurrentAnswer) {
  struct Case {
    bool before;
    const char* keys_in;
    bool after;
    const char* shown;
  };
  const Case cases[] = {
      {false, "\r", false, " Pause after each page ? (Y/N) N "},
      {true, "\r", true, " Pause after each page ? (Y/N) Y "},
      {false, "\x1bqy", true, " Pause after each page ? (Y/N) N "},  // Esc and other letters ignored
      {true, "n", false, " Pause after each page ? (Y/N) Y "},
  };
  for (const Case& c : cases) {
    start();
    const std::string shown = c.shown;
    machine.on_starved = [shown, &c] {
      EXPECT_EQ(row_text(25, 1, int(shown.size())), shown);
      // Columns count from 1 and the text ends in a blank, so the letter stands at the column
      // before the last: 32 for these 33 characters.
      EXPECT_EQ(cursor_x(), int(shown.size()) - 1);  // on the proposed letter
      push_text(c.keys_in);
    };
    bool answer = c.before;
    AskYesNo("Pause after each page", answer);
    EXPECT_EQ(answer, c.after) << c.keys_in;
    EXPECT_TRUE(cursor_hidden());
  }
}

TEST_F(PromptsTest, ChooseLetterIgnoresExtendedAndUnlistedKeys) {
  key_ext('S');  // scan code equal to a letter: not a letter
  keys("xs");
  EXPECT_EQ(choose_letter(" <W>hole, <S>ection ? S ", "WSC", true, true), 'S');
  // Enter takes the proposed letter, which the call gives only in the question text, before its
  // closing blank.
  keys("\r");
  EXPECT_EQ(choose_letter(" <G>lobal or <L>ocal search? L ", "GL", true, true), 'L');
  keys("\x1b");
  EXPECT_EQ(choose_letter(" <G>lobal or <L>ocal search? G ", "GL", true, true), 27);
  // With the third argument false, Esc is skipped and the wait goes on to g. With true, as above,
  // it is returned as 27.
  keys("\x1bg");
  EXPECT_EQ(choose_letter(" question ? G ", "GL", false, true), 'G');
}

// Two leading blanks and 78 characters of the message fill the 80 columns, so the "Press any key"
// tail of shorter messages has no room.
TEST_F(PromptsTest, PressAnyKeyCutsLongMessages) {
  const std::string message(90, 'm');
  machine.on_starved = [&] {
    EXPECT_EQ(row_text(25), "  " + std::string(78, 'm'));
    EXPECT_EQ(cell_attr(1, 25), viewer.PromptAttr);
    push_extended(scan::f1);  // any key, an extended one included
  };
  PressAnyKey(message);
  EXPECT_EQ(row_text(25).substr(0, 4), " L: ");
}

TEST_F(PromptsTest, PressAnyKeyShowsTheTail) {
  machine.on_starved = [] {
    EXPECT_EQ(row_text(25, 1, 38), "  Printer not ready.  Press any key.  ");
    push_text(" ");
  };
  PressAnyKey("Printer not ready");
}

// A VGA with a monochrome display gets light grey on black, not the bright white on blue of the
// colour one.
TEST_F(PromptsTest, PanelColoursFollowTheDisplay) {
  int f, b;
  PanelColours(f, b);
  EXPECT_EQ(f, 15);
  EXPECT_EQ(b, 1);
  start(AdapterKind::vga_mono);
  PanelColours(f, b);
  EXPECT_EQ(f, 7);
  EXPECT_EQ(b, 0);
}

TEST_F(PromptsTest, InformationScreenCentresLinesAndRestoresTheScreen) {
  // The lines must be set before start(), which copies them into the document it loads. The
  // start() in SetUp has already loaded an empty list.
  info_lines = {std::string(58, 'L'), "ab", "Third line"};
  start();
  DrawStatusRows();
  DrawPage();
  CursorTo(5, 7);
  NormalCursor();
  // The whole text page is saved, 25 rows of 80 cells with a character and a colour byte each, so
  // that a single cell left wrong by the panel shows up.
  std::vector<uint8_t> before(address_space.begin() + text_memory_linear(),
                              address_space.begin() + text_memory_linear() + 160 * 25);
  const uint16_t shape = peek_word(bda_cursor_shape);
  // The lines are centred in the 61 columns from 10 to 70, rounding down: 58 characters start at
  // 10 + 3 / 2 = 11, and two start at 10 + 59 / 2 = 39.
  machine.on_starved = [] {
    EXPECT_EQ(row_text(8, 11, 68), std::string(58, 'L'));
    EXPECT_EQ(cell_char(10, 8), ' ');
    EXPECT_EQ(row_text(9, 39, 40), "ab");
    EXPECT_EQ(cell_attr(39, 9), 0x1F);
    EXPECT_EQ(cell_char(9, 6), 0xDA);  // frame one column inside the panel
    EXPECT_EQ(cell_char(71, 20), 0xD9);
    EXPECT_EQ(cell_char(8, 10), ' ');
    push_text("x");
  };
  ShowInfoScreen();
  std::vector<uint8_t> after(address_space.begin() + text_memory_linear(),
                             address_space.begin() + text_memory_linear() + 160 * 25);
  EXPECT_EQ(before, after);
  EXPECT_EQ(cursor_x(), 5);
  EXPECT_EQ(cursor_y(), 7);
  EXPECT_EQ(peek_word(bda_cursor_shape), shape);
  EXPECT_EQ(console.ConsoleAttr, viewer.NormalAttr);
}

// The fixture's list of lines is empty here. The frame is still drawn around a blank inside, and
// the key that closes the screen is taken from the queue.
TEST_F(PromptsTest, EmptyInformationScreenStillWaits) {
  machine.on_starved = [] {
    EXPECT_EQ(cell_char(9, 6), 0xDA);
    EXPECT_EQ(row_text(8, 10, 70), std::string(61, ' '));
    push_text("x");
  };
  ShowInfoScreen();
  EXPECT_TRUE(machine.keys.empty());
}

}  // namespace
