// LPT1: the ready status per target, jobs delivered whole at the idle call and at the end, a
// file target appended to, a command target run once per job with the job on its input.
#include "platform/pc/printer.h"

#include <gtest/gtest.h>

#include "dos_test_support.h"
#include "platform/pc/dos.h"
#include "support/pc_test.h"

namespace {

class Printer : public PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    machine.on_idle = [] {};
  }
  void idle() {
    RegisterRecord r;
    r.ax = 0x2800;
    CallInterrupt(0x28, r);
  }
  uint8_t status() {
    RegisterRecord r;
    r.ax = 0x0200;
    r.dx = 0;
    CallInterrupt(0x17, r);
    return r.ah();
  }
  TempDir tmp;
};

TEST_F(Printer, ReadyExactlyWhenTheTargetCanTakeBytes) {
  write_file(tmp / "existing", "");
  write_file(tmp / "plain", "");
  write_file(tmp / "not-a-program", "");
  make_dir(tmp / "dir");
  struct Case {
    std::string target;
    bool ready;
  };
  const Case cases[] = {
      {"", false},
      {tmp / "existing", true},
      {tmp / "new-file", true},  // created by the first job
      {"/dev/null", true},
      {tmp / "dir", false},      // a directory
      {tmp / "plain/x", false},  // a path through a file
      {tmp / "nodir/x", false},
      {"|cat", true},
      {"|cat -u", true},
      {"|/bin/cat", true},
      {"|docview-surely-no-such-command", false},
      {"|" + tmp / "not-a-program", false},
      {"|", false},
      {"|   ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    printer.target = c.target;
    const uint8_t s = status();
    EXPECT_EQ((s & 0xB8) == 0x90, c.ready);
    if (c.ready) {
      EXPECT_EQ(s, 0x90);
    }
  }
  EXPECT_FALSE(exists(tmp / "new-file"));  // asking does not create it

  RegisterRecord r;  // only LPT1 is fitted
  r.ax = 0x0200;
  r.dx = 1;
  CallInterrupt(0x17, r);
  EXPECT_EQ(r.ax, 0x0200);
}

TEST_F(Printer, JobsReachAFileWholeAtTheIdleCall) {
  printer.target = tmp / "lpt1";
  PrinterOut(
      "\x1B"
      "E");
  PrinterOut("page one\r\n");
  EXPECT_FALSE(exists(tmp / "lpt1"));  // nothing while the command runs
  idle();
  EXPECT_EQ(read_file(tmp / "lpt1"),
            "\x1B"
            "Epage one\r\n");
  idle();  // no job: nothing happens
  EXPECT_EQ(printer_testing.jobs_delivered, 1u);
  PrinterOut("second job\f");
  idle();
  PrinterOut("third, with no wait before the next command");
  EXPECT_EQ(status(), 0x90);  // the next print command starts
  EXPECT_EQ(printer_testing.jobs_delivered, 3u);
  PrinterOut("fourth");
  idle();
  EXPECT_EQ(read_file(tmp / "lpt1"),
            "\x1B"
            "Epage one\r\nsecond job\fthird, with no wait before the next commandfourth");
  EXPECT_EQ(printer_testing.jobs_delivered, 4u);
}

TEST_F(Printer, BytesReachThePrinterUnchanged) {
  printer.target = tmp / "lpt1";
  std::string all;
  for (int b = 0; b < 256; ++b) all += char(b);
  PrinterOut(all);
  RegisterRecord r;
  r.ax = 0x0041;  // int 17h 00h: one character
  r.dx = 0;
  CallInterrupt(0x17, r);
  EXPECT_EQ(r.ah(), 0x90);
  idle();
  EXPECT_EQ(read_file(tmp / "lpt1"), all + "A");
}

TEST_F(Printer, ACommandRunsOncePerJobWithTheJobOnItsInput) {
  // The command itself may be a shell, as a user may set it; the viewer never adds one.
  printer.target = "|sh -c \"echo run >> " + tmp / "runs" + "; cat >> " + tmp / "jobs" + "\"";
  ASSERT_EQ(status(), 0x90);
  PrinterOut("first ");
  PrinterOut("job\r\n");
  idle();
  PrinterOut("second job\r\n");
  idle();
  idle();
  EXPECT_EQ(read_file(tmp / "runs"), "run\nrun\n");
  EXPECT_EQ(read_file(tmp / "jobs"), "first job\r\nsecond job\r\n");
  EXPECT_EQ(printer_testing.last_delivery_errno, 0);
}

TEST_F(Printer, ACommandsOutputStaysOffTheScreen) {
  printer.target = "|cat";
  printer_testing.command_output_path = tmp / "cat.out";
  const std::string big(1 << 20, 'x');  // far more than a pipe holds
  PrinterOut(big);
  idle();
  EXPECT_EQ(read_file(tmp / "cat.out").size(), big.size());

  // A command that reads nothing does not bring the viewer down, and the next job still goes.
  printer.target = "|true";
  PrinterOut(big);
  idle();
  printer.target = "|tee -a " + tmp / "tee.out";
  PrinterOut("after");
  idle();
  EXPECT_EQ(read_file(tmp / "tee.out"), "after");
}

TEST_F(Printer, FailedDeliveriesAreDroppedNotRepeated) {
  printer.target = "/proc/version";  // opens for writing, even for root, but takes no bytes
  PrinterOut("lost");
  idle();
  EXPECT_NE(printer_testing.last_delivery_errno, 0);
  printer.target = tmp / "lpt1";
  idle();
  EXPECT_FALSE(exists(tmp / "lpt1"));
  PrinterOut("next");
  idle();
  EXPECT_EQ(read_file(tmp / "lpt1"), "next");
}

TEST_F(Printer, TheLastJobIsDeliveredAtTheEnd) {
  printer.target = tmp / "lpt1";
  PrinterOut("unfinished page");
  try {
    EndProgram(0);
  } catch (const ProgramExited& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_EQ(read_file(tmp / "lpt1"), "unfinished page");
}

TEST_F(Printer, TheLastJobIsDeliveredOnEveryWayOut) {
  // EndProgram (after the exit handlers) and DOS's end of process share one end; the job is
  // delivered once, whichever way the program goes.
  struct WayOut {
    const char* name;
    void (*end)();
  };
  const WayOut ways[] = {
      {"EndProgram", [] { EndProgram(3); }},
      {"int 21h 4Ch",
       [] {
         RegisterRecord r;
         r.ax = 0x4C03;
         CallInterrupt(0x21, r);
       }},
  };
  for (const WayOut& way : ways) {
    SCOPED_TRACE(way.name);
    reset_pc();
    machine.on_idle = [] {};
    const std::string target = tmp / (std::string("lpt-") + way.name[0]);
    printer.target = target;
    PrinterOut("last page");
    int code = -1;
    try {
      way.end();
    } catch (const ProgramExited& e) {
      code = e.code;
    }
    EXPECT_EQ(code, 3);
    EXPECT_EQ(read_file(target), "last page");
    EXPECT_EQ(printer_testing.jobs_delivered, 1u);
  }
}

TEST_F(Printer, TheChannelOpensOnTheConfiguredTarget) {
  {
    EnvGuard env("DOCVIEW_PRINTER", (tmp / "lpt1").c_str());
    reset_pc();
    EXPECT_EQ(printer.target, tmp / "lpt1");
  }
  EnvGuard env("DOCVIEW_PRINTER", nullptr);
  reset_pc();
  EXPECT_EQ(printer.target, "");
  EXPECT_NE(status() & 0xB8, 0x90);
}

TEST_F(Printer, TheIdleCallDeliversEvenWhenTheKeyboardIsStarved) {
  machine.on_idle = nullptr;  // headless: the idle call reports a starved keyboard
  printer.target = tmp / "lpt1";
  PrinterOut("job");
  EXPECT_THROW(idle(), KeysExhausted);
  EXPECT_EQ(read_file(tmp / "lpt1"), "job");
}

}  // namespace
