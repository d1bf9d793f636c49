"""Running a program from a tag line, for real: the viewer under tmux finds a program along
PATH, hands it the arguments without a shell, leaves its output in view under the closing
prompt, and brings its page back afterwards; a tag with -P comes straight back. A program path
or arguments that cannot reach the child whole are refused, never run cut short."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import KEYS, Document, Session, build_document  # noqa: E402

PROMPT = "Press any key to return to text viewer"


class LaunchFromTag(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="dv-launch-")
        self.bin = os.path.join(self.work, "bin")
        self.drive_c = os.path.join(self.work, "drive-c")
        os.mkdir(self.bin, 0o700)
        os.mkdir(self.drive_c, 0o700)
        self.mark = os.path.join(self.work, "mark")
        # A program that only the private directory on PATH holds, under a lower-case name;
        # the tag names it in upper case, as documents do.
        greet = os.path.join(self.bin, "greet")
        with open(greet, "w") as f:
            f.write('#!/bin/sh\nprintf "greeting:"\nfor a in "$@"; do printf " [%s]" "$a"; done\n'
                    'echo\necho "$@" > "$MARK"\n')
        os.chmod(greet, 0o755)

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
        wide = os.path.join(self.bin, "wide")
        with open(wide, "w") as f:
            f.write("#!/bin/sh\nprintf 'w%.0s' $(seq 110)\necho\n")
        os.chmod(wide, 0o755)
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
        with open(path, "w") as f:
            f.write('#!/bin/sh\necho %s >> "$MARK"\n' % name)
        os.chmod(path, 0o755)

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


if __name__ == "__main__":
    unittest.main()
