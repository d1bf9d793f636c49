// The viewer's state for the whole run, its colour schemes and screen set-up, the drawing of
// the page and the two status rows, and the section look-up that the search and the output
// commands share with the key loop.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

// What fills the screen over the page while a command waits for a key there, for a host that
// describes the screen to its reader (the web page's reading for screen readers). The viewer
// itself never reads it back.
enum class ScreenShown : uint8_t { page, section_menu, quit_box, help, information };

// A box on the screen: its corners, both included, 1-based.
struct ScreenBox {
  int x1 = 1, y1 = 1, x2 = 80, y2 = 25;
};

struct ViewerState {
  uint8_t ScreenRows = 25;
  uint8_t DisplayKind = 3;   // 1 monochrome, 2 colour without EGA/VGA, 3 EGA or VGA
  uint16_t TopLine = 0;      // the line just above the first text row
  uint16_t CurrentLine = 1;  // always TopLine + 1
  uint8_t HorizOffset = 0;
  uint8_t MenuSelection = 1;
  uint8_t MenuWidth = 0;
  uint16_t CurrentSection = 0;
  uint8_t NormalAttr = 0x07, High1Attr = 0x0E, High2Attr = 0x0A, High3Attr = 0x0F, StatusAttr = 0x70;
  uint8_t PromptAttr = 0x1F;
  uint8_t MatchAttr = 0x30;
  uint8_t SavedTextAttr = 0x07;
  std::string HelpPath;       // full host name of the help file, kept whole
  bool HelpFound = false;     // a help file, or the built-in help text
  std::string built_in_help;  // the executable's own help text, when no HELP.DOC was found
  // Set by start-up when the executable carries help text: F1 then always shows help, and the
  // search for HELP.DOC (every directory of the path) waits for the first F1.
  bool help_look_up_pending = false;
  std::string MarginText;  // LeftMargin spaces
  // The line range that the range question and the search both set and use.
  uint16_t RangeFirst = 1, RangeLast = 1;
  // Where a host asks the reading to begin (the page's address, #L123): that line at the top of
  // the page, in place of the start's section menu; 0 for the usual start.
  uint16_t start_line = 0;

  // The section menu while it is open: its colours and the layout of its entries.
  uint8_t menu_fore = 15, menu_back = 0;  // the frame colours f on b
  uint8_t menu_bar_attr = 0x70;
  int menu_columns = 1;
  int menu_column1_entries = 0;  // entries 1 .. this stand in the first column
  int menu_column2_last = 0;     // last entry of the second column (three columns)
  int menu_x1 = 1, menu_x2 = 1, menu_x3 = 1;
  int menu_y0 = 0;  // the row just above a column's first entry

  // The key loop waits for the reader's next key: a click on the page may act there.
  bool key_loop_waits = false;

  ScreenShown shown = ScreenShown::page;
  ScreenBox shown_box;  // where it stands (the whole screen for the full-screen ones)
};
extern ViewerState viewer;
void reset_viewer();

// Notes what a command shows for as long as it stands, and what was shown before afterwards.
class ShowingScreen {
 public:
  ShowingScreen(ScreenShown shown, ScreenBox box) : shown_(viewer.shown), box_(viewer.shown_box) {
    viewer.shown = shown;
    viewer.shown_box = box;
  }
  ~ShowingScreen() {
    viewer.shown = shown_;
    viewer.shown_box = box_;
  }
  ShowingScreen(const ShowingScreen&) = delete;
  ShowingScreen& operator=(const ShowingScreen&) = delete;

 private:
  ScreenShown shown_;
  ScreenBox box_;
};

// The colour schemes: normal text, the three highlights and the status rows.
struct SchemeColours {
  uint8_t normal, high1, high2, high3, status;
};

// Scheme 0's second and third highlights are 0E on a monochrome display, and scheme 1 takes
// the document's own colours; both rows are filled in by ApplyColourScheme.
inline constexpr SchemeColours colour_schemes[] = {
    {0x07, 0x0E, 0x0A, 0x0F, 0x70},  // 0
    {0x07, 0x0E, 0x0A, 0x0F, 0x70},  // 1: from the document
    {0x07, 0x0C, 0x0E, 0x0A, 0x40},  // 2
    {0x07, 0x0E, 0x0F, 0x03, 0x80},  // 3
    {0x07, 0x0F, 0x0E, 0x03, 0x1E},  // 4
    {0x0F, 0x0E, 0x0B, 0x0A, 0x4F},  // 5
    {0x02, 0x03, 0x0E, 0x0F, 0x80},  // 6
    {0x0E, 0x0F, 0x0A, 0x0B, 0x1F},  // 7
    {0x03, 0x0F, 0x0E, 0x04, 0x90},  // 8
    {0x03, 0x0F, 0x02, 0x04, 0x30},  // 9
    {0x1F, 0x1E, 0x1A, 0x1C, 0x90},  // 10
    {0x1F, 0x1E, 0x1A, 0x13, 0x70},  // 11
    {0x1F, 0x1E, 0x1A, 0x1B, 0x30},  // 12
    {0x1E, 0x1F, 0x1B, 0x17, 0x70},  // 13
    {0x1A, 0x1F, 0x1E, 0x1B, 0x90},  // 14
    {0x9F, 0x9E, 0x9A, 0x9B, 0x70},  // 15
    {0x5E, 0x5F, 0x5A, 0x5B, 0x40},  // 16
    {0x8F, 0x8E, 0x8A, 0x8B, 0x70},  // 17
    {0xF0, 0xF1, 0xF4, 0xF2, 0x70},  // 18
};
// The highest scheme number: the colour key wraps after it, the argument may not exceed it.
constexpr int last_scheme = int(std::size(colour_schemes)) - 1;

// Start-up and shutdown.
void InitScreen();
void ApplyColourScheme(int n);
void ChooseColourScheme();  // may end the program with the "Valid colours" message
// A colour-scheme argument, read from its first six characters: optional leading blanks, an
// optional sign, then decimal digits and nothing else. False when it is no number.
bool parse_scheme_argument(const std::string& argument, long& value);
void SetPromptAttr();
void UseNormalAttr();
void Shutdown();
// After the display changed its height: the video set-up again, the console window on the whole
// screen, and the top line kept within the document. The caller redraws.
void adopt_screen_size();

// Page display and status rows.
void DrawLine(int line, int row);
void DrawPage();
void ScrollTextArea(bool insert);
void LineForward();
void LineBack();
void DrawStatusRows();
void ShowPosition();
void ShowSectionName(int k);
void WriteCentredAttr(int left, int right, int row, uint8_t attr, std::string_view text);
void WriteAtCursor(std::string_view text);
std::string FormatNumber(long value, int width);
// part x 100 / whole rounded to the nearest whole number, halves away from zero (whole > 0):
// worked out exactly, in integers.
long rounded_percent(long part, long whole);
std::string TrimRight(std::string_view text);

// Section look-up.
uint16_t SectionStart();  // sets viewer.CurrentSection
uint16_t SectionEnd();
