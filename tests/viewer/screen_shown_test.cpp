// What the viewer notes that it shows while a command waits for a key there, for a host that
// describes the screen to its reader: the section menu, its quit box, the help and the
// information screen, each with its box, and the page again once each has ended.
#include <vector>

#include "viewer_fixture.h"

namespace {

struct Seen {
  ScreenShown shown;
  int x1, y1, x2, y2;
  bool operator==(const Seen& o) const {
    return shown == o.shown && x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2;
  }
};
void PrintTo(const Seen& s, std::ostream* os) {
  *os << int(s.shown) << " at " << s.x1 << "," << s.y1 << " to " << s.x2 << "," << s.y2;
}

class ScreenShownTest : public ViewerTest {
 protected:
  // What is noted at the next wait for a key; then `then` is typed.
  void note_at_wait(
      const std::string& then, std::function<void()> also = [] {}) {
    at_wait(
        [this, also] {
          const ScreenBox& b = viewer.shown_box;
          seen_.push_back({viewer.shown, b.x1, b.y1, b.x2, b.y2});
          also();
        },
        then);
  }
  std::vector<Seen> seen_;
};

TEST_F(ScreenShownTest, EachScreenIsNotedWhileItWaitsAndThePageOnceItHasEnded) {
  TestDoc doc = numbered_doc(60);
  doc.section_starts = {1, 20, 40};
  doc.menu = {"One", "Two", "Three"};
  doc.info = {"An information line"};
  const auto built_in_help = [] {
    viewer.HelpPath.clear();
    viewer.built_in_help = "Keys: any\n";
    viewer.HelpFound = true;
    viewer.help_look_up_pending = false;
  };
  note_at_wait("\x1b");              // the menu at start; Esc asks whether to quit
  note_at_wait("N");                 // the quit box; No
  note_at_wait("\r");                // the menu again; Enter takes the first section
  note_at_wait("H", built_in_help);  // the page; H shows the help
  note_at_wait("x");                 // the help; any key ends it
  note_at_wait("I");                 // the page; I shows the information screen
  note_at_wait("x");                 // the information screen
  note_at_wait("F");                 // the page; F asks on the bottom row, over the page
  note_at_wait("\x1b");
  note_at_wait("");
  EXPECT_EQ(run_viewer(doc).kind, RunEnd::waiting_for_key) << screen();
  const Seen page = {ScreenShown::page, 1, 1, 80, 25};
  const Seen menu = {ScreenShown::section_menu, 1, 1, 80, 25};
  EXPECT_EQ(seen_, (std::vector<Seen>{menu,
                                      {ScreenShown::quit_box, 21, 10, 61, 16},
                                      menu,
                                      page,
                                      {ScreenShown::help, 1, 1, 80, 25},
                                      page,
                                      {ScreenShown::information, 8, 6, 72, 20},
                                      page,
                                      page,
                                      page}));
}

}  // namespace
