// The lowest screen layer: detection per adapter, attribute bytes, direct writes (and the
// retrace protocol on CGA), blink or bright backgrounds, the cursor.
#include <gtest/gtest.h>

#include <vector>

#include "platform/pc/console.h"
#include "platform/pc/machine.h"
#include "screen/video.h"
#include "screen/windows.h"
#include "support/pc_test.h"

namespace {

// The machine is reset with the wanted adapter first, since the segment, snow check and cursor
// line that the two Init calls leave behind depend on it.
void start_screen(AdapterKind adapter, int rows = 25) {
  reset_pc(adapter, rows);
  reset_video();
  reset_windows();
  InitVideo();
  InitWindows();
}

// AX gets the mode number alone, so AH is 0, the BIOS function that sets the video mode.
void set_mode(uint8_t mode) {
  RegisterRecord r;
  r.ax = mode;
  CallInterrupt(0x10, r);
}

// One row of expected start-up results: the state left in the video record, and what the detection
// functions return on that adapter.
struct AdapterExpectation {
  AdapterKind adapter;
  uint16_t segment;
  bool snow;
  uint8_t adapter_code;
  bool colour;
  bool ega_vga;
  uint8_t cursor_top;
};

constexpr AdapterExpectation adapter_table[] = {
    {AdapterKind::vga, 0xB800, false, 8, true, true, 6},
    {AdapterKind::vga_mono, 0xB000, false, 7, false, true, 12},
    {AdapterKind::ega, 0xB800, false, 6, true, true, 6},
    {AdapterKind::ega_mono, 0xB000, false, 5, false, true, 12},
    {AdapterKind::mcga, 0xB800, false, 4, true, true, 6},
    {AdapterKind::mcga_mono, 0xB800, false, 3, false, true, 6},
    {AdapterKind::cga, 0xB800, true, 2, true, false, 6},
    {AdapterKind::mda, 0xB000, false, 1, false, false, 12},
};

TEST(Video, DetectionPerAdapter) {
  for (const AdapterExpectation& e : adapter_table) {
    SCOPED_TRACE(int(e.adapter));
    start_screen(e.adapter);
    EXPECT_EQ(video.VideoSegment, e.segment);
    EXPECT_EQ(video.screen_base_segment, e.segment);
    EXPECT_EQ(video.screen_base_offset, 0);
    EXPECT_EQ(video.SnowCheck, e.snow);
    EXPECT_EQ(DetectAdapter(), e.adapter_code);
    EXPECT_EQ(IsColourDisplay(), e.colour);
    EXPECT_EQ(IsEgaVga(), e.ega_vga);
    EXPECT_EQ(video.CursorTopLine, e.cursor_top);
    EXPECT_EQ(CellOffset(1, 1), linear_address(e.segment, 0));
    // Columns and rows count from 1 and a cell takes two bytes: (2 - 1) * 160 + (3 - 1) * 2 = 164.
    EXPECT_EQ(CellOffset(3, 2), linear_address(e.segment, 164));
    EXPECT_TRUE(windows.PanelMargin);
  }
}

// Colour depends on the current mode as well as on the adapter: in mode 2 the adapter code is
// still 8, yet the display counts as not colour until mode 3 is set.
TEST(Video, ModeTwoIsNotColourEvenOnAColourVga) {
  start_screen(AdapterKind::vga);
  set_mode(2);
  EXPECT_EQ(GetVideoMode(), 2);
  EXPECT_EQ(DetectAdapter(), 8);
  EXPECT_FALSE(IsColourDisplay());
  set_mode(3);
  EXPECT_TRUE(IsColourDisplay());
}

// A video BIOS stand-in that answers only the functions the test enables, and logs each call.
struct FakeBios {
  bool answers_1a = false;
  uint8_t display_code = 0;
  bool answers_1c = false, answers_12_32 = false, answers_12_10 = false;
  // Returned in BH by function 12h, BL=10h: 0 leads DetectAdapter to the colour EGA code 6, 1 to
  // the monochrome code 5.
  uint8_t ega_bh = 0;
  std::vector<uint16_t> calls;  // AX as called
};
FakeBios fake;

// A function that is not enabled leaves the registers as the caller set them, which is how a BIOS
// lacking it looks. Functions 1Ah and 1Ch answer by repeating their own number in AL.
void fake_video_bios(RegisterRecord& r) {
  fake.calls.push_back(r.ax);
  switch (r.ah()) {
    case 0x1A:
      if (fake.answers_1a) {
        r.set_al(0x1A);
        r.set_bl(fake.display_code);
      }
      break;
    case 0x1C:
      if (fake.answers_1c) r.set_al(0x1C);
      break;
    case 0x12:
      if (r.bl() == 0x32 && fake.answers_12_32) r.set_al(0x12);
      // This answer leaves AL alone. What tells the caller that it was given is that BL no longer
      // holds the 10h it was called with.
      if (r.bl() == 0x10 && fake.answers_12_10) {
        r.set_bh(fake.ega_bh);
        r.set_bl(3);
        r.cx = 9;
      }
      break;
    default: break;
  }
}

class FakeBiosTest : public ::testing::Test {
 protected:
  // The fake goes in after start_screen, so BIOS calls made during start-up reach the ordinary
  // handler and the log starts empty.
  void SetUp() override {
    start_screen(AdapterKind::vga);
    fake = FakeBios{};
    set_interrupt_handler(0x10, fake_video_bios);
  }
  void TearDown() override { set_interrupt_handler(0x10, nullptr); }
};

// The call count shows the order and the early exit: 1Ch is asked first, then 12h with BL=32h,
// then 12h with BL=10h. When the second answers, exactly two calls are logged; when none does, all
// three are.
TEST_F(FakeBiosTest, IsEgaVgaStopsAtTheFirstTestThatAnswers) {
  struct Case {
    bool f1c, f12_32, f12_10;
    bool result;
    size_t calls;
  };
  constexpr Case cases[] = {
      {true, true, true, true, 1},      // a VGA answers the first test
      {false, true, true, true, 2},     // an MCGA the second
      {false, false, true, true, 3},    // an EGA only the third
      {false, false, false, false, 3},  // a CGA or MDA none
  };
  for (const Case& c : cases) {
    fake = FakeBios{};
    fake.answers_1c = c.f1c;
    fake.answers_12_32 = c.f12_32;
    fake.answers_12_10 = c.f12_10;
    EXPECT_EQ(IsEgaVga(), c.result);
    EXPECT_EQ(fake.calls.size(), c.calls);
  }
}

// Each pair is the display code that function 1Ah returns in BL and the adapter code expected from
// it. Codes 06h and FFh give 2, the same as the CGA's 02h, so a code outside the known ones still
// yields an adapter.
TEST_F(FakeBiosTest, DisplayCodesMapToAdapterCodes) {
  constexpr uint8_t table[][2] = {{0x00, 0}, {0x01, 1}, {0x02, 2}, {0x04, 6}, {0x05, 5}, {0x07, 7},
                                  {0x08, 8}, {0x0A, 4}, {0x0B, 3}, {0x0C, 4}, {0x06, 2}, {0xFF, 2}};
  for (const auto& row : table) {
    fake = FakeBios{};
    fake.answers_1a = true;
    fake.display_code = row[0];
    EXPECT_EQ(DetectAdapter(), row[1]) << "display code " << int(row[0]);
  }
}

TEST_F(FakeBiosTest, WithoutFunction1AhTheEgaAnswerOrTheEquipmentListDecides) {
  fake.answers_12_10 = true;
  fake.ega_bh = 0;
  EXPECT_EQ(DetectAdapter(), 6);
  fake.ega_bh = 1;
  EXPECT_EQ(DetectAdapter(), 5);

  fake.answers_12_10 = false;
  // Bits 4 and 5 of the equipment word give the initial video mode. In 31h both are set, meaning
  // monochrome, so the result is the MDA's 1; 21h and 11h are the 80 and 40 column colour settings
  // and both give the CGA's 2.
  poke_word(bda_equipment, 0x0031);
  EXPECT_EQ(DetectAdapter(), 1);
  poke_word(bda_equipment, 0x0021);
  EXPECT_EQ(DetectAdapter(), 2);
  poke_word(bda_equipment, 0x0011);
  EXPECT_EQ(DetectAdapter(), 2);
}

TEST(Video, MakeAttr) {
  struct Case {
    int fore, back;
    uint8_t attr;
  };
  // The background fills the high four bits: 14 on 12 is 12 * 16 + 14 = 206, or CEh. Backgrounds
  // from 8 up therefore set bit 7, the blink bit.
  constexpr Case cases[] = {{15, 1, 0x1F}, {0, 7, 0x70}, {14, 12, 0xCE}, {7, 0, 0x07}, {15, 15, 0xFF}};
  for (const Case& c : cases) EXPECT_EQ(MakeAttr(c.fore, c.back), c.attr) << c.fore << "," << c.back;
}

// Text memory has no gap between rows, so after "abc" fills columns 78 to 80 the "de" lands in
// columns 1 and 2 of row 2, with the same attribute.
TEST(Video, PutStringRunsOnPastColumn80) {
  start_screen(AdapterKind::vga);
  PutString(78, 1, 0x1E, "abcde");
  EXPECT_EQ(row_text(1, 77, 80), " abc");
  EXPECT_EQ(row_text(2, 1, 3), "de ");
  EXPECT_EQ(cell_attr(77, 1), 0x07);
  for (int x : {78, 79, 80}) EXPECT_EQ(cell_attr(x, 1), 0x1E);
  EXPECT_EQ(cell_attr(1, 2), 0x1E);
  EXPECT_EQ(cell_attr(2, 2), 0x1E);
  EXPECT_EQ(cell_attr(3, 2), 0x07);
}

// The CGA is used because its writes read the status port; an unchanged read count shows that a
// length of zero does not even begin a retrace wait.
TEST(Video, EmptyWritesTouchNothing) {
  start_screen(AdapterKind::cga);
  const uint32_t reads = machine.status_port_reads;
  PutString(1, 1, 0x70, "");
  PutChars(1, 1, "");
  PutAttrs(1, 1, 0x70, 0);
  EXPECT_EQ(row_text(1, 1, 1), " ");
  EXPECT_EQ(cell_attr(1, 1), 0x07);
  EXPECT_EQ(machine.status_port_reads, reads);
}

TEST(Video, PutCharsAndPutAttrsLeaveTheOtherByte) {
  for (AdapterKind adapter : {AdapterKind::vga, AdapterKind::cga, AdapterKind::mda}) {
    SCOPED_TRACE(int(adapter));
    start_screen(adapter);
    PutString(10, 3, 0x4E, "hello");
    PutChars(10, 3, "HEL");
    EXPECT_EQ(row_text(3, 10, 14), "HELlo");
    for (int x = 10; x <= 14; ++x) EXPECT_EQ(cell_attr(x, 3), 0x4E);
    // Five cells from column 12 reach column 16, two past the end of the word, so the blanks there
    // must take the new attribute too.
    PutAttrs(12, 3, 0x21, 5);
    EXPECT_EQ(row_text(3, 10, 16), "HELlo  ");
    EXPECT_EQ(cell_attr(11, 3), 0x4E);
    for (int x = 12; x <= 16; ++x) EXPECT_EQ(cell_attr(x, 3), 0x21);
    EXPECT_EQ(cell_attr(17, 3), 0x07);
  }
}

// Row 100 is the last row of text memory. Here "a" and "b" fill its columns 79 and 80, and "c"
// would overwrite both marker bytes with its character and attribute if the write were not cut.
TEST(Video, WritesStopAtTheEndOfTextMemory) {
  start_screen(AdapterKind::vga);
  const uint32_t after = linear_address(0xB800, max_text_rows * 160);
  poke_byte(after, 0x5A);
  poke_byte(after + 1, 0x5A);
  PutString(79, 100, 0x70, "abcd");
  PutAttrs(80, 100, 0x70, 3);
  EXPECT_EQ(peek_byte(linear_address(0xB800, 99 * 160 + 78 * 2)), 'a');
  EXPECT_EQ(peek_byte(linear_address(0xB800, 99 * 160 + 79 * 2)), 'b');
  EXPECT_EQ(peek_byte(after), 0x5A);
  EXPECT_EQ(peek_byte(after + 1), 0x5A);
}

TEST(Video, CgaWritesWaitForTheRetraceWithInterruptsBalanced) {
  start_screen(AdapterKind::cga);
  ASSERT_TRUE(video.SnowCheck);
  // The count runs on from start-up, so each write is measured against a fresh reading taken just
  // before it.
  uint32_t reads = machine.status_port_reads;
  PutString(1, 1, 0x1F, "snow");
  EXPECT_GE(machine.status_port_reads, reads + 4);  // at least one status read per cell
  reads = machine.status_port_reads;
  PutChars(1, 2, "ab");
  EXPECT_GE(machine.status_port_reads, reads + 2);
  reads = machine.status_port_reads;
  PutAttrs(1, 3, 0x70, 3);
  EXPECT_GE(machine.status_port_reads, reads + 3);
  EXPECT_EQ(row_text(1, 1, 4), "snow");
  EXPECT_EQ(row_text(2, 1, 2), "ab");
  EXPECT_EQ(cell_attr(3, 3), 0x70);
  // Interrupts switched off around a cell write must be switched on again, so nothing may be
  // outstanding once the three writes are done.
  EXPECT_EQ(machine.interrupts_off, 0);
  EXPECT_FALSE(machine.interrupts_left_off);
}

TEST(Video, NoRetraceWaitWithoutSnowCheck) {
  for (AdapterKind adapter : {AdapterKind::vga, AdapterKind::ega, AdapterKind::mda}) {
    start_screen(adapter);
    const uint32_t reads = machine.status_port_reads;
    PutString(1, 1, 0x1F, "fast");
    PutAttrs(1, 1, 0x70, 4);
    EXPECT_EQ(machine.status_port_reads, reads) << int(adapter);
  }
}

// The kind passed in decides what happens, not the adapter: the VGA loses blinking with kind 3 but
// keeps it with kinds 0 and 1. Kinds other than 2 and 3 in this table change nothing, and
// RestoreBlink must be harmless after each.
TEST(Video, BlinkAndBrightBackgroundsPerKind) {
  struct Case {
    AdapterKind adapter;
    uint8_t kind;
    bool blink_after_bright;
  };
  constexpr Case cases[] = {
      {AdapterKind::cga, 2, false}, {AdapterKind::vga, 3, false}, {AdapterKind::ega, 3, false},
      {AdapterKind::mda, 1, true},  {AdapterKind::vga, 1, true},  {AdapterKind::vga, 0, true},
      {AdapterKind::cga, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    start_screen(c.adapter);
    ASSERT_TRUE(machine.blink_enabled);
    SetBrightBackgrounds(c.kind);
    EXPECT_EQ(machine.blink_enabled, c.blink_after_bright);
    RestoreBlink(c.kind);
    EXPECT_TRUE(machine.blink_enabled);
  }
}

// The two values differ only in bit 5 (20h), which enables blinking on the CGA; the other mode
// bits have to survive the switch.
TEST(Video, CgaModeControlValues) {
  start_screen(AdapterKind::cga);
  SetBrightBackgrounds(2);
  EXPECT_EQ(peek_byte(bda_mode_control), 0x09);
  RestoreBlink(2);
  EXPECT_EQ(peek_byte(bda_mode_control), 0x29);
}

TEST(Video, CursorPositionAndShape) {
  start_screen(AdapterKind::vga);
  PlaceCursor(12, 7);
  SetCursorShape(4, 7);
  int x, y, top, bottom;
  ReadCursor(x, y, top, bottom);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 7);
  EXPECT_EQ(top, 4);
  EXPECT_EQ(bottom, 7);
  EXPECT_EQ(cursor_x(), 12);
  EXPECT_EQ(cursor_y(), 7);
  EXPECT_FALSE(cursor_hidden());
}

TEST(Video, HiddenCursorSavedAndRestoredStaysHidden) {
  start_screen(AdapterKind::vga);
  HideCursor();
  EXPECT_TRUE(cursor_hidden());
  int x, y, top, bottom;
  ReadCursor(x, y, top, bottom);
  EXPECT_EQ(top, 0);
  EXPECT_EQ(bottom, 0);
  // Showing the cursor in between makes the last check depend on SetCursorShape and not on the
  // earlier HideCursor.
  NormalCursor();
  EXPECT_FALSE(cursor_hidden());
  SetCursorShape(top, bottom);
  EXPECT_TRUE(cursor_hidden());
}

TEST(Video, NormalCursorPerScreen) {
  start_screen(AdapterKind::mda);
  NormalCursor();
  EXPECT_EQ(peek_word(bda_cursor_shape), 0x0C0D);
  start_screen(AdapterKind::cga);
  NormalCursor();
  EXPECT_EQ(peek_word(bda_cursor_shape), 0x0607);
}

// The window's corner counts as position 1,1, so the screen column is 5 + 2 - 1 = 6 and the row 3
// + 4 - 1 = 6. CursorX and CursorY give the window's own coordinates back.
TEST(Video, CursorToIsRelativeToTheConsoleWindow) {
  start_screen(AdapterKind::vga);
  SetTextWindow(5, 3, 60, 20);
  CursorTo(2, 4);
  EXPECT_EQ(cursor_x(), 6);
  EXPECT_EQ(cursor_y(), 6);
  EXPECT_EQ(CursorX(), 2);
  EXPECT_EQ(CursorY(), 4);
}

}  // namespace
