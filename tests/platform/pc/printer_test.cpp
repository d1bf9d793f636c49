// LPT1: the ready status per target, jobs streamed as they are printed and ended with the print
// command and at the end, a file target appended to, a command target run once per job with the
// job on its input and no terminal, a failed job's error status, commands that stop reading or
// never end, and commands that took their job and run on.
#include "platform/pc/printer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Generous bounds that only keep a broken test from hanging; nothing is timed against them.
constexpr int hang_guard_ms = 30000;

class Printer : public PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    machine.on_idle = [] {};
  }
  void TearDown() override { reset_printer(); }  // no command outlives its test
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
  // As a print command waits at its end: while the printer is busy with the job.
  uint8_t status_once_taken() {
    uint8_t s = status();
    for (int i = 0; i < hang_guard_ms / 10 && s == 0x10; ++i) s = status();
    EXPECT_NE(s, 0x10) << "the printer stayed busy";
    return s;
  }
  // Until every command that took its job has ended by itself, and is reaped.
  void settle() {
    for (int i = 0; i < hang_guard_ms && !printer.detached.empty(); ++i) {
      pump_printer();
      usleep(1000);
    }
    ASSERT_TRUE(printer.detached.empty());
  }
  // Until `done` holds (a file the command writes, a process gone).
  template <typename F>
  void wait_until(F done, const char* what) {
    for (int i = 0; i < hang_guard_ms && !done(); ++i) usleep(1000);
    ASSERT_TRUE(done()) << what;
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
  printer_testing.exit_wait_ms = hang_guard_ms;  // each job's command ends before the next starts
  ASSERT_EQ(status(), 0x90);
  PrinterOut("first ");
  idle();  // the pause after a page: still the same job
  PrinterOut("job\r\n");
  end_printer_job();
  EXPECT_EQ(status_once_taken(), 0x90);  // the next print command: after the first command has ended
  PrinterOut("second job\r\n");
  end_printer_job();
  EXPECT_EQ(status_once_taken(), 0x90);
  EXPECT_EQ(read_file(tmp / "runs"), "run\nrun\n");
  EXPECT_EQ(read_file(tmp / "jobs"), "first job\r\nsecond job\r\n");
  EXPECT_EQ(printer.job_errno, 0);
  EXPECT_EQ(printer_testing.jobs_delivered, 2u);
}

// The command runs in a session of its own, without the viewer's terminal (so /dev/tty does
// not open for it), with its output and errors off the screen.
TEST_F(Printer, ACommandRunsWithoutTheTerminalAndItsOutputStaysOffTheScreen) {
  printer.target = "|sh -c \"cat; cut -d' ' -f6 /proc/$$/stat > " + tmp / "session" +
                   "; echo error >&2; if (: > /dev/tty) 2>/dev/null; then echo tty; else echo no tty; fi\"";
  printer_testing.command_output_path = tmp / "cat.out";
  printer_testing.exit_wait_ms = hang_guard_ms;
  const std::string big(1 << 20, 'x');  // far more than a pipe holds
  PrinterOut(big);
  const pid_t pid = printer.job_pid;
  end_printer_job();
  EXPECT_EQ(status_once_taken(), 0x90);
  EXPECT_EQ(read_file(tmp / "cat.out"), big + "error\nno tty\n");
  EXPECT_EQ(read_file(tmp / "session"), std::to_string(pid) + "\n");
  EXPECT_NE(getsid(0), pid);
}

// The job's outcome is the printer's status once the target has taken it: an I/O error, once,
// when the target refused it, stopped taking it or (a command) ended with a failure status
// soon after; the next job starts afresh.
TEST_F(Printer, AJobThatFailsLeavesAnErrorStatusOnce) {
  make_dir(tmp / "gone");
  struct Case {
    std::string target;
    bool printed;
  };
  const Case cases[] = {
      {tmp / "lpt1", true},
      {"/dev/full", false},        // no space
      {tmp / "gone/lpt1", false},  // ready when asked, its directory gone since
      {"|sh -c \"cat > /dev/null\"", true},
      {"|sh -c \"cat > /dev/null; exit 3\"", false},
      {"|sh -c \"cat > /dev/null; kill -9 $$\"", false},
      {"|true", false},                            // ends without reading
      {"|sh -c \"exec 0<&-; sleep 100\"", false},  // closes its input unread and runs on: ended
  };
  printer_testing.exit_wait_ms = hang_guard_ms;  // a failure comes soon; it is always seen here
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    printer.target = c.target;
    ASSERT_EQ(status(), 0x90);
    if (c.target == tmp / "gone/lpt1") rmdir((tmp / "gone").c_str());
    PrinterOut("a job of some bytes\r\n\f");
    end_printer_job();
    EXPECT_EQ(status_once_taken(), c.printed ? 0x90 : 0x98);
    EXPECT_EQ(printer.job_errno != 0, !c.printed) << printer.job_errno;
    if (c.target != tmp / "gone/lpt1") {
      EXPECT_EQ(status(), 0x90);  // reported once
    }
  }
  settle();
  EXPECT_EQ(read_file(tmp / "lpt1"), "a job of some bytes\r\n\f");
}

// A command that takes a little and then neither reads nor ends: printing waits for it only
// until a key is typed, the printer stays busy, and cancelling ends the command at once, what
// it took kept, with no error reported.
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
  // Ended at once, not when the program next looks after the printer or ends.
  wait_until([&] { return !group_alive(pid); }, "the command and what it started are gone");
  EXPECT_EQ(read_file(tmp / "taken"), std::string(100, 'p'));
  EXPECT_EQ(status(), 0x90);
}

// A command ended before it has taken its job whole never sees its input end, which it would
// take for the end of a whole job: its input stays open until it is gone, SIGKILL coming when
// SIGTERM does not end it.
TEST_F(Printer, ACancelledCommandNeverSeesItsInputEnd) {
  printer.target = "|sh -c \"trap '' TERM; cat > " + tmp / "got" + "; echo > " + tmp / "saw-the-end" + "\"";
  PrinterOut("part of a job");
  const pid_t pid = printer.job_pid;
  wait_until([&] { return read_file(tmp / "got") == "part of a job"; }, "the command reads");
  cancel_printer_job();
  wait_until([&] { return !group_alive(pid); }, "the command is gone");
  EXPECT_FALSE(exists(tmp / "saw-the-end"));
  EXPECT_EQ(status(), 0x90);
}

// A command that has read its whole job is the job's from then on: its input is closed, and it
// runs on after the print command, through keys, further jobs and the program's end, until it
// ends by itself; then it is reaped.
TEST_F(Printer, ACommandThatTookItsJobRunsOnUntilItEnds) {
  printer.target = "|sh -c \"cat > " + tmp / "part" + "; until [ -e " + tmp / "go" +
                   " ]; do sleep 0.01; done; mv " + tmp / "part" + " " + tmp / "done" + "\"";
  printer_testing.exit_wait_ms = 0;
  PrinterOut("a whole job");
  const pid_t pid = printer.job_pid;
  end_printer_job();
  EXPECT_EQ(status_once_taken(), 0x90);
  EXPECT_EQ(printer.detached, std::vector<pid_t>{pid});
  keys("x");
  idle();
  printer.target = tmp / "lpt1";
  PrinterOut("another job");
  cancel_printer_job();
  try {
    EndProgram(0);
  } catch (const ProgramExited&) {
  }
  EXPECT_TRUE(group_running(pid));  // the program's kills are done when they return
  write_file(tmp / "go", "");
  wait_until([&] { return exists(tmp / "done"); }, "the command finishes");
  EXPECT_EQ(read_file(tmp / "done"), "a whole job");
  settle();  // reaped: no zombie stays behind
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
}

// A command that ignores SIGTERM is killed once its grace is over.
TEST_F(Printer, ACommandThatIgnoresTerminationIsKilled) {
  printer.target = "|sh -c \"trap '' TERM; : > " + tmp / "ready" + "; sleep 100\"";
  PrinterOut("job");
  const pid_t pid = printer.job_pid;
  end_printer_job();  // it never reads: the job is not taken
  wait_until([&] { return exists(tmp / "ready"); }, "the command ignores SIGTERM");
  cancel_printer_job();
  wait_until([&] { return !group_alive(pid); }, "the command is gone");
}

TEST_F(Printer, FailedDeliveriesAreDroppedNotRepeated) {
  printer.target = "/proc/version";
  PrinterOut("lost");
  end_printer_job();
  EXPECT_NE(printer.job_errno, 0);
  printer.target = tmp / "lpt1";
  idle();
  end_printer_job();
  EXPECT_FALSE(exists(tmp / "lpt1"));
  PrinterOut("next");
  end_printer_job();
  EXPECT_EQ(read_file(tmp / "lpt1"), "next");
  EXPECT_EQ(printer.job_errno, 0);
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

// Leaving in the middle of a job (Ctrl-Break while printing): the command has not taken it
// whole and is ended, its input never closed before it is gone.
TEST_F(Printer, LeavingEndsACommandThatHasNotTakenItsJob) {
  printer.target = "|sh -c \"trap '' TERM; cat > " + tmp / "got" + "; echo > " + tmp / "saw-the-end" + "\"";
  PrinterOut("part of the last job");
  const pid_t pid = printer.job_pid;
  wait_until([&] { return read_file(tmp / "got") == "part of the last job"; }, "the command reads");
  try {
    EndProgram(255);
  } catch (const ProgramExited&) {
  }
  wait_until([&] { return !group_alive(pid); }, "the command is gone");
  EXPECT_FALSE(exists(tmp / "saw-the-end"));
}

// What a fatal signal's handler calls: every command that has not taken its job is killed at
// once, one that has is left alone.
TEST_F(Printer, AFatalSignalKillsOnlyUnfinishedCommands) {
  printer.target = "|sh -c \"cat > /dev/null; sleep 100\"";
  printer_testing.exit_wait_ms = 0;
  PrinterOut("taken");
  const pid_t taken = printer.job_pid;
  end_printer_job();
  ASSERT_EQ(status_once_taken(), 0x90);
  printer.target = "|sh -c \"trap '' TERM; cat > /dev/null\"";
  PrinterOut("not taken whole");
  const pid_t unfinished = printer.job_pid;
  run_fatal_signal_services(SIGTERM);  // what the terminal's handler runs before the process ends
  wait_until([&] { return !group_alive(unfinished); }, "the unfinished command is killed");
  EXPECT_TRUE(group_running(taken));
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
