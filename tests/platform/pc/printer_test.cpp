// LPT1: the ready status per target, jobs streamed as they are printed and ended with the print
// command and at the end, a file target appended to, a command target run once per job with the
// job on its input, and commands that stop reading or never end.
#include "platform/pc/printer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "dos_test_support.h"
#include "platform/pc/dos.h"
#include "support/pc_test.h"

namespace {

// Whether a process of the group is running now (a zombie left to init does not count).
bool group_running(pid_t group) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0, pgrp = 0;
    rest >> state >> parent >> pgrp;
    if (pgrp == group && state != 'Z' && state != 'X') return true;
  }
  return false;
}

// Whether a process of the group is still running after a while. A kill of the group is
// delivered to each of its processes in its own time: the leader reaped, the others may take
// a moment more on a busy machine. The wait only guards against a group that never ends.
bool group_alive(pid_t group) {
  for (int i = 0; i < 500; ++i) {
    if (!group_running(group)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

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
  // Until every command of an ended job has ended (or been ended).
  void settle() {
    for (int i = 0; i < 5000 && !printer.finishing.empty(); ++i) {
      pump_printer();
      usleep(1000);
    }
    ASSERT_TRUE(printer.finishing.empty());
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

TEST_F(Printer, JobsStreamToAFileAndEndWithThePrintCommand) {
  printer.target = tmp / "lpt1";
  PrinterOut(
      "\x1B"
      "E");
  PrinterOut("page one\r\n");
  EXPECT_EQ(read_file(tmp / "lpt1"),
            "\x1B"
            "Epage one\r\n");  // as it is printed
  idle();                      // a wait inside the command (a question) does not end the job
  EXPECT_EQ(printer_testing.jobs_delivered, 0u);
  end_printer_job();
  idle();  // no job: nothing happens
  EXPECT_EQ(printer_testing.jobs_delivered, 1u);
  PrinterOut("second job\f");
  end_printer_job();
  PrinterOut("third, with no end before the next command");
  EXPECT_EQ(status(), 0x90);  // the next print command starts
  EXPECT_EQ(printer_testing.jobs_delivered, 3u);
  PrinterOut("fourth");
  end_printer_job();
  EXPECT_EQ(read_file(tmp / "lpt1"),
            "\x1B"
            "Epage one\r\nsecond job\fthird, with no end before the next commandfourth");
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
  idle();  // the pause after a page: still the same job
  PrinterOut("job\r\n");
  end_printer_job();
  EXPECT_EQ(status(), 0x90);  // the next print command: after the first command has ended
  PrinterOut("second job\r\n");
  end_printer_job();
  idle();
  settle();
  EXPECT_EQ(read_file(tmp / "runs"), "run\nrun\n");
  EXPECT_EQ(read_file(tmp / "jobs"), "first job\r\nsecond job\r\n");
  EXPECT_EQ(printer_testing.last_delivery_errno, 0);
}

TEST_F(Printer, ACommandsOutputStaysOffTheScreen) {
  printer.target = "|cat";
  printer_testing.command_output_path = tmp / "cat.out";
  const std::string big(1 << 20, 'x');  // far more than a pipe holds
  PrinterOut(big);
  end_printer_job();
  settle();
  EXPECT_EQ(read_file(tmp / "cat.out").size(), big.size());

  // A command that reads nothing does not bring the viewer down, and the next job still goes.
  printer.target = "|true";
  PrinterOut(big);
  end_printer_job();
  settle();
  printer.target = "|tee -a " + tmp / "tee.out";
  PrinterOut("after");
  end_printer_job();
  settle();
  EXPECT_EQ(read_file(tmp / "tee.out"), "after");
}

// A command that takes a little and then neither reads nor ends: printing waits for it only
// until a key is typed, the busy status keeps the next print command off, and cancelling ends
// the command, what it took kept.
TEST_F(Printer, ACommandThatStopsReadingNeverFreezesTheProgram) {
  printer.target = "|sh -c \"head -c 100 > " + tmp / "taken" + "; sleep 100\"";
  int polls = 0;
  machine.on_poll = [&] {
    if (++polls == 20) keys("\x1B");  // Esc, while printing waits
  };
  const std::string page(4000, 'p');
  for (int i = 0; i < 100 && machine.keys.empty(); ++i) PrinterOut(page);
  ASSERT_FALSE(machine.keys.empty());  // handed back when the key came, not at the end
  EXPECT_GE(polls, 20);
  EXPECT_EQ(status(), 0x10);  // busy: the ended job is not taken yet
  const pid_t pid = printer.job_pid;
  ASSERT_GT(pid, 0);
  cancel_printer_job();
  const auto started = std::chrono::steady_clock::now();
  settle();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(3 * printer_grace_ms));
  EXPECT_FALSE(group_alive(pid));  // the command and what it started: gone
  EXPECT_EQ(read_file(tmp / "taken"), std::string(100, 'p'));
  EXPECT_EQ(status(), 0x90);
}

TEST_F(Printer, ACommandThatIgnoresTerminationIsKilled) {
  printer.target = "|sh -c \"trap '' TERM; sleep 100\"";
  PrinterOut("job");
  const pid_t pid = printer.job_pid;
  end_printer_job();  // the input is closed; the command does not end
  ASSERT_EQ(printer.finishing.size(), 1u);
  const auto started = std::chrono::steady_clock::now();
  settle();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, std::chrono::milliseconds(2 * printer_grace_ms - 50));  // its grace, SIGTERM, a grace
  EXPECT_LT(took, std::chrono::milliseconds(4 * printer_grace_ms));
  EXPECT_FALSE(group_alive(pid));
}

TEST_F(Printer, FailedDeliveriesAreDroppedNotRepeated) {
  printer.target = "/proc/version";  // opens for writing, even for root, but takes no bytes
  PrinterOut("lost");
  end_printer_job();
  EXPECT_NE(printer_testing.last_delivery_errno, 0);
  printer.target = tmp / "lpt1";
  idle();
  end_printer_job();
  EXPECT_FALSE(exists(tmp / "lpt1"));
  PrinterOut("next");
  end_printer_job();
  EXPECT_EQ(read_file(tmp / "lpt1"), "next");
  EXPECT_EQ(printer_testing.last_delivery_errno, 0);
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

TEST_F(Printer, LeavingEndsACommandThatDoesNotEnd) {
  printer.target = "|sh -c \"cat > " + tmp / "taken" + "; sleep 100\"";
  PrinterOut("last job");
  const pid_t pid = printer.job_pid;
  const auto started = std::chrono::steady_clock::now();
  try {
    EndProgram(0);
  } catch (const ProgramExited&) {
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(3 * printer_grace_ms));
  EXPECT_FALSE(group_alive(pid));
  EXPECT_EQ(read_file(tmp / "taken"), "last job");  // taken before it was ended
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

}  // namespace
