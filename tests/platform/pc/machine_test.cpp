// The emulated machine: video BIOS answers per adapter, BIOS data area, ports, keyboard queue.
#include <gtest/gtest.h>

#include "platform/pc/machine.h"
#include "support/pc_test.h"

namespace {

// One row of expectations per adapter, checked right after reset_pc. A false flag is tested as
// strictly as a true one: the call must then leave its sign of success absent.
struct AdapterAnswers {
  AdapterKind adapter;
  uint8_t start_mode;
  bool answers_1a;  // display combination
  uint8_t display_code;
  bool answers_1c;     // video state
  bool answers_12_32;  // enable addressing
  bool answers_12_10;  // EGA information
};

// The display code is compared only where answers_1a is true, so the zeros in the EGA, CGA and MDA
// rows are fillers, not expected values.
constexpr AdapterAnswers adapter_table[] = {
    {AdapterKind::vga, 3, true, 0x08, true, true, true},
    {AdapterKind::vga_mono, 7, true, 0x07, true, true, true},
    {AdapterKind::ega, 3, false, 0, false, false, true},
    {AdapterKind::ega_mono, 7, false, 0, false, false, true},
    {AdapterKind::mcga, 3, true, 0x0C, false, true, false},
    {AdapterKind::mcga_mono, 3, true, 0x0B, false, true, false},
    {AdapterKind::cga, 3, false, 0, false, false, false},
    {AdapterKind::mda, 7, false, 0, false, false, false},
};

TEST(Machine, VideoBiosAnswersAsEachAdapter) {
  for (const AdapterAnswers& a : adapter_table) {
    reset_pc(a.adapter, 25);
    SCOPED_TRACE(int(a.adapter));
    RegisterRecord r;
    r.ax = 0x0F00;
    CallInterrupt(0x10, r);
    EXPECT_EQ(r.al(), a.start_mode);
    EXPECT_EQ(r.ah(), 80);

    // The record is cleared before each call because the BIOS returns its results in it; a
    // leftover al or bx could pass for an answer. Support shows as the function number echoed in
    // al.
    r = {};
    r.ax = 0x1A00;
    CallInterrupt(0x10, r);
    EXPECT_EQ(r.al() == 0x1A, a.answers_1a);
    if (a.answers_1a) {
      EXPECT_EQ(r.bl(), a.display_code);
    }

    r = {};
    r.ax = 0x1C00;
    r.cx = 7;
    CallInterrupt(0x10, r);
    EXPECT_EQ(r.al() == 0x1C, a.answers_1c);

    r = {};
    r.ax = 0x1200;
    r.bx = 0x0032;
    CallInterrupt(0x10, r);
    EXPECT_EQ(r.al() == 0x12, a.answers_12_32);

    // This function is not judged by al. bx and cx go in with known values, and an adapter that
    // answers must change both, while the others must leave both alone.
    r = {};
    r.ax = 0x1200;
    r.bx = 0x0010;
    r.cx = 0xFFFF;
    CallInterrupt(0x10, r);
    EXPECT_EQ(r.bx != 0x0010, a.answers_12_10);
    EXPECT_EQ(r.cx != 0xFFFF, a.answers_12_10);
  }
}

TEST(Machine, RowsByteFollowsTheDisplay) {
  reset_pc(AdapterKind::vga, 50);
  EXPECT_EQ(peek_byte(bda_rows_minus_one), 49);
  set_text_rows(37);
  EXPECT_EQ(peek_byte(bda_rows_minus_one), 36);
  // With the flag off the byte reads 0, not the 24 that 25 rows would otherwise give.
  machine.keeps_rows_byte = false;
  set_text_rows(25);
  EXPECT_EQ(peek_byte(bda_rows_minus_one), 0);
}

TEST(Machine, BlinkSwitchesByBiosOnEgaClassAndByPortOnCga) {
  reset_pc(AdapterKind::vga, 25);
  RegisterRecord r;
  r.ax = 0x1003;
  r.bx = 0;
  CallInterrupt(0x10, r);
  EXPECT_FALSE(machine.blink_enabled);
  port_out(0x3D8, 0x09);  // no effect on a VGA
  EXPECT_FALSE(machine.blink_enabled);

  reset_pc(AdapterKind::cga, 25);
  r = {};
  r.ax = 0x1003;
  CallInterrupt(0x10, r);
  EXPECT_TRUE(machine.blink_enabled);  // CGA BIOS does not know the function
  // 09h and 29h differ only in bit 5 (20h), the blink bit of the CGA mode control register.
  port_out(0x3D8, 0x09);
  EXPECT_FALSE(machine.blink_enabled);
  port_out(0x3D8, 0x29);
  EXPECT_TRUE(machine.blink_enabled);
}

TEST(Machine, StatusPortRetraceCycleEnds) {
  reset_pc(AdapterKind::cga, 25);
  bool saw_horizontal = false, saw_vertical = false;
  // The two bits are collected over many reads, since they need not be set together. The fixed
  // bound makes a stuck status fail the test instead of hanging it.
  for (int i = 0; i < 1000; ++i) {
    const uint8_t s = port_in(0x3DA);
    saw_horizontal |= (s & 0x01) != 0;
    saw_vertical |= (s & 0x08) != 0;
  }
  EXPECT_TRUE(saw_horizontal);
  EXPECT_TRUE(saw_vertical);
}

TEST(Machine, EquipmentListMatchesAdapter) {
  reset_pc(AdapterKind::mda, 25);
  RegisterRecord r;
  CallInterrupt(0x11, r);
  // Bits 4 and 5 give the initial video mode: 30h is monochrome, 20h is colour with 80 columns.
  EXPECT_EQ(r.ax & 0x30, 0x30);
  reset_pc(AdapterKind::cga, 25);
  r = {};
  CallInterrupt(0x11, r);
  EXPECT_EQ(r.ax & 0x30, 0x20);
}

TEST(Machine, KeyboardBiosReadsQueueInOrder) {
  reset_pc();
  keys("a");
  key_ext(0x48);
  RegisterRecord r;
  // Function 01h only peeks, so the read that follows must return the same 'a'. The zero flag
  // (40h) is clear while a key waits.
  r.ax = 0x0100;
  CallInterrupt(0x16, r);
  EXPECT_EQ(r.flags & 0x40, 0);
  EXPECT_EQ(r.al(), 'a');
  r.ax = 0x0000;
  CallInterrupt(0x16, r);
  EXPECT_EQ(r.al(), 'a');
  r.ax = 0x0000;
  CallInterrupt(0x16, r);
  // An extended key has its scan code in ah and 0 in al.
  EXPECT_EQ(r.ax, 0x4800);
  r.ax = 0x0100;
  CallInterrupt(0x16, r);
  EXPECT_NE(r.flags & 0x40, 0);
  r.ax = 0x0000;
  // A read from the empty queue throws here, so a test that runs out of keys ends instead of
  // waiting for ever.
  EXPECT_THROW(CallInterrupt(0x16, r), KeysExhausted);
}

TEST(Machine, UnknownFunctionLeavesRegistersUnchanged) {
  reset_pc();
  RegisterRecord r;
  r.ax = 0x7700;
  r.bx = 0x1234;
  r.cx = 0x5678;
  r.dx = 0x9ABC;
  const RegisterRecord before = r;
  CallInterrupt(0x10, r);
  EXPECT_EQ(r.ax, before.ax);
  EXPECT_EQ(r.bx, before.bx);
  EXPECT_EQ(r.cx, before.cx);
  EXPECT_EQ(r.dx, before.dx);
}

}  // namespace
