// The launcher: the program look-up (as written, then along the path with ".com" and ".exe"),
// the choice between a swapped and a plain run, the messages for each result, the pause after a
// run, and the screen taken back in the viewer's own row count.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "swap_fixture.h"

namespace {

// Stand-ins for the swap unit's routines that record what the launcher hands them.
struct HookLog {
  int prepares = 0, runs = 0, releases = 0;
  // What the prepare stub answers: true leads to the swapped run, false to the plain one.
  bool prepare_answer = true;
  uint16_t run_result = 0;
  std::string program, arguments, swap_path;
  uint32_t heap_top = 0;
};
// The stubs capture nothing and write here, so assigning a new HookLog clears the counts and
// restores the default answers while the stubs stay installed.
HookLog hook_log;
bool blink_during_child = false;

// Reads a string stored as a length byte followed by its characters, from a far address in the
// emulated memory. The result is a copy.
std::string length_prefixed_at(uint32_t far) {
  const uint32_t at = far_to_linear(far);
  return std::string(reinterpret_cast<const char*>(memory_at(at + 1)), peek_byte(at));
}

// Puts recording stubs in place of the three swap hooks and clears the log. No child is started by
// the run stub, so children_run moves only when the launcher takes the plain path.
void install_stub_hooks() {
  hook_log = HookLog{};
  launch.PrepareSwapHook = [](uint32_t heap_top, std::string_view path) {
    ++hook_log.prepares;
    hook_log.heap_top = heap_top;
    hook_log.swap_path = std::string(path);
    return hook_log.prepare_answer;
  };
  launch.SwapAndRunHook = [](uint32_t program, uint32_t arguments) {
    ++hook_log.runs;
    // Copied during the call, because the launcher gives the memory blocks holding its strings
    // back after the run.
    hook_log.program = length_prefixed_at(program);
    hook_log.arguments = length_prefixed_at(arguments);
    return hook_log.run_result;
  };
  launch.ReleaseSwapHook = [] { ++hook_log.releases; };
}

// PATH and the working directory belong to the whole process, so they are saved before a test and
// put back after it. Otherwise a changed value would reach the tests that follow.
class LauncherTest : public SwapTest {
 protected:
  void SetUp() override {
    SwapTest::SetUp();
    const char* path = std::getenv("PATH");
    // getenv answers null when PATH is unset, and a std::string must not be built from null.
    saved_path = path ? path : "";
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    saved_cwd = cwd;
  }
  void TearDown() override {
    setenv("PATH", saved_path.c_str(), 1);
    ASSERT_EQ(chdir(saved_cwd.c_str()), 0);
    SwapTest::TearDown();
  }
  // Makes an executable script and the directories above it, and returns the path it was given.
  std::string program_file(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    chmod(path.c_str(), 0755);
    return path;
  }
  std::string saved_path, saved_cwd;
};

// ---- Look-up --------------------------------------------------------------------------

TEST_F(LauncherTest, LookUpOrderAlongThePath) {
  install_stub_hooks();
  const std::string d1 = root + "/d1", d2 = root + "/d2", here = root + "/here";
  setenv("PATH", (d1 + ":" + d2).c_str(), 1);

  struct Case {
    const char* what;
    std::vector<std::string> files;  // relative to root
    const char* name;
    std::string expect;  // the name handed to the run, relative to root if "/"
  };
  // The order these cases fix is the name as written, then the bare name along the path, then
  // ".com" along the path, then ".exe". An extension is tried in the path's directories only after
  // the step before it has failed in both, so d2/prog beats d1/prog.com although d1 comes first.
  // Names are given in capitals and match files in small letters.
  const Case cases[] = {
      {"bare name along the path wins over .com earlier on it",
       {"d1/prog.com", "d2/prog"},
       "PROG",
       "/d2/prog"},
      {".com along the path wins over .exe in the current directory",
       {"here/prog.exe", "d2/prog.com"},
       "PROG",
       "/d2/prog.com"},
      {".exe is the last resort", {"d2/prog.exe"}, "PROG", "/d2/prog.exe"},
      {"found as written in the current directory: not expanded", {"here/prog", "d1/prog"}, "PROG", "PROG"},
      {"a name with a dot gets no extension", {"d1/prog.x.com"}, "PROG.X", "PROG.X"},
      {"a name with a dot along the path", {"d2/tool.sh"}, "TOOL.SH", "/d2/tool.sh"},
      {"not found: the name stays as written", {}, "PROG", "PROG"},
  };
  for (const Case& c : cases) {
    for (const char* d : {"d1", "d2", "here"}) {
      // Emptied for each case, so that a program from the case before cannot be found.
      std::filesystem::remove_all(root + "/" + d);
      make_dir(root + "/" + d);
    }
    ASSERT_EQ(chdir(here.c_str()), 0);  // the old one was just removed
    for (const std::string& f : c.files) program_file(root + "/" + f);
    hook_log.runs = 0;
    LaunchProgram(c.name, "args", false);
    // The run is reached even when the look-up finds nothing. The name then goes on as written,
    // and it is left to the run to fail.
    EXPECT_EQ(hook_log.runs, 1) << c.what;
    const std::string expect = c.expect[0] == '/' ? root + c.expect : c.expect;
    EXPECT_EQ(hook_log.program, expect) << c.what;
    EXPECT_EQ(hook_log.arguments, "args") << c.what;
  }
}

TEST_F(LauncherTest, SwappedRunPlainRunAndTheEmptyName) {
  install_stub_hooks();
  hook_log.run_result = 0x1234;
  LaunchProgram("/BIN/TRUE", "x", false);
  EXPECT_EQ(hook_log.prepares, 1);
  EXPECT_EQ(hook_log.runs, 1);
  EXPECT_EQ(hook_log.releases, 1);
  EXPECT_EQ(launch.LaunchResult, 0x1234);
  EXPECT_EQ(hook_log.swap_path, "C:\\qvswap1.$$$");
  // The image reaches up to the launcher's own strings.
  EXPECT_GE(far_to_linear(hook_log.heap_top), heap_top_linear());
  EXPECT_TRUE(dos.blocks.empty());  // and they are given back afterwards

  // No medium: the plain run, and no release.
  hook_log = HookLog{};
  hook_log.prepare_answer = false;
  const uint32_t children = dos_testing.children_run;
  LaunchProgram("/BIN/TRUE", "", false);
  EXPECT_EQ(hook_log.prepares, 1);
  EXPECT_EQ(hook_log.runs, 0);
  EXPECT_EQ(hook_log.releases, 0);
  EXPECT_EQ(dos_testing.children_run, children + 1);
  EXPECT_EQ(launch.LaunchResult, 0);

  // NoSwap: the swap file's name is still chosen, but nothing is reserved.
  hook_log = HookLog{};
  write_file_today(on_c("qvswap1.$$$"), "fresh");
  LaunchProgram("/BIN/TRUE", "", true);
  EXPECT_EQ(hook_log.prepares, 0);
  EXPECT_EQ(swap.SwapPath, "C:\\qvswap2.$$$");
  EXPECT_EQ(dos_testing.children_run, children + 2);

  // An empty name is not found, and nothing else happens.
  hook_log = HookLog{};
  swap.SwapPath.clear();
  LaunchProgram("", "arg", false);
  EXPECT_EQ(launch.LaunchResult, dos_error::file_not_found);
  EXPECT_EQ(hook_log.prepares, 0);
  EXPECT_TRUE(swap.SwapPath.empty());
  EXPECT_EQ(dos_testing.children_run, children + 2);
}

// The launcher hands the kernel strings of 255 characters: a longer path or argument text is
// refused, the medium released, and the kernel never sees a cut one.
TEST_F(LauncherTest, WhatTheKernelsStringsCannotHoldIsRefusedNotCut) {
  install_stub_hooks();
  struct Case {
    std::string program, arguments;
    uint16_t result;
  };
  const Case cases[] = {
      {"/" + std::string(255, 'p'), "", dos_error::path_not_found},
      {"/BIN/TRUE", std::string(256, 'a'), dos_error::invalid_data},
  };
  for (const Case& c : cases) {
    hook_log = HookLog{};
    LaunchProgram(c.program, c.arguments, false);
    EXPECT_EQ(launch.LaunchResult, c.result);
    EXPECT_EQ(hook_log.prepares, 1);
    EXPECT_EQ(hook_log.runs, 0);
    EXPECT_EQ(hook_log.releases, 1);
    EXPECT_TRUE(dos.blocks.empty());
  }
}

TEST_F(LauncherTest, RealSwappedLaunchThroughTheInstalledHooks) {
  install_launch_hooks();
  reset_ems(64);
  const std::string out = make_dir(root + "/out");
  // The first directory does not exist, so the look-up has to go on past it to find touch in the
  // saved path.
  setenv("PATH", ("/nonexistent:" + saved_path).c_str(), 1);
  // A copy of the emulated memory from SwapStart to the heap top. It must be the same byte for
  // byte once the child has ended and the image is back.
  const std::vector<uint8_t> doc_before(memory_at(SwapStart), memory_at(heap_top_linear()));
  LaunchProgram("TOUCH", out + "/made", false);
  EXPECT_EQ(launch.LaunchResult, 0);
  EXPECT_TRUE(std::filesystem::exists(out + "/made"));
  EXPECT_TRUE(std::equal(doc_before.begin(), doc_before.end(), memory_at(SwapStart)));
  EXPECT_FALSE(swap.EmsInUse || swap.DiskInUse);
  // All 64 pages given by reset_ems are free again, so the run has kept none.
  EXPECT_EQ(ems_free_pages(), 64);
}

// ---- RunExecTag -----------------------------------------------------------------------

class RunTagTest : public LauncherTest {
 protected:
  // Runs the tag until it waits for a key that is not there; true when it did wait.
  bool run_until_keys_run_out(const std::string& tag) {
    // KeysExhausted leaves RunExecTag at the point where it asks for a key. The screen then still
    // shows the prompt or message, and nothing after the pause has run.
    try {
      RunExecTag(tag);
    } catch (const KeysExhausted&) {
      return true;
    }
    return false;
  }
  std::string trimmed(int row) {
    std::string s = row_text(row);
    const size_t a = s.find_first_not_of(' ');
    // A blank row has no first character to cut from, so it is answered here before the substr.
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
  }
  // Column where a text centred between columns 1 and 80 starts.
  static int centred_column(std::string_view text) { return 1 + int(80 - text.size()) / 2; }
};

TEST_F(RunTagTest, SuccessfulRunPausesOnTheNextToLastRow) {
  install_launch_hooks();
  blink_during_child = false;
  // Blink is sampled while the child starts, since the viewer turns it off again when it takes the
  // screen back.
  machine.on_child_start = [] { blink_during_child = machine.blink_enabled; };
  EXPECT_TRUE(run_until_keys_run_out("[X:/bin/true]Run it"));
  EXPECT_TRUE(blink_during_child);
  EXPECT_EQ(row_text(1).substr(0, 20), "Executing /BIN/TRUE ");
  const std::string prompt(return_prompt_text);
  EXPECT_EQ(trimmed(24), prompt);
  // find counts from 0 and screen columns from 1, hence the 1 taken off.
  EXPECT_EQ(row_text(24).find(prompt), size_t(centred_column(prompt) - 1));
  EXPECT_EQ(cell_attr(centred_column(prompt), 24), 0x0E);
  EXPECT_TRUE(cursor_hidden());

  // The key given: the viewer's screen set-up and status rows come back.
  keys(" ");
  EXPECT_FALSE(run_until_keys_run_out("[X:/bin/true]Run it"));
  EXPECT_FALSE(machine.blink_enabled);
  EXPECT_EQ(cell_attr(1, 1), viewer.StatusAttr);
  EXPECT_EQ(cell_attr(1, 25), viewer.StatusAttr);
}

TEST_F(RunTagTest, SkipPauseReturnsStraightToTheViewer) {
  install_launch_hooks();
  // No key has been queued, so a false answer means that the run did not pause.
  EXPECT_FALSE(run_until_keys_run_out("[X-P:/bin/echo hello from the tag]"));
  EXPECT_EQ(cell_attr(1, 25), viewer.StatusAttr);
  EXPECT_FALSE(machine.blink_enabled);
}

TEST_F(RunTagTest, ExitCodeOfTheChildChangesNothing) {
  install_launch_hooks();
  EXPECT_TRUE(run_until_keys_run_out("[X:/bin/false]"));
  // /bin/false ends with a nonzero exit code, yet LaunchResult stays 0: it tells whether the
  // program could be run, not how it ended.
  EXPECT_EQ(launch.LaunchResult, 0);
  EXPECT_EQ(trimmed(24), std::string(return_prompt_text));
}

TEST_F(RunTagTest, FailureMessages) {
  install_launch_hooks();
  const std::string not_exec = root + "/noexec";
  std::ofstream(not_exec) << "data";
  // The file exists but has no execute permission, so the look-up succeeds and the run itself
  // fails. That gives the second kind of message.
  chmod(not_exec.c_str(), 0644);
  std::string upper_not_exec = UpperCase(not_exec);

  struct Case {
    std::string tag;
    std::string message;
  };
  const Case cases[] = {
      {"[X:nosuchprog arg]", "NOSUCHPROG not found.  Press any key."},
      {"[X: blank first]", " not found.  Press any key."},
      {"[X:" + not_exec + "]", "Cannot execute " + upper_not_exec + "   Press any key."},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(run_until_keys_run_out(c.tag)) << c.tag;
    // The message for an empty program name starts with a blank, which trimmed() has removed from
    // the row, so it is removed here too.
    EXPECT_EQ(trimmed(10), c.message.substr(c.message.find_first_not_of(' '))) << dump_screen(25);
    // The position is checked with the leading blank included. "NOSUCHPROG not found.  Press any
    // key." has 37 characters, so it starts at column 1 + 43 / 2 = 22, which is index 21 in the
    // row.
    EXPECT_EQ(row_text(10).find(c.message), size_t(centred_column(c.message) - 1)) << c.tag;
    EXPECT_EQ(cell_attr(centred_column(c.message) + 1, 10), 0x0E);
    for (int row : {1, 9, 11, 25}) EXPECT_EQ(trimmed(row), "") << c.tag << " row " << row;
    EXPECT_EQ(cell_attr(1, 1), 0x07);
  }
}

// A program whose path cannot reach the loader whole is refused, never run under a cut path
// that names another one. The PATH entry is relative, so that the found path's length is the
// same on every machine: "ddd.../hello", 82 characters, whose first 80 name "ddd.../hel".
TEST_F(RunTagTest, ALongProgramPathRunsWholeOrIsRefused) {
  install_launch_hooks();
  ASSERT_EQ(chdir(root.c_str()), 0);
  const std::string dir(76, 'd');
  for (const char* name : {"hel", "hello"}) {
    program_file(root + "/" + dir + "/" + name);
    std::ofstream(root + "/" + dir + "/" + name) << "#!/bin/sh\necho " << name << " > " << root << "/ran\n";
  }
  setenv("PATH", dir.c_str(), 1);
  const uint32_t children = dos_testing.children_run;

  // Swapped, the kernel cannot pass a path this long: the cannot-execute message.
  EXPECT_TRUE(run_until_keys_run_out("[X:HELLO]"));
  EXPECT_EQ(launch.LaunchResult, dos_error::path_not_found);
  EXPECT_EQ(trimmed(10), "Cannot execute HELLO   Press any key.");
  EXPECT_EQ(dos_testing.children_run, children);
  EXPECT_FALSE(std::filesystem::exists(root + "/ran"));
  EXPECT_FALSE(swap.EmsInUse || swap.DiskInUse);

  // With the viewer in memory the whole path reaches the host.
  EXPECT_FALSE(run_until_keys_run_out("[X -S -P:HELLO]"));
  EXPECT_EQ(launch.LaunchResult, 0);
  std::ifstream ran(root + "/ran");
  std::string who;
  ran >> who;
  EXPECT_EQ(who, "hello");
}

// DOS passes a child at most 126 characters of arguments: a tag with more is refused on the
// bottom row, over the page, before the screen is handed over; the longest runs whole.
TEST_F(RunTagTest, ArgumentsDosCannotPassAreRefusedOverThePage) {
  install_launch_hooks();
  ASSERT_EQ(chdir(root.c_str()), 0);
  make_dir(root + "/out");
  const std::string over = "out/" + std::string(123, 'b');  // 127 characters
  const std::string longest = "out/" + std::string(122, 'a');
  const uint32_t children = dos_testing.children_run;

  EXPECT_TRUE(run_until_keys_run_out("[X:/usr/bin/touch " + over + "]"));
  const std::string message = "  Cannot execute: the arguments are over 126 characters.  Press any key.  ";
  EXPECT_EQ(row_text(25).substr(0, message.size()), message);
  EXPECT_EQ(cell_attr(3, 25), viewer.PromptAttr);
  EXPECT_EQ(row_text(2).substr(0, 6), "Line 1");  // the page stays: nothing was handed over
  EXPECT_EQ(cell_attr(1, 1), viewer.StatusAttr);
  EXPECT_EQ(dos_testing.children_run, children);
  EXPECT_TRUE(std::filesystem::is_empty(root + "/out"));  // not even a file of a cut name

  EXPECT_FALSE(run_until_keys_run_out("[X-P:/usr/bin/touch " + longest + "]"));
  EXPECT_EQ(launch.LaunchResult, 0);
  EXPECT_TRUE(std::filesystem::exists(root + "/" + longest));
}

TEST_F(RunTagTest, MemoryMessageOnFourRows) {
  install_launch_hooks();
  // 0x4000 paragraphs of 16 bytes are 256 KB, more than is free while the viewer stays in memory.
  dos_testing.child_memory_need_paragraphs = 0x4000;
  EXPECT_TRUE(run_until_keys_run_out("[X-S:/bin/true]"));
  EXPECT_EQ(launch.LaunchResult, dos_error::insufficient_memory);
  for (int i = 0; i < 4; ++i) {
    const std::string line(memory_message[i]);
    EXPECT_EQ(trimmed(10 + i), line);
    EXPECT_EQ(row_text(10 + i).find(line), size_t(centred_column(line) - 1));
  }
  // Swapped, the same child runs.
  EXPECT_TRUE(run_until_keys_run_out("[X:/bin/true]"));
  EXPECT_EQ(launch.LaunchResult, 0);
}

TEST_F(RunTagTest, ViewerTakesBackItsFiftyRows) {
  start({"Line 1", "Line 2"}, AdapterKind::vga, 50);
  // Installed after start(), which calls reset_launch() and sets the launch unit back to its
  // beginning.
  install_launch_hooks();
  ASSERT_EQ(viewer.ScreenRows, 50);
  // The child leaves the BIOS in 25-row mode.
  machine.on_child_end = [] { poke_byte(bda_rows_minus_one, 24); };
  EXPECT_TRUE(run_until_keys_run_out("[X:/bin/true]"));
  EXPECT_EQ(trimmed(24), std::string(return_prompt_text));  // the row the child left
  // The first run stopped at its prompt, before the viewer took the screen back. This one skips
  // the pause and goes through to the end, where the 50 rows must return.
  EXPECT_FALSE(run_until_keys_run_out("[X-P:/bin/true]"));
  EXPECT_EQ(viewer.ScreenRows, 50);
  EXPECT_EQ(console.ConsoleMode, 3 + 256);
  EXPECT_EQ(cell_attr(1, 50), viewer.StatusAttr);
}

TEST_F(RunTagTest, ChildLeavingAGraphicsModeGetsTextModeBack) {
  install_launch_hooks();
  machine.on_child_end = [] {
    RegisterRecord r;
    // Function 0 of int 10h sets the video mode, here graphics mode 12h.
    r.ax = 0x0012;
    CallInterrupt(0x10, r);
  };
  // Queued beforehand so that the run gets past its pause and reaches the step that restores the
  // screen.
  keys(" ");
  EXPECT_FALSE(run_until_keys_run_out("[X:/bin/true]"));
  EXPECT_EQ(current_video_mode(), 3);
  EXPECT_EQ(viewer.ScreenRows, 25);
}

}  // namespace
