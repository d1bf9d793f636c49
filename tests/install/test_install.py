"""The installation, staged: `cmake --install` into a DESTDIR, then the installed programs run
from there. The installed docpack packs a document with the installed bare viewer and help file;
the installed docview finds the installed HELP.DOC from its own location; a packed viewer copied
out of the installation answers F1 with the help text that it carries; both man pages render
without warnings; the bash completion offers docpack's options."""

import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import KEYS, Session

BUILD_DIR = os.environ["BUILD_DIR"]
CMAKE = os.environ["CMAKE_COMMAND"]
VERSION = os.environ["DOCVIEW_VERSION"]
PREFIX = "/usr"
# The first line of the installed HELP.DOC, changed so that the test can tell which text it sees.
MARKER = "Installed: the help file of this installation"


def run(argv, **kwargs):
    return subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60, **kwargs)


class StagedInstall(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="dv-install-")
        cls.stage = os.path.join(cls.dir, "stage")
        r = run([CMAKE, "--install", BUILD_DIR, "--prefix", PREFIX], env=dict(os.environ, DESTDIR=cls.stage))
        if r.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + r.stdout + r.stderr)
        cls.root = cls.stage + PREFIX
        help_doc = cls.installed("share/docview/HELP.DOC")
        with open(help_doc) as f:
            cls.original_help = f.read()
        with open(help_doc, "w") as f:
            f.write(MARKER + "\n" + cls.original_help)
        # A byte added at the end of the installed bare viewer shows in every copy made from it.
        with open(cls.installed("libexec/docview/docview-bare"), "ab") as f:
            f.write(b"\0")
        # An empty working directory and a PATH without any HELP.DOC.
        cls.work = os.path.join(cls.dir, "work")
        os.mkdir(cls.work)
        cls.path = "/usr/bin:/bin"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    @classmethod
    def installed(cls, relative):
        return os.path.join(cls.root, relative)

    def test_the_layout(self):
        for relative in ("bin/docview", "bin/docpack", "libexec/docview/docview-bare",
                         "libexec/docview/docpack-transliterate.so", "share/docview/HELP.DOC",
                         "share/doc/docview/document-format.md", "share/doc/docview/manual.dvs",
                         "share/man/man1/docview.1.gz", "share/man/man1/docpack.1.gz",
                         "share/bash-completion/completions/docpack"):
            with self.subTest(relative=relative):
                self.assertTrue(os.path.isfile(self.installed(relative)))
        for program in ("bin/docview", "bin/docpack", "libexec/docview/docview-bare"):
            self.assertTrue(os.access(self.installed(program), os.X_OK), program)
        r = run([self.installed("bin/docview"), "--version"])
        self.assertEqual((r.returncode, r.stdout), (0, "docview %s\n" % VERSION))
        r = run([self.installed("bin/docpack"), "--version"])
        self.assertEqual((r.returncode, r.stdout), (0, "docpack %s\n" % VERSION))
        r = run([self.installed("libexec/docview/docview-bare")])
        self.assertEqual(r.returncode, 1)
        self.assertIn("carries no document", r.stderr)
        # --help names the data directory of this installation, wherever it lies.
        r = run([self.installed("bin/docview"), "--help"])
        self.assertIn(self.installed("share/docview") + "\n", r.stdout)

    def test_the_installed_docview_reads_a_file_through_the_docpack_beside_it(self):
        # Read through the installed docpack, the file would be shown: only the missing terminal
        # stops it. A file that makes no document is told from docpack's answer.
        source = os.path.join(self.work, "notes.txt")
        with open(source, "w") as f:
            f.write("A line of notes.\n")
        r = run([self.installed("bin/docview"), source])
        self.assertEqual(r.returncode, 1)
        self.assertIn("must be a terminal", r.stderr)
        empty = os.path.join(self.work, "empty.txt")
        open(empty, "w").close()
        r = run([self.installed("bin/docview"), empty])
        self.assertEqual(r.returncode, 1)
        self.assertIn("docview: %s: the document has no lines" % empty, r.stderr)

    def pack(self, name):
        source = os.path.join(self.work, name + ".dvs")
        with open(source, "w") as f:
            f.write("@title Installed test\n" + "".join("Line %d\n" % i for i in range(1, 41)))
        out = os.path.join(self.work, name)
        r = run([self.installed("bin/docpack"), source, "-o", out], cwd=self.work)
        self.assertEqual(r.returncode, 0, r.stderr)
        return source, out

    def test_docpack_uses_the_installed_viewer_and_help(self):
        source, out = self.pack("uses")
        bare = self.installed("libexec/docview/docview-bare")
        self.assertEqual(os.path.getsize(out), os.path.getsize(bare))
        self.assertEqual(os.path.getsize(out), os.path.getsize(os.path.join(BUILD_DIR, "docview-bare")) + 1)
        r = run([self.installed("bin/docpack"), "--check", source])
        self.assertIn("help:         %s, " % self.installed("share/docview/HELP.DOC"), r.stdout)
        back = os.path.join(self.work, "help.back")
        r = run([self.installed("bin/docpack"), "--extract", out, "--help-file", back])
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(back) as f:
            self.assertEqual(f.read(), MARKER + "\n" + self.original_help)

    def test_the_installed_docpack_loads_the_installed_transliteration_module(self):
        # From the installation's own directory, whatever the current one holds: a file there by
        # the module's name is never loaded.
        source = os.path.join(self.work, "names.md")
        with open(source, "w", encoding="utf-8") as f:
            f.write("# Names\n\nBy \u041d\u0438\u043a\u0438\u0442\u0430 \U0001F680.\n")
        decoy = os.path.join(self.work, "docpack-transliterate.so")
        with open(decoy, "w") as f:
            f.write("not a module\n")
        try:
            out = os.path.join(self.work, "names")
            r = run([self.installed("bin/docpack"), source, "-o", out], cwd=self.work)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertNotIn("cannot be loaded", r.stderr)
            self.assertIn("1 warning, 1 character shown by stand-ins", r.stderr)
            r = run([self.installed("bin/docpack"), "--extract", out])
            self.assertIn("By Nikita [rocket].", r.stdout)
        finally:
            os.remove(decoy)

    def test_docpack_makes_pages_with_the_installed_page(self):
        page = self.installed("libexec/docview/docview.html")
        if not os.path.exists(page):
            self.skipTest("the build made no viewer page (Emscripten missing)")
        source = os.path.join(self.work, "page.dvs")
        with open(source, "w") as f:
            f.write("@title Installed page\nOne line\n")
        out = os.path.join(self.work, "page.html")
        r = run([self.installed("bin/docpack"), source, "--html", "-o", out], cwd=self.work)
        self.assertEqual(r.returncode, 0, r.stderr)
        r = run([self.installed("bin/docpack"), "--extract", out, "--help-file", os.path.join(self.work, "page.help")])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("One line", r.stdout)
        with open(os.path.join(self.work, "page.help")) as f:
            self.assertEqual(f.read(), MARKER + "\n" + self.original_help)

    def show_help(self, program, cwd, leave_menu=False):
        """Starts the program in a terminal, presses F1; the help screen."""
        with Session(rows=25) as s:
            s.run([program], program_env={"PATH": self.path}, cwd=cwd)
            if leave_menu:
                s.wait_for_text("Moving around")
                s.send(KEYS["enter"])
            # The status row offers F1 only when there is a help text to show.
            s.wait_for(lambda scr: " F1, " in scr.row(1) or "<H>elp" in scr.row(1), what="the first page")
            s.send(KEYS["f1"])
            screen = s.wait_for(lambda scr: " Help " in scr.row(1), what="the help screen")
            s.send(b" ")
            s.send(b"q")
            self.assertEqual(s.wait_exit(), 0)
            return screen

    def test_a_packed_viewer_copied_anywhere_answers_f1(self):
        _, out = self.pack("copied")
        elsewhere = os.path.join(self.dir, "elsewhere")
        os.makedirs(elsewhere, exist_ok=True)
        copy = os.path.join(elsewhere, "copied")
        shutil.copy(out, copy)
        # The installation is gone: the copy shows the text that it carries.
        moved = self.stage + ".moved"
        os.rename(self.stage, moved)
        try:
            screen = self.show_help(copy, self.work)
        finally:
            os.rename(moved, self.stage)
        self.assertIn(MARKER, screen.row(3))

    def test_the_installed_docview_finds_the_installed_help(self):
        # The installed docview carries the build's help text, which lacks the marker: the marker
        # on screen is the installed file, found from the executable's location.
        screen = self.show_help(self.installed("bin/docview"), self.work, leave_menu=True)
        self.assertIn(MARKER, screen.row(3))
        # A HELP.DOC in the current directory still wins.
        with open(os.path.join(self.work, "HELP.DOC"), "w") as f:
            f.write("Here: the current directory\n")
        try:
            screen = self.show_help(self.installed("bin/docview"), self.work, leave_menu=True)
        finally:
            os.remove(os.path.join(self.work, "HELP.DOC"))
        self.assertIn("Here: the current directory", screen.row(3))

    def test_the_man_pages_render_without_warnings(self):
        for page in ("docview.1.gz", "docpack.1.gz"):
            with self.subTest(page=page):
                path = self.installed("share/man/man1/" + page)
                # man's sandbox refuses the calls of a preloaded library (libfaketime when the suite
                # runs on a faked date); the rendering is what is checked here.
                r = run(["man", "--warnings", "-l", path],
                        env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="", MAN_DISABLE_SECCOMP="1"))
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr, "")
                for part in ("NAME", "SYNOPSIS", "OPTIONS", "EXIT STATUS", "EXAMPLES", "--version"):
                    self.assertIn(part, r.stdout)
                self.assertIsNone(re.search(r"@[A-Z_]+@", r.stdout))  # every placeholder filled in
                with gzip.open(path) as f:
                    source = f.read()
                r = subprocess.run(["groff", "-ww", "-man", "-z"], input=source, capture_output=True, timeout=60)
                self.assertEqual((r.returncode, r.stderr), (0, b""))

    def test_the_completion_offers_the_options(self):
        script = self.installed("share/bash-completion/completions/docpack")
        probe = ('source %s; COMP_WORDS=(docpack "$1"); COMP_CWORD=1; _docpack; echo "${COMPREPLY[*]}"' % script)
        for word, expected in (("--he", {"--help", "--help-file"}), ("--no", {"--no-help-file"}),
                               ("--ver", {"--version", "--verbose"}), ("--info", {"--info", "--info-from"})):
            with self.subTest(word=word):
                r = run(["bash", "-c", probe, "probe", word])
                self.assertEqual(set(r.stdout.split()), expected)

    def test_the_completion_offers_every_source_form_first(self):
        script = self.installed("share/bash-completion/completions/docpack")
        with tempfile.TemporaryDirectory() as folder:
            for name in ("notes.dvs", "README.md", "guide.markdown", "LICENSE.txt", "viewer.bin"):
                open(os.path.join(folder, name), "w").close()
            os.mkdir(os.path.join(folder, "docs"))
            # bash-completion turns extglob on before it runs a completion.
            probe = ('shopt -s extglob; source %s; COMP_WORDS=(docpack ""); COMP_CWORD=1; _docpack; '
                     'printf "%%s\\n" "${COMPREPLY[@]}"' % script)
            r = subprocess.run(["bash", "-c", probe], cwd=folder, capture_output=True, text=True, timeout=60)
            self.assertEqual(set(r.stdout.split()), {"notes.dvs", "README.md", "guide.markdown", "LICENSE.txt", "docs"})


if __name__ == "__main__":
    unittest.main()
