// A click (the terminal's mouse, a tap on the web page) acted on as the reader's keys: an entry
// of the open section menu is chosen with the arrows and Enter; a tag line of the page is run
// with X, Down and Enter, from the key loop and while the choice among the tags is open; a
// click anywhere else, on another screen, or with keys still queued, does nothing.
#include <string>
#include <vector>

#include "launch/tags.h"
#include "platform/pc/keyboard.h"
#include "viewer_fixture.h"

namespace {

// The keys queued, as names: "x Down Down Enter".
std::string queued() {
  std::string s;
  for (const BiosKeystroke& k : machine.keys) {
    if (!s.empty()) s += ' ';
    if (k.ascii == 0 && k.scan == pc_scan::down)
      s += "Down";
    else if (k.ascii == 0 && k.scan == pc_scan::up)
      s += "Up";
    else if (k.ascii == 13 && k.scan == pc_scan::enter)
      s += "Enter";
    else if (k.ascii != 0)
      s += char(k.ascii);
    else
      s += "?" + std::to_string(k.scan);
  }
  return s;
}

// n sections of 3 lines each, entry k "Entry k".
TestDoc menu_doc(int n) {
  TestDoc doc = numbered_doc(3 * n + 30);
  for (int k = 1; k <= n; ++k) {
    doc.section_starts.push_back(uint16_t(3 * k - 2));
    doc.menu.push_back("Entry " + std::to_string(k));
  }
  return doc;
}

// Lines 1..count, tag lines where asked ("[X:NOPROGn]Run n"), no sections.
TestDoc tag_doc(int count, const std::vector<int>& tag_lines) {
  TestDoc doc = numbered_doc(count);
  for (int l : tag_lines)
    doc.lines[size_t(l - 1)] = "[X:NOPROG" + std::to_string(l) + "]Run " + std::to_string(l);
  return doc;
}

class ClickTest : public ViewerTest {
 protected:
  // Where entry k of the open menu stands.
  static void place_of(int k, int& x, int& y) { menu_entry_place(k, x, y); }
  // At the next wait: a click at (x, y); what it queued and whether it was taken are noted.
  void click_at_wait(int x, int y) {
    at_wait(
        [this, x, y] {
          taken_.push_back(click_at(x, y));
          queued_.push_back(queued());
        },
        "");
  }
  std::vector<bool> taken_;
  std::vector<std::string> queued_;
};

TEST_F(ClickTest, AClickOnAMenuEntryChoosesIt) {
  const TestDoc doc = menu_doc(5);
  // The menu at start, the bar on entry 1: entry 4 is three steps down.
  at_wait(
      [&] {
        int x = 0, y = 0;
        place_of(4, x, y);
        EXPECT_TRUE(click_at(x + 2, y));
        EXPECT_EQ(queued(), "Down Down Down Enter");
      },
      "");
  // The page of section 4; M opens the menu again, the bar still on entry 4.
  at_wait([&] { EXPECT_EQ(viewer.CurrentLine, 10); }, "M");
  // Entry 2 is two steps up; its last cell counts, the cell after it does not.
  at_wait(
      [&] {
        int x2 = 0, y2 = 0;
        place_of(2, x2, y2);
        EXPECT_FALSE(click_at(x2 + viewer.MenuWidth, y2));
        EXPECT_FALSE(click_at(x2 - 1, y2));
        EXPECT_EQ(queued(), "");
        EXPECT_TRUE(click_at(x2 + viewer.MenuWidth - 1, y2));
        EXPECT_EQ(queued(), "Up Up Enter");
      },
      "");
  at_wait([&] { EXPECT_EQ(viewer.CurrentLine, 4); }, "M");
  // The bar's own entry: Enter alone.
  at_wait(
      [&] {
        int x2 = 0, y2 = 0;
        place_of(2, x2, y2);
        EXPECT_TRUE(click_at(x2, y2));
        EXPECT_EQ(queued(), "Enter");
      },
      "");
  at_wait([&] { EXPECT_EQ(viewer.CurrentLine, 4); }, "");
  EXPECT_EQ(run_viewer(doc).kind, RunEnd::waiting_for_key) << screen();
  EXPECT_TRUE(waits_.empty()) << "the run ended early";
}

TEST_F(ClickTest, EveryLayoutsEntriesAreFoundWhereTheyStand) {
  for (int n : {3, 17, 40}) {  // one, two and three columns (the last cut to 22 characters)
    SCOPED_TRACE(n);
    start();
    at_wait(
        [n] {
          for (int k = 1; k <= n; ++k) {
            int x = 0, y = 0;
            menu_entry_place(k, x, y);
            EXPECT_EQ(menu_entry_at(x, y), k);
            EXPECT_EQ(menu_entry_at(x + viewer.MenuWidth - 1, y), k);
          }
          int x = 0, y = 0;
          menu_entry_place(n, x, y);
          EXPECT_EQ(menu_entry_at(x, y + 1), 0) << "below the last entry";
          EXPECT_EQ(menu_entry_at(1, 1), 0) << "the frame";
        },
        "");
    EXPECT_EQ(run_viewer(menu_doc(n)).kind, RunEnd::waiting_for_key);
  }
}

TEST_F(ClickTest, NothingUnderTheQuitBoxOrWithKeysQueued) {
  const TestDoc doc = menu_doc(5);
  at_wait(
      [] {
        int x = 0, y = 0;
        menu_entry_place(3, x, y);
        push_text("q");  // a key typed ahead: the screen may change before the click's keys
        EXPECT_FALSE(click_at(x, y));
        EXPECT_EQ(queued(), "q");
        machine.keys.clear();
      },
      "\x1b");  // the quit box over the menu
  at_wait(
      [] {
        for (int k = 1; k <= 5; ++k) {
          int x = 0, y = 0;
          menu_entry_place(k, x, y);
          EXPECT_FALSE(click_at(x, y)) << k;
        }
        EXPECT_EQ(queued(), "");
      },
      "");
  EXPECT_EQ(run_viewer(doc).kind, RunEnd::waiting_for_key) << screen();
}

TEST_F(ClickTest, AClickOnATagLineRunsIt) {
  // Tags on lines 3, 10 and 20 of the page, and on line 40 below it.
  const TestDoc doc = tag_doc(60, {3, 10, 20, 40});
  at_wait(
      [] {
        EXPECT_FALSE(click_at(5, 2)) << "line 1 is no tag";
        EXPECT_FALSE(click_at(5, 1)) << "the top status row";
        EXPECT_FALSE(click_at(5, 25)) << "the bottom status row";
        EXPECT_FALSE(click_at(81, 11)) << "past the screen's columns";
        EXPECT_EQ(queued(), "");
        // Line 10 on row 11, anywhere along it: X opens the choice on line 3, Down goes on to 10.
        EXPECT_TRUE(click_at(80, 11));
        EXPECT_EQ(queued(), "x Down Enter");
      },
      "");
  at_wait([this] { EXPECT_NE(screen().find("NOPROG10"), std::string::npos) << screen(); }, "\r");
  // The first tag: X and Enter.
  click_at_wait(1, 4);
  at_wait([this] { EXPECT_NE(screen().find("NOPROG3"), std::string::npos) << screen(); }, "\r");
  EXPECT_EQ(run_viewer(doc).kind, RunEnd::waiting_for_key) << screen();
  EXPECT_TRUE(waits_.empty()) << "the run ended early";
  ASSERT_EQ(queued_.size(), 1u);
  EXPECT_TRUE(taken_[0]);
  EXPECT_EQ(queued_[0], "x Enter");
}

TEST_F(ClickTest, TheOnlyTagOfThePageRunsWithX) {
  const TestDoc doc = tag_doc(60, {7, 40});
  click_at_wait(10, 8);
  at_wait([this] { EXPECT_NE(screen().find("NOPROG7"), std::string::npos) << screen(); }, "");
  EXPECT_EQ(run_viewer(doc).kind, RunEnd::waiting_for_key) << screen();
  ASSERT_EQ(queued_.size(), 1u);
  EXPECT_EQ(queued_[0], "x");
}

TEST_F(ClickTest, WhileTheChoiceIsOpenDownFromTheHighlightedTag) {
  const TestDoc doc = tag_doc(60, {3, 10, 20});
  at_wait([] {}, "X");                        // the choice opens on line 3
  at_wait([] { key_ext(pc_scan::up); }, "");  // Up: to line 20
  // From line 20 the Down key wraps to 3, then goes on to 10; a click on a line that is no tag
  // does nothing.
  at_wait(
      [] {
        EXPECT_EQ(tags.highlighted, 20);
        EXPECT_FALSE(click_at(1, 12));
        EXPECT_TRUE(click_at(1, 11));
        EXPECT_EQ(queued(), "Down Down Enter");
      },
      "");
  at_wait([this] { EXPECT_NE(screen().find("NOPROG10"), std::string::npos) << screen(); }, "\r");
  // Once more; the highlighted tag itself: Enter alone.
  at_wait([] {}, "X");
  at_wait(
      [] {
        EXPECT_EQ(tags.highlighted, 3);
        EXPECT_TRUE(click_at(40, 4));
        EXPECT_EQ(queued(), "Enter");
      },
      "");
  at_wait([this] { EXPECT_NE(screen().find("NOPROG3"), std::string::npos) << screen(); }, "");
  EXPECT_EQ(run_viewer(doc).kind, RunEnd::waiting_for_key) << screen();
  EXPECT_TRUE(waits_.empty()) << "the run ended early";
  EXPECT_EQ(tags.highlighted, 0);
}

TEST_F(ClickTest, OtherScreensAndPromptsTakeNoClick) {
  TestDoc doc = tag_doc(60, {3});
  doc.info = {"An information line"};
  at_wait([] {}, "I");
  at_wait([] { EXPECT_FALSE(click_at(1, 4)); }, "x");  // the information screen
  at_wait([] {}, "F");
  at_wait([] { EXPECT_FALSE(click_at(1, 4)); }, "\x1b");  // the find prompt on the bottom row
  at_wait([] { EXPECT_EQ(queued(), ""); }, "");
  EXPECT_EQ(run_viewer(doc).kind, RunEnd::waiting_for_key) << screen();
  EXPECT_TRUE(waits_.empty()) << "the run ended early";
}

// The hosts' way in: the terminal reports its clicks through the machine's hook.
TEST_F(ClickTest, TheViewerTakesTheMachinesClicks) {
  at_wait(
      [] {
        ASSERT_TRUE(machine.on_click);
        EXPECT_TRUE(machine.on_click(1, 4));
      },
      "");
  at_wait([this] { EXPECT_NE(screen().find("NOPROG3"), std::string::npos) << screen(); }, "");
  EXPECT_EQ(run_viewer(tag_doc(30, {3})).kind, RunEnd::waiting_for_key);
  EXPECT_TRUE(waits_.empty()) << "the run ended early";
}

}  // namespace
