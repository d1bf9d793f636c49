"""Running a program from a tag line, for real: the viewer under tmux finds a program along
PATH, hands it the arguments without a shell, leaves its output in view under the closing
prompt, and brings its page back afterwards; a tag with -P comes straight back. A program path
or arguments that cannot reach the child whole are refused, never run cut short. A viewer killed
while its child runs, or whose swap file the child spoils, ends cleanly."""

import os
import shlex
import signal
import tempfile
import time
import unittest

from harness import KEYS, Document, Session, build_document

PROMPT = "Press any key to return to text viewer"


def write_program(path, text):
    """An executable script at path."""
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)


class LaunchCase(unittest.TestCase):
    """A private PATH directory with a program in it, a drive C of the test's own, a mark file."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="dv-launch-")
        self.bin = os.path.join(self.work, "bin")
        self.drive_c = os.path.join(self.work, "drive-c")
        os.mkdir(self.bin, 0o700)
        os.mkdir(self.drive_c, 0o700)
        self.mark = os.path.join(self.work, "mark")
        # A program that only the private directory on PATH holds, under a lower-case name;
        # the tag names it in upper case, as documents do.
        write_program(os.path.join(self.bin, "greet"),
                      '#!/bin/sh\nprintf "greeting:"\nfor a in "$@"; do printf " [%s]" "$a"; done\n'
                      'echo\necho "$@" > "$MARK"\n')

    def tearDown(self):
        import shutil
        shutil.rmtree(self.work, ignore_errors=True)

    def env(self):
        return {"PATH": self.bin + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
                "MARK": self.mark, "DOCVIEW_DRIVE_C": self.drive_c}

    def viewer_with(self, lines):
        return build_document(Document(lines=lines), self.work)

    def swap_files_left(self):
        return [n for n in os.listdir(self.drive_c) if n.lower().startswith("qvswap")]


class LaunchFromTag(LaunchCase):

    def test_tag_runs_a_program_along_the_path_and_the_page_comes_back(self):
        viewer = self.viewer_with(["Line one of the page",
                                   '[X:greet one "two words" $HOME;x]Say hello',
                                   "Line three"])
        with Session(rows=25) as s:
            s.run([viewer], program_env=self.env(), cwd=self.work)
            page = s.wait_for_text("Line one of the page")
            self.assertEqual(page.row(3).rstrip(), "Say hello")  # the tag itself is hidden
            s.send(b"x")
            screen = s.wait_for_text(PROMPT)
            # The child's output stays in view, its arguments as written: no shell expanded
            # or split them.
            self.assertIn("greeting: [one] [two words] [$HOME;x]", screen.text(), screen.dump())
            x, y = screen.find(PROMPT)
            self.assertEqual(x, 1 + (80 - len(PROMPT)) // 2)
            self.assertEqual(y, 24)
            s.send(b" ")
            back = s.wait_for(lambda scr: PROMPT not in scr and "Say hello" in scr.row(3),
                              what="the page after the run")
            self.assertEqual(back.row(2).rstrip(), "Line one of the page")
            self.assertEqual(back.row(4).rstrip(), "Line three")
            self.assertIn("Test document", back.row(1))
            with open(self.mark) as f:
                self.assertEqual(f.read().strip(), "one two words $HOME;x")
            self.assertEqual(self.swap_files_left(), [])
            s.send(b"q")
            self.assertEqual(s.wait_exit(), 0)

    def test_on_a_wide_terminal_the_childs_long_lines_stay_whole_under_the_prompt(self):
        write_program(os.path.join(self.bin, "wide"), "#!/bin/sh\nprintf 'w%.0s' $(seq 110)\necho\n")
        viewer = self.viewer_with(["Top line", "[X:wide]Run wide"])
        with Session(columns=120, rows=25) as s:
            s.run([viewer], program_env=self.env(), cwd=self.work)
            page = s.wait_for_text("Run wide")
            # Past the PC's 80 columns the viewer's screen is the PC's black.
            self.assertEqual(page.cell(100, 5).bg, 0, page.cell(100, 5))
            s.send(b"x")
            screen = s.wait_for_text(PROMPT)
            self.assertIn("w" * 110, screen.text(), screen.dump())
            s.send(b" ")
            s.wait_for(lambda scr: PROMPT not in scr and "Run wide" in scr, what="the page after the run")
            s.send(b"q")
            self.assertEqual(s.wait_exit(), 0)

    def test_skip_pause_comes_straight_back(self):
        viewer = self.viewer_with(["Top line", "[X -P:GREET quietly]Run quietly"])
        with Session(rows=25) as s:
            s.run([viewer], program_env=self.env(), cwd=self.work)
            s.wait_for_text("Run quietly")
            s.send(b"x")
            s.wait_for(lambda scr: os.path.exists(self.mark), what="the child's mark")
            screen = s.settle()
            self.assertNotIn(PROMPT, screen)
            self.assertEqual(screen.row(2).rstrip(), "Top line")
            self.assertEqual(screen.row(3).rstrip(), "Run quietly")
            with open(self.mark) as f:
                self.assertEqual(f.read().strip(), "quietly")
            s.send(b"q")
            self.assertEqual(s.wait_exit(), 0)

    def test_program_that_is_not_found_is_reported(self):
        viewer = self.viewer_with(["[X:nosuchprogram at all]Missing"])
        with Session(rows=25) as s:
            s.run([viewer], program_env=self.env(), cwd=self.work)
            s.wait_for_text("Missing")
            s.send(b"x")
            screen = s.wait_for_text("NOSUCHPROGRAM not found.  Press any key.")
            self.assertEqual(screen.find("NOSUCHPROGRAM")[1], 10)
            s.send(b" ")
            s.wait_for(lambda scr: "Missing" in scr.row(2), what="the page after the message")
            s.send(b"q")
            self.assertEqual(s.wait_exit(), 0)

    def write_marking_program(self, path, name):
        write_program(path, '#!/bin/sh\necho %s >> "$MARK"\n' % name)

    def test_a_program_path_too_long_to_swap_is_refused_and_runs_whole_in_memory(self):
        # A directory on PATH where ".../hel" is 63 characters (where the temporary directory
        # leaves room): the longest path a swapped run passes, and the first 63 characters of
        # ".../hello", which must never run in its place.
        room = max(1, 63 - len(self.work) - len("//hel"))
        deep = os.path.join(self.work, "d" * room)
        os.mkdir(deep, 0o700)
        self.write_marking_program(os.path.join(deep, "hel"), "hel")
        self.write_marking_program(os.path.join(deep, "hello"), "hello")
        self.assertGreater(len(os.path.join(deep, "hello")), 63)
        viewer = self.viewer_with(["[X:HELLO]Swapped out", "[X -S:HELLO]In memory"])
        env = self.env()
        env["PATH"] = deep + ":" + env["PATH"]
        with Session(rows=25) as s:
            s.run([viewer], program_env=env, cwd=self.work)
            s.wait_for_text("In memory")
            s.send(b"x")
            s.wait_for_text("Select program to execute")
            s.send(KEYS["enter"])
            screen = s.wait_for_text("Cannot execute HELLO   Press any key.")
            self.assertEqual(screen.find("Cannot execute")[1], 10)
            self.assertFalse(os.path.exists(self.mark))
            self.assertEqual(self.swap_files_left(), [])
            s.send(b" ")
            s.wait_for(lambda scr: "Swapped out" in scr.row(2), what="the page after the message")
            s.send(b"x")
            s.wait_for_text("Select program to execute")
            s.send(KEYS["down"] + KEYS["enter"])
            s.wait_for_text(PROMPT)
            with open(self.mark) as f:
                self.assertEqual(f.read(), "hello\n")
            s.send(b" ")
            s.wait_for(lambda scr: PROMPT not in scr and "In memory" in scr.row(3),
                       what="the page after the run")
            s.send(b"q")
            self.assertEqual(s.wait_exit(), 0)

    def test_arguments_longer_than_dos_passes_are_refused_on_the_bottom_row(self):
        viewer = self.viewer_with(["Top line", "[X:greet %s]Too much" % ("a" * 127)])
        with Session(rows=25) as s:
            s.run([viewer], program_env=self.env(), cwd=self.work)
            s.wait_for_text("Too much")
            s.send(b"x")
            screen = s.wait_for_text("Cannot execute: the arguments are over 126 characters.  Press any key.")
            self.assertIn("Cannot execute", screen.row(25))
            self.assertEqual(screen.row(2).rstrip(), "Top line")  # the page stays in view
            s.send(b" ")
            back = s.wait_for(lambda scr: "Cannot execute" not in scr, what="the status row again")
            self.assertEqual(back.row(3).rstrip(), "Too much")
            self.assertFalse(os.path.exists(self.mark))
            s.send(b"q")
            self.assertEqual(s.wait_exit(), 0)


def process_state(pid):
    """The process's state letter (R, S, T stopped, Z ended but not reaped, ...); X when it is
    gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
    except FileNotFoundError:
        return "X"
    return stat[stat.rindex(")") + 2]


def process_gone(pid):
    return process_state(pid) in "ZX"


def wait_gone(pid, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not process_gone(pid):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.03)
    return True


# A child that runs until it is ended, with a program of its own in its group, noting the
# signal that ended it; and one that ignores the polite signals, so that only SIGKILL ends it.
HOLD = """#!/bin/sh
trap 'echo HUP > "$MARK.signal"; exit 1' HUP
trap 'echo TERM > "$MARK.signal"; exit 1' TERM
sleep 600 &
echo $! > "$MARK.sleep"
echo $$ > "$MARK"
wait
"""
STUBBORN = """#!/bin/sh
trap '' TERM HUP
sleep 600 &
echo $! > "$MARK.sleep"
echo $$ > "$MARK"
wait
"""
# A child that spoils the viewer's memory image: it empties the swap file in drive C.
SPOIL = """#!/bin/sh
for f in "$DOCVIEW_DRIVE_C"/qvswap*; do : > "$f"; done
echo spoiled
"""


class EndedWhileAChildRuns(LaunchCase):
    """The viewer is swapped out to the swap file and its child runs when the viewer is killed,
    or the child spoils the swap file: the swap file goes, the child with the viewer, and the
    terminal is left as it was found."""

    def setUp(self):
        super().setUp()
        for name, text in (("hold", HOLD), ("stubborn", STUBBORN), ("spoil", SPOIL)):
            write_program(os.path.join(self.bin, name), text)

    def env(self):
        env = super().env()
        env["DOCVIEW_EMS_PAGES"] = "0"  # no expanded memory: the image goes to the swap file
        return env

    def read_pid(self, path):
        with open(path) as f:
            return int(f.read().strip())

    def assert_terminal_restored(self, s):
        screen = s.wait_for_text("PROMPT$")
        modes = s.terminal_modes()
        self.assertEqual(modes, {"alternate_on": False, "cursor_shown": True, "keypad": False,
                                 "cursor_keys": False}, screen.dump())
        before, after = s.stty_before_after()
        self.assertEqual(before, after, "terminal modes after the viewer differ from before")
        # The shell has the terminal again: what is typed reaches it, in cooked mode.
        s.send("echo back-$((6*7))\r")
        s.wait_for_text("back-42")
        return screen

    def test_killed_viewer_takes_its_child_and_swap_file_with_it(self):
        # (signal sent to the viewer, child program, what the child was sent first)
        cases = [(signal.SIGTERM, "hold", "TERM"), (signal.SIGHUP, "hold", "HUP"),
                 (signal.SIGUSR1, "hold", "TERM"), (signal.SIGTERM, "stubborn", None)]
        for sig, program, child_got in cases:
            with self.subTest(signal=sig.name, program=program):
                for leftover in [self.mark, self.mark + ".signal", self.mark + ".sleep"] + [
                        os.path.join(self.drive_c, n) for n in self.swap_files_left()]:
                    if os.path.exists(leftover):
                        os.remove(leftover)
                viewer = self.viewer_with(["Top line", "[X:%s]Run it" % program])
                with Session(rows=25) as s:
                    s.run([viewer], program_env=self.env(), cwd=self.work)
                    s.wait_for_text("Run it")
                    s.send(b"x")
                    s.wait_for(lambda scr: os.path.exists(self.mark) and os.path.getsize(self.mark) > 0,
                               what="the child to start")
                    self.assertEqual(len(self.swap_files_left()), 1, "the viewer was not swapped out")
                    child, grandchild = self.read_pid(self.mark), self.read_pid(self.mark + ".sleep")
                    os.kill(s.pid_of(viewer), sig)
                    self.assertEqual(s.wait_exit(), 128 + sig)  # it died of that signal
                    self.assertEqual(self.swap_files_left(), [])
                    self.assertTrue(wait_gone(child), "the child outlived the viewer")
                    self.assertTrue(wait_gone(grandchild), "the child's own program outlived the viewer")
                    if child_got:
                        with open(self.mark + ".signal") as f:
                            self.assertEqual(f.read().strip(), child_got)
                    self.assert_terminal_restored(s)

    def test_a_terminal_that_hangs_up_ends_child_and_viewer_cleanly(self):
        viewer = self.viewer_with(["Top line", "[X:hold]Run it"])
        s = Session(rows=25)
        try:
            s.run([viewer], program_env=self.env(), cwd=self.work)
            s.wait_for_text("Run it")
            s.send(b"x")
            s.wait_for(lambda scr: os.path.exists(self.mark) and os.path.getsize(self.mark) > 0,
                       what="the child to start")
            viewer_pid = s.pid_of(viewer)
            child, grandchild = self.read_pid(self.mark), self.read_pid(self.mark + ".sleep")
            s.tmux("kill-server", check=False)  # the terminal goes away
            s.started = False
            for pid, what in ((child, "the child"), (grandchild, "the child's own program"),
                              (viewer_pid, "the viewer")):
                self.assertTrue(wait_gone(pid), "%s outlived the terminal" % what)
            with open(self.mark + ".signal") as f:
                self.assertEqual(f.read().strip(), "HUP")
            self.assertEqual(self.swap_files_left(), [])
        finally:
            s.close()

    def test_ctrl_z_while_the_child_runs_stops_the_job_and_fg_goes_on(self):
        # A child that reads the terminal: it has the foreground while it runs.
        write_program(os.path.join(self.bin, "ask"),
                      '#!/bin/sh\necho $$ > "$MARK"\nprintf "name? "\nread name\necho "got-$name"\n')
        viewer = self.viewer_with(["Top line", "[X:ask]Ask"])
        with Session(rows=25) as s:
            s.run(["sh", "-c", "PS1='SHELL$ ' exec sh -i"], cwd=self.work)
            s.wait_for_text("SHELL$")
            env = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in self.env().items())
            s.send("%s %s\r" % (env, viewer))
            s.wait_for_text("Ask")
            s.send(b"x")
            s.wait_for_text("name?")
            s.send(KEYS["ctrl_z"])
            # The job-control shell sees the job stop, the viewer with its child.
            screen = s.wait_for(lambda scr: "SHELL$" in scr.row(scr.cursor_y) and "Stopped" in scr.text(),
                                what="the shell after the suspend")
            self.assertFalse(screen.alternate_on)
            with open(self.mark) as f:
                child = int(f.read().strip())
            self.assertEqual(process_state(child), "T")
            s.send("fg\r")
            # Continued by the viewer once the terminal is its again.
            deadline = time.monotonic() + 10
            while process_state(child) == "T" and time.monotonic() < deadline:
                time.sleep(0.03)
            s.send("Ada\r")
            s.wait_for_text("got-Ada")  # the child reads the terminal again
            s.wait_for_text(PROMPT)
            s.send(b" ")
            s.wait_for(lambda scr: scr.alternate_on and "Ask" in scr.row(3), what="the page after the run")
            s.send(b"q")
            s.wait_for(lambda scr: not scr.alternate_on and "SHELL$" in scr.row(scr.cursor_y),
                       what="the shell after the end")
            self.assertEqual(self.swap_files_left(), [])

    def test_a_spoiled_swap_file_ends_the_viewer_saying_why(self):
        viewer = self.viewer_with(["Top line", "[X:spoil]Spoil it"])
        with Session(rows=25) as s:
            s.run([viewer], program_env=self.env(), cwd=self.work)
            s.wait_for_text("Spoil it")
            s.send(b"x")
            self.assertEqual(s.wait_exit(), 254)
            screen = self.assert_terminal_restored(s)
            said = "".join(screen.row(y) for y in range(1, screen.height + 1))
            self.assertIn("spoiled", said)
            self.assertIn("docview: the viewer's memory image in its swap file was damaged", said)
            self.assertIn("the viewer cannot continue, and the swap file is removed.", said)
            self.assertEqual(self.swap_files_left(), [])


if __name__ == "__main__":
    unittest.main()
