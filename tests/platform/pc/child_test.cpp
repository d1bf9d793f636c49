// Child programs: arguments from the command tail, the terminal hand-over hooks, signals while
// the child runs, the child's group ended when the viewer is killed, the loader's errors, the
// memory a child needs and overwrites, load and execute by register, and the exchange of
// interrupt vectors.
//
// The child is this test program itself: started with DOCVIEW_CHILD_PROBE set, it writes what
// it was given and what it found, then ends before any test runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <thread>

#include "dos_test_support.h"
#include "platform/pc/child.h"
#include "platform/pc/dos.h"
#include "platform/pc/memory_layout.h"
#include "support/pc_test.h"

namespace {

std::string disposition(int sig) {
  struct sigaction sa;
  sigaction(sig, nullptr, &sa);
  if (sa.sa_handler == SIG_DFL) return "default";
  if (sa.sa_handler == SIG_IGN) return "ignored";
  return "handled";
}

// Runs before main in the child: its arguments (NUL-separated) and signal state, then exit 3.
struct ChildProbe {
  ChildProbe() {
    const char* out = std::getenv("DOCVIEW_CHILD_PROBE");
    if (!out) return;
    const std::string cmdline = read_file("/proc/self/cmdline");
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    const std::string signals =
        "int=" + disposition(SIGINT) + " quit=" + disposition(SIGQUIT) + " pipe=" + disposition(SIGPIPE) +
        " blocked=" + (sigismember(&mask, SIGINT) || sigismember(&mask, SIGTERM) ? "yes" : "no");
    write_file(std::string(out) + ".signals", signals);
    if (std::getenv("DOCVIEW_CHILD_PROBE_KILL_PARENT")) {
      kill(getppid(), SIGINT);
      kill(getppid(), SIGQUIT);
    }
    write_file(out, cmdline);
    _exit(3);
  }
} child_probe;

std::string self_exe() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : "";
}

std::vector<std::string> split_nul(const std::string& s) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (c == '\0') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  return parts;
}

class Child : public PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    dos.drives[2].host_dir = tmp.path();
    dos.drives[2].create_when_used = false;
    machine.on_child_start = [this] {
      events += "start;";
      if (exists(out)) events += "early;";
    };
    machine.on_child_end = [this] { events += exists(out) ? "end;" : "end-without-child;"; };
  }
  // The child's arguments after its own name.
  std::vector<std::string> child_args() {
    std::vector<std::string> a = split_nul(read_file(out));
    if (!a.empty()) a.erase(a.begin());
    return a;
  }
  TempDir tmp;
  std::string out = tmp / "probe.out";
  EnvGuard probe{"DOCVIEW_CHILD_PROBE", out.c_str()};
  std::string events;
};

TEST_F(Child, TheTailIsSplitAtBlanksWithQuotesGroupingAndNothingExpanded) {
  struct Case {
    std::string tail;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"", {}},
      {"one two", {"one", "two"}},
      {"  spaced   out  ", {"spaced", "out"}},
      {"\"two words\" next", {"two words", "next"}},
      {"a\"b c\"d", {"ab cd"}},
      {"$HOME * `id` ; x|y > f", {"$HOME", "*", "`id`", ";", "x|y", ">", "f"}},
      {"\"\" empty", {"", "empty"}},
      {"tab\tsplits", {"tab", "splits"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    EXPECT_EQ(split_command_tail(c.tail), c.args);
  }
  RunChild(self_exe(), "$HOME \"two words\" *");
  EXPECT_EQ(dos.DosErrorCode, 0);  // the child's exit code 3 is not looked at
  EXPECT_EQ(child_args(), (std::vector<std::string>{"$HOME", "two words", "*"}));
  EXPECT_EQ(events, "start;end;");
  EXPECT_EQ(dos_testing.children_run, 1u);
  EXPECT_FALSE(exists(tmp / "f"));
}

TEST_F(Child, TheChildStartsWithDefaultSignalsWhileTheViewerIgnoresInterrupts) {
  struct sigaction ignore = {}, old_int = {}, old_pipe = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGPIPE, &ignore, &old_pipe);
  RunChild(self_exe(), "");
  EXPECT_EQ(read_file(out + ".signals"), "int=default quit=default pipe=default blocked=no");
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGPIPE, &old_pipe, nullptr);

  // A Ctrl-C or Ctrl-\ at the keyboard reaches the viewer too: it must survive the child.
  EXPECT_EQ(disposition(SIGINT), "default");
  EnvGuard kill_parent("DOCVIEW_CHILD_PROBE_KILL_PARENT", "1");
  RunChild(self_exe(), "");
  EXPECT_EQ(dos.DosErrorCode, 0);
  EXPECT_EQ(disposition(SIGINT), "default");
  EXPECT_EQ(disposition(SIGQUIT), "default");
}

bool process_ended(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  const char state = stat[stat.rfind(')') + 2];
  return state == 'Z' || state == 'X';  // a zombie has ended, whether reaped or not
}

bool wait_for_file(const std::string& path) {
  for (int i = 0; i < 2000 && read_file(path).empty(); ++i) usleep(10'000);  // a guard, not a timing
  return !read_file(path).empty();
}

// The viewer killed while its child runs (the fatal-signal handler runs the platform's services):
// the child's whole group is sent SIGHUP for a hang-up and SIGTERM for any other signal, gets its
// grace, and what still stands then is killed; the wait for the child ends with it.
TEST_F(Child, AKilledViewerEndsItsChildsWholeGroup) {
  const std::string traps =
      "trap 'echo HUP > \"$OUT.signal\"; exit 1' HUP\n"
      "trap 'echo TERM > \"$OUT.signal\"; exit 1' TERM\n";
  struct Case {
    const char* what;
    std::string traps;
    int sig;
    std::string child_got;
  };
  const Case cases[] = {
      {"hang-up", traps, SIGHUP, "HUP\n"},
      {"termination", traps, SIGTERM, "TERM\n"},
      {"another fatal signal", traps, SIGUSR2, "TERM\n"},
      {"a child deaf to both", "trap '' TERM HUP\n", SIGTERM, ""},
  };
  const std::string base = tmp / "child";
  EnvGuard out_env{"OUT", base.c_str()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* suffix : {".pid", ".sleep", ".signal"}) std::remove((base + suffix).c_str());
    const std::string script = tmp / "hold";
    // The child runs a program of its own, in its group, until it is ended.
    write_file(script, "#!/bin/sh\n" + c.traps +
                           "sleep 600 &\necho $! > \"$OUT.sleep\"\necho $$ > \"$OUT.pid\"\nwait\n");
    chmod(script.c_str(), 0755);
    std::thread killer([&] {
      if (!wait_for_file(base + ".pid")) return;
      const pid_t child = std::stoi(read_file(base + ".pid"));
      // Until the handler has found the child: the record of it is made just after its start.
      for (int i = 0; i < 100 && !process_ended(child); ++i) {
        run_fatal_signal_services(c.sig);
        usleep(10'000);
      }
    });
    RunChild(script, "");
    killer.join();
    EXPECT_EQ(dos.DosErrorCode, 0);
    ASSERT_TRUE(wait_for_file(base + ".sleep"));
    EXPECT_TRUE(process_ended(std::stoi(read_file(base + ".pid"))));
    const pid_t grandchild = std::stoi(read_file(base + ".sleep"));
    for (int i = 0; i < 500 && !process_ended(grandchild); ++i) usleep(10'000);
    EXPECT_TRUE(process_ended(grandchild)) << "the child's own program outlived it";
    EXPECT_EQ(read_file(base + ".signal"), c.child_got);
  }
  // Nothing is left to end once the child is gone.
  run_fatal_signal_services(SIGTERM);
}

TEST_F(Child, TheLoadersErrors) {
  write_file(tmp / "plain", "");
  write_file(tmp / "data.exe", "\x01\x02 not a program");
  chmod((tmp / "data.exe").c_str(), 0755);
  write_file(tmp / "script", "echo from a shell > " + tmp / "shell-ran" + "\n");  // no #! line
  chmod((tmp / "script").c_str(), 0755);
  write_file(tmp / "noexec", "#!/bin/sh\n");
  chmod((tmp / "noexec").c_str(), 0644);
  make_dir(tmp / "dir");
  struct Case {
    std::string program;
    uint16_t code;
    bool handed_over;
  };
  const Case cases[] = {
      {tmp / "missing", dos_error::file_not_found, false},
      {tmp / "nodir/prog", dos_error::path_not_found, false},
      {tmp / "plain/prog", dos_error::path_not_found, false},
      {tmp / "dir", dos_error::access_denied, false},
      {"", dos_error::file_not_found, false},
      {"Q:\\PROG.EXE", dos_error::path_not_found, false},
      {tmp / "noexec", dos_error::access_denied, true},
      {tmp / "data.exe", dos_error::bad_format, true},
      {tmp / "script", dos_error::bad_format, true},  // never handed to a shell
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    events.clear();
    RunChild(c.program, "");
    EXPECT_EQ(dos.DosErrorCode, c.code);
    EXPECT_EQ(events, c.handed_over ? "start;end-without-child;" : "");
  }
  EXPECT_FALSE(exists(tmp / "shell-ran"));
  EXPECT_EQ(dos_testing.children_run, 0u);
}

TEST_F(Child, ProgramsAreFoundInDossNameAndNothingIsCut) {
  ASSERT_EQ(symlink(self_exe().c_str(), (tmp / "probe").c_str()), 0);
  RunChild("C:\\PROBE", "");
  EXPECT_EQ(dos.DosErrorCode, 0);
  // The longest tail reaches the child whole; one character more and nothing runs, rather than
  // a child with its arguments cut short.
  RunChild(tmp / "PROBE", std::string(126, 'a'));
  EXPECT_EQ(dos.DosErrorCode, 0);
  EXPECT_EQ(child_args(), std::vector<std::string>{std::string(126, 'a')});
  std::filesystem::remove(out);
  events.clear();
  RunChild(tmp / "PROBE", std::string(127, 'a'));
  EXPECT_EQ(dos.DosErrorCode, dos_error::invalid_data);
  EXPECT_EQ(events, "");
  EXPECT_FALSE(exists(out));
  EXPECT_EQ(dos_testing.children_run, 2u);

  // A long path reaches the host whole. Where the temporary directory leaves room, the first 79
  // characters of the path name another program, which must not run.
  const size_t room = tmp.path().size() < 67 ? 75 - tmp.path().size() : 8;
  const std::string deep = tmp / std::string(room, 'd');
  make_dir(deep);
  write_file(deep + "/pr", "#!/bin/sh\ntouch " + tmp / "wrong" + "\n");
  chmod((deep + "/pr").c_str(), 0755);
  ASSERT_EQ(symlink(self_exe().c_str(), (deep + "/probe").c_str()), 0);
  ASSERT_GT(deep.size() + 6, 79u);
  RunChild(deep + "/probe", "whole");
  EXPECT_EQ(dos.DosErrorCode, 0);
  EXPECT_EQ(split_nul(read_file(out)), (std::vector<std::string>{deep + "/probe", "whole"}));
  EXPECT_FALSE(exists(tmp / "wrong"));
}

TEST_F(Child, AChildNeedsFreeMemoryAboveTheBlockAndOverwritesIt) {
  dos_testing.child_memory_need_paragraphs = 0x8000;  // 512 KiB
  const uint32_t image = linear_address(swap_start_segment, 0);
  for (uint32_t a = image; a < image + 0x100; ++a) poke_byte(a, 0x5A);
  poke_byte(linear_address(0x9FFF, 0xF), 0x11);

  // The viewer in memory: its block reaches the end of conventional memory.
  RunChild(self_exe(), "");
  EXPECT_EQ(dos.DosErrorCode, dos_error::insufficient_memory);
  EXPECT_EQ(events, "");
  EXPECT_EQ(peek_byte(linear_address(0x9FFF, 0xF)), 0x11);

  // Swapped out: the block shrunk to the resident part, so the child gets the rest and uses it.
  RegisterRecord r;
  r.ax = 0x4A00;
  r.es = psp_segment;
  r.bx = swap_start_segment - psp_segment;
  CallDos(r);
  ASSERT_FALSE(r.carry());
  RunChild(self_exe(), "");
  EXPECT_EQ(dos.DosErrorCode, 0);
  for (uint32_t a = image; a < image + 0x100; ++a) ASSERT_EQ(peek_byte(a), 0xF6);
  EXPECT_EQ(peek_byte(linear_address(0x9FFF, 0xF)), 0xF6);
  EXPECT_EQ(peek_byte(linear_address(0xA000, 0)), 0x00);       // video memory is no child's
  EXPECT_EQ(peek_byte(linear_address(psp_segment, 0)), 0xCD);  // the resident part stays

  dos_testing.child_memory_need_paragraphs = 0x9000;  // more than there is at all
  RunChild(self_exe(), "");
  EXPECT_EQ(dos.DosErrorCode, dos_error::insufficient_memory);
}

TEST_F(Child, LoadAndExecuteByRegister) {
  constexpr uint16_t seg = 0x9000;
  const std::string program = self_exe();
  put_asciiz(seg, 0x000, program);
  const std::string tail = " first \"second arg\"";
  poke_byte(linear_address(seg, 0x200), uint8_t(tail.size()));
  for (size_t i = 0; i < tail.size(); ++i)
    poke_byte(linear_address(seg, uint16_t(0x201 + i)), uint8_t(tail[i]));
  poke_byte(linear_address(seg, uint16_t(0x201 + tail.size())), 0x0D);
  const uint32_t block = linear_address(seg, 0x300);
  poke_word(block, environment_segment);
  poke_word(block + 2, 0x200);
  poke_word(block + 4, seg);

  RegisterRecord r;
  r.ax = 0x4B00;
  r.ds = seg;
  r.dx = 0;
  r.es = seg;
  r.bx = 0x300;
  CallDos(r);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(child_args(), (std::vector<std::string>{"first", "second arg"}));
  EXPECT_EQ(events, "start;end;");

  put_asciiz(seg, 0x000, tmp / "missing");
  r.ax = 0x4B00;
  CallDos(r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, dos_error::file_not_found);
}

TEST_F(Child, ExchangeVectorsSwapsTheProgramsVectorsWithTheSavedOnes) {
  auto vector = [](uint8_t n) {
    return far_pointer(peek_word(uint32_t(n) * 4 + 2), peek_word(uint32_t(n) * 4));
  };
  std::vector<uint32_t> own;
  for (uint8_t v : exchanged_vectors) own.push_back(vector(v));
  poke_word(0x21 * 4, 0x1234);
  poke_word(0x67 * 4, 0x5678);

  ExchangeVectors();
  for (size_t i = 0; i < exchanged_vector_count; ++i) {
    EXPECT_NE(vector(exchanged_vectors[i]), own[i]);
    EXPECT_EQ(dos.saved_vectors[i], own[i]);
  }
  ExchangeVectors();
  for (size_t i = 0; i < exchanged_vector_count; ++i) EXPECT_EQ(vector(exchanged_vectors[i]), own[i]);
  EXPECT_EQ(peek_word(0x21 * 4), 0x1234);  // DOS's own vectors are not the program's
  EXPECT_EQ(peek_word(0x67 * 4), 0x5678);
}

}  // namespace

namespace {

// A host that cannot run programs hears of each one asked for, and the load fails as for a
// program that is not there, without handing anything over or starting anything.
TEST_F(Child, AHostThatRefusesProgramsHearsOfEachAndTheLoadFindsNothing) {
  write_file(tmp / "prog", "#!/bin/sh\ntouch " + tmp / "ran" + "\n");
  chmod((tmp / "prog").c_str(), 0755);
  std::vector<std::string> refused;
  machine.on_program_refused = [&refused](std::string_view program) { refused.emplace_back(program); };
  events.clear();
  RunChild(tmp / "prog", "an argument");
  EXPECT_EQ(dos.DosErrorCode, dos_error::file_not_found);
  EXPECT_EQ(refused, std::vector<std::string>{tmp / "prog"});
  EXPECT_EQ(events, "");
  EXPECT_FALSE(exists(tmp / "ran"));
  EXPECT_EQ(dos_testing.children_run, 0u);
}

}  // namespace
