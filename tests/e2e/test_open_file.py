"""docview FILE: the docview program shows a Markdown file, a text file and a document source
with the same screens as the viewer that docpack packs from the same file; a colour scheme after
the file; standard input from a pipe with the keys from the terminal; nothing written to disk,
after Q or SIGTERM; the messages for a file too large, missing, a directory, and a docview
without its docpack; and a document's own viewer, which still answers a file name with the
valid colours."""

import os
import shutil
import signal
import subprocess
import tempfile
import unittest

from harness import KEYS, Session, docpack, docview

SOURCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
README = os.path.abspath(os.path.join(SOURCE_DIR, "README.md"))

TEXT = "".join("Line %d of a plain text file, with a few words after the number.\n" % i for i in range(1, 90))

SOURCE = """@title Garden Railways
@header The Riverside Model Railway Club
@info Garden Railways, second edition
@section Track
{1}Track{/}

Track wants a firm, level bed.

@section Points
{1}Points{/}

Points are laid on a board of their own.
"""

# Keys that walk through the screens: the first, the menu's choice, a page on, the information
# screen and back, the menu again.
WALK = [None, KEYS["enter"], KEYS["pgdn"], b"i", KEYS["esc"], b"m"]


def bare_viewer():
    return os.environ["DOCVIEW_BARE"]


class OpenFile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="dv-e2e-open-")
        cls.files = {}
        for name, text in (("notes.txt", TEXT), ("garden.dvs", SOURCE)):
            path = os.path.join(cls.tmp.name, name)
            with open(path, "w") as f:
                f.write(text)
            cls.files[name] = path
        cls.files["README.md"] = README

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def pack(self, source, out, *options, viewer=None, stdin=None):
        built = subprocess.run([docpack(), source, "-o", out, "--viewer", viewer or bare_viewer()] + list(options),
                               stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(built.returncode, 0, built.stderr.decode())
        return out

    def screens(self, argv, env=None, keys=WALK, tmpdir=None):
        """The settled screen after each of the keys (None: the first screen), the program ended
        with Q; the text and the colours of every cell."""
        shots = []
        with Session(rows=25) as s:
            program_env = {"TMPDIR": tmpdir} if tmpdir else {}
            program_env.update(env or {})
            s.run(argv, program_env=program_env, cwd=self.tmp.name)
            s.wait_for(lambda scr: scr.alternate_on and scr.text().strip(), what="the first screen")
            for key in keys:
                if key is not None:
                    s.send(key)
                screen = s.settle()
                shots.append((screen.text(), [[c.pc_attr() for c in row] for row in screen.cells]))
            s.send(b"q")
            self.assertEqual(s.wait_exit(), 0)
        return shots

    def assert_same_screens(self, mine, packed):
        self.assertEqual(len(mine), len(packed))
        for i, ((text, attrs), (packed_text, packed_attrs)) in enumerate(zip(mine, packed)):
            self.assertEqual(text, packed_text, "screen %d" % i)
            self.assertEqual(attrs, packed_attrs, "the colours of screen %d" % i)

    def test_each_form_shows_as_its_packed_viewer_does(self):
        for name in ("README.md", "notes.txt", "garden.dvs"):
            with self.subTest(name):
                # The same name in both, so that a text file's title (its name) is the same.
                path = self.files[name]
                packed = self.pack(path, os.path.join(self.tmp.name, "packed-" + name.replace(".", "-")))
                self.assert_same_screens(self.screens([docview(), path]), self.screens([packed]))
        shot = self.screens([docview(), self.files["README.md"]], keys=[None])[0][0]
        self.assertIn("Making a document", shot, "the README opens on its section menu")

    def test_options_and_a_colour_scheme_after_the_file(self):
        path = self.files["notes.txt"]
        packed = self.pack(path, os.path.join(self.tmp.name, "wrapped"), "--wrap", "--sections", "^Line [0-9]*0 ")
        self.assert_same_screens(self.screens([docview(), "--wrap", "--sections", "^Line [0-9]*0 ", path, "4"]),
                                 self.screens([packed, "4"]))

    def test_standard_input_from_a_pipe_with_keys_from_the_terminal(self):
        path = self.files["notes.txt"]
        with open(path, "rb") as f:
            packed = self.pack("-", os.path.join(self.tmp.name, "from-stdin"), "--from", "text", stdin=f)
        expected = self.screens([packed])
        for command in ("cat notes.txt | exec \"$0\" -", "cat notes.txt | exec \"$0\""):
            with self.subTest(command):
                self.assert_same_screens(self.screens(["sh", "-c", command, docview()]), expected)

    def test_nothing_is_written_and_nothing_is_left_after_q_or_sigterm(self):
        tmpdir = tempfile.mkdtemp(prefix="tmpdir-", dir=self.tmp.name)
        self.screens([docview(), self.files["README.md"]], keys=[None, KEYS["enter"]], tmpdir=tmpdir)
        self.assertEqual(os.listdir(tmpdir), [])
        with Session(rows=25) as s:
            s.run([docview(), self.files["README.md"]], program_env={"TMPDIR": tmpdir})
            s.wait_for(lambda scr: "Select with arrow keys" in scr.text(), what="the menu")
            self.assertEqual(os.listdir(tmpdir), [], "nothing written while it runs")
            os.kill(s.program_pid(), signal.SIGTERM)
            s.wait_exit()
            screen = s.wait_for(lambda scr: not scr.alternate_on, what="the terminal put back")
            self.assertNotIn("Select with arrow keys", screen.text())
        self.assertEqual(os.listdir(tmpdir), [])

    def run_plain(self, argv, cwd=None):
        r = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=60, cwd=cwd)
        return r.returncode, r.stdout.decode(), r.stderr.decode()

    def test_files_it_cannot_show_are_said_before_the_terminal_is_taken(self):
        big = os.path.join(self.tmp.name, "big.txt")
        with open(big, "w") as f:
            f.write("".join("%05d %s\n" % (i, "x" * 70) for i in range(1000)))
        missing = os.path.join(self.tmp.name, "missing.md")
        cases = [
            ([big], "big.txt:"),
            ([missing], "docview: %s: No such file or directory" % missing),
            ([self.tmp.name], "docview: %s is a directory, not a file to show" % self.tmp.name),
            (["--from", "html", big], "docview: --from takes markdown, text, man or source"),
            (["--bogus", big], "docview: unknown option --bogus"),
            # After --, a name that starts with a dash is a file.
            (["--", "-missing"], "docview: -missing: No such file or directory"),
        ]
        for args, said in cases:
            with self.subTest(args):
                code, out, err = self.run_plain([docview()] + args)
                self.assertEqual(code, 1)
                self.assertEqual(out, "", "nothing of the screen is shown")
                self.assertIn(said, err)
                self.assertNotIn("docpack:", err)
        code, out, err = self.run_plain([docview(), big])
        # The limit and how far past it the document went.
        self.assertRegex(err, r"docview: .*big\.txt:\d+: the document text needs [\d,]+ bytes, [\d,]+ more than "
                              r"the 64,512 that DocText holds")

    def test_without_its_docpack_it_says_so(self):
        alone = tempfile.mkdtemp(prefix="alone-", dir=self.tmp.name)
        shutil.copy(docview(), os.path.join(alone, "docview"))
        code, out, err = self.run_plain([os.path.join(alone, "docview"), self.files["README.md"]])
        self.assertEqual(code, 1)
        self.assertIn("it is read by docpack, which is not beside docview (%s/docpack" % alone, err)

    def test_a_documents_own_viewer_lists_the_colours_for_a_file_name(self):
        # Packed from the docview program itself as well as from the bare viewer: the copy does
        # not open files either way.
        for viewer in (bare_viewer(), docview()):
            with self.subTest(viewer):
                packed = self.pack(self.files["garden.dvs"], os.path.join(self.tmp.name, "own"), viewer=viewer)
                with Session(rows=25) as s:
                    s.run([packed, self.files["README.md"]])
                    self.assertEqual(s.wait_exit(), 0)
                    self.assertIn("Valid colours 0..18", s.capture().lines())


if __name__ == "__main__":
    unittest.main()
