"""The command lines that answer without a terminal: docview --help and --version, docpack
--version, a setting out of range, and a bare viewer (one that carries no document), which says
so; the last two end with exit code 1 before the terminal is taken, in a pipe and in a terminal."""

import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest

from harness import Session, docpack, docview

VERSION = os.environ.get("DOCVIEW_VERSION", "")
BARE_MESSAGE = "this viewer carries no document; make one with docpack"
SOURCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def readme_settings():
    """(variable, the words and numbers of its range) for each row of the README's Settings
    table, and the pager's keys that the README names below it."""
    with open(os.path.join(SOURCE_DIR, "README.md")) as f:
        section = f.read().split("\n## Settings\n", 1)[1].split("\n## ", 1)[0]
    rows = []
    for line in section.splitlines():
        cells = [c.strip() for c in re.split(r"(?<!\\)\|", line)[1:-1]]
        if len(cells) == 4 and cells[0].startswith("`"):
            words = [w.replace("\\|", "|") for w in re.findall(r"`([^`]+)`", cells[2])]
            rows.append((cells[0].strip("`"), words + re.findall(r"\d+", cells[2])))
    keys = re.findall(r"`(\S)`", section.split("besides the PC's keys", 1)[1])
    return rows, keys


def man_text(path):
    """The text of a man page's source as it reads: font macros joined as they show
    (alternating fonts without spaces), escapes resolved."""
    out = []
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            m = re.match(r"\.(B|I|BR|BI|IR|RB|RI|IB)\s+(.*)", line)
            if m:
                args = shlex.split(m.group(2).replace("\\", "\\\\"))
                line = (" " if len(m.group(1)) == 1 else "").join(args)
            out.append(line.replace("\\-", "-"))
    return "\n".join(out)


def bare_viewer():
    return os.environ["DOCVIEW_BARE"]


def run(argv, env=None):
    return subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30,
                          env=dict(os.environ, **(env or {})))


class WithoutATerminal(unittest.TestCase):
    def test_versions(self):
        self.assertTrue(VERSION)
        for program, name in ((docview(), "docview"), (bare_viewer(), "docview"), (docpack(), "docpack")):
            with self.subTest(program=program):
                r = run([program, "--version"])
                self.assertEqual((r.returncode, r.stdout, r.stderr), (0, "%s %s\n" % (name, VERSION), ""))

    def test_help(self):
        r = run([docview(), "--help"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, "")
        for part in ("usage: docview [OPTIONS] [--] [FILE | -] [N]", "--from markdown|text|man|source",
                     "--section-levels", "--wrap", "PgUp, PgDn", "F1, H", "DOCVIEW_ADAPTER", "DOCVIEW_EMS_PAGES",
                     "0 to 2048", "DOCVIEW_PRINTER", "DOCVIEW_DRIVE_C", "HELP.DOC", "along PATH",
                     "docpack mydoc.dvs -o mydoc"):
            self.assertIn(part, r.stdout)
        # A document's own viewer shows its document alone, and says so.
        with tempfile.TemporaryDirectory() as folder:
            own = os.path.join(folder, "mydoc")
            built = run([docpack(), os.path.join(SOURCE_DIR, "README.md"), "-o", own, "--viewer", docview()])
            self.assertEqual(built.returncode, 0, built.stderr)
            r = run([own, "--help"])
        self.assertIn("usage: docview [N]\n", r.stdout)
        self.assertNotIn("FILE", r.stdout.split("\nKeys:", 1)[0])

    def test_help_and_man_page_list_every_setting_and_key_of_the_readme(self):
        rows, keys = readme_settings()
        self.assertGreaterEqual(len(rows), 5)
        self.assertEqual(sorted(keys), sorted("/NJKB<>?"))
        help_text = run([docview(), "--help"]).stdout
        man = man_text(os.path.join(SOURCE_DIR, "packaging", "docview.1"))
        settings = help_text.split("\nSettings (environment variables):\n", 1)[1].split("\n\n", 1)[0]
        for name, range_words in rows:
            with self.subTest(setting=name):
                # The variable's own lines in --help: its name, then the lines indented below it.
                entry = re.search(r"^  %s .*(\n {5,}.*)*" % name, settings, re.M)
                self.assertIsNotNone(entry, "--help lists no " + name)
                entry_text = " ".join(entry.group(0).split())
                man_entry = man.split("\n.TP\n%s\n" % name, 1)
                self.assertEqual(len(man_entry), 2, "the man page lists no " + name)
                man_entry = " ".join(man_entry[1].split("\n.TP\n", 1)[0].split())
                for word in range_words:
                    self.assertIn(word, entry_text, "--help on %s" % name)
                    self.assertIn(word, man_entry, "the man page on %s" % name)
        # The pager's keys: in the lines of --help that list them, and in the man page's keys.
        pager = help_text.split("A pager's keys work too:\n", 1)[1].split("\n\n", 1)[0]
        man_keys = man.split("\n.SH KEYS\n", 1)[1].split("\n.SH ", 1)[0]
        for key in keys:
            with self.subTest(key=key):
                shown_alone = r"(?<!\S)%s(?=[,\s]|$)" % re.escape(key)
                self.assertRegex(pager, shown_alone, "--help")
                self.assertRegex(man_keys, shown_alone, "the man page")

    def test_help_says_when_the_data_directory_is_not_there(self):
        # A packed viewer sent elsewhere has no installation beside it.
        with tempfile.TemporaryDirectory() as folder:
            copy = os.path.join(folder, "mydoc")
            shutil.copy(docview(), copy)
            r = run([copy, "--help"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("  %s (not there: this viewer is not installed)\n" %
                      os.path.join(os.path.dirname(folder), "share", "docview"), r.stdout)

    def test_other_arguments_still_need_a_terminal(self):
        with tempfile.TemporaryDirectory() as folder:
            own = os.path.join(folder, "mydoc")
            built = run([docpack(), os.path.join(SOURCE_DIR, "README.md"), "-o", own, "--viewer", bare_viewer()])
            self.assertEqual(built.returncode, 0, built.stderr)
            for viewer, args in ((docview(), []), (docview(), ["5"]), (own, []), (own, ["--colour"]),
                                 (own, ["--help", "extra"]), (own, ["-h"]), (own, ["README.md"])):
                with self.subTest(viewer=viewer, args=args):
                    r = run([viewer] + args)
                    self.assertEqual(r.returncode, 1)
                    self.assertIn("must be a terminal", r.stderr)
                    self.assertEqual(r.stdout, "")

    def test_the_docview_program_refuses_options_it_does_not_know(self):
        # It reads options for the file it shows; any other is refused, and no file is read.
        for args, said in ((["--colour"], "unknown option --colour"), (["-h"], "unknown option -h"),
                           (["--help", "extra"], "--help stands alone"),
                           (["--from"], "--from needs a value")):
            with self.subTest(args=args):
                r = run([docview()] + args)
                self.assertEqual((r.returncode, r.stdout), (1, ""))
                self.assertIn("docview: " + said, r.stderr)

    def test_settings_are_checked_first(self):
        cases = (({"DOCVIEW_EMS_PAGES": "abc"}, 'DOCVIEW_EMS_PAGES "abc" is not a number of pages from 0 to 2048'),
                 ({"DOCVIEW_EMS_PAGES": "2049"}, 'DOCVIEW_EMS_PAGES "2049"'),
                 ({"DOCVIEW_ADAPTER": "hercules"}, 'DOCVIEW_ADAPTER "hercules" is not one of'),
                 ({"DOCVIEW_LINKS": "yes"}, 'DOCVIEW_LINKS "yes" is not one of on, off'),
                 ({"DOCVIEW_MOUSE": "ON"}, 'DOCVIEW_MOUSE "ON" is not one of on, off'))
        for env, message in cases:
            with self.subTest(env=env):
                r = run([docview()], env)
                self.assertEqual(r.returncode, 1)
                self.assertIn(message, r.stderr)
        # In range, the setting passes and the terminal check follows.
        r = run([docview()], {"DOCVIEW_EMS_PAGES": "2048"})
        self.assertIn("must be a terminal", r.stderr)

    def test_a_bare_viewer_says_so(self):
        for args in ([], ["5"]):
            r = run([bare_viewer()] + args)
            self.assertEqual(r.returncode, 1)
            self.assertIn(BARE_MESSAGE, r.stderr)
            self.assertEqual(r.stdout, "")


class InATerminal(unittest.TestCase):
    def test_a_bad_setting_leaves_the_terminal_alone(self):
        with Session(rows=25) as s:
            s.run([docview()], program_env={"DOCVIEW_EMS_PAGES": "-1"})
            self.assertEqual(s.wait_exit(), 1)
            screen = s.wait_for(lambda scr: 'DOCVIEW_EMS_PAGES "-1"' in scr.text(), what="the message")
            self.assertFalse(screen.alternate_on)

    def test_a_bare_viewer_leaves_the_terminal_alone(self):
        with Session(rows=25) as s:
            s.run([bare_viewer()])
            self.assertEqual(s.wait_exit(), 1)
            screen = s.wait_for(lambda scr: BARE_MESSAGE in scr.text(), what="the message")
            self.assertFalse(screen.alternate_on)
            before, after = s.stty_before_after()
            self.assertEqual(before, after)


if __name__ == "__main__":
    unittest.main()
