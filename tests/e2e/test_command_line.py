"""The command lines that answer without a terminal: docview --help and --version, docpack
--version, a setting out of range, and a bare viewer (one that carries no document), which says
so; the last two end with exit code 1 before the terminal is taken, in a pipe and in a terminal."""

import os
import shutil
import subprocess
import tempfile
import unittest

from harness import Session, docpack, docview

VERSION = os.environ.get("DOCVIEW_VERSION", "")
BARE_MESSAGE = "this viewer carries no document; make one with docpack"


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
        for part in ("usage: docview [N]", "PgUp, PgDn", "F1, H", "DOCVIEW_ADAPTER", "DOCVIEW_EMS_PAGES",
                     "0 to 2048", "DOCVIEW_PRINTER", "DOCVIEW_DRIVE_C", "HELP.DOC", "along PATH",
                     "docpack mydoc.dvs -o mydoc"):
            self.assertIn(part, r.stdout)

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
        for args in ([], ["5"], ["--colour"], ["--help", "extra"], ["-h"]):
            with self.subTest(args=args):
                r = run([docview()] + args)
                self.assertEqual(r.returncode, 1)
                self.assertIn("must be a terminal", r.stderr)
                self.assertEqual(r.stdout, "")

    def test_settings_are_checked_first(self):
        cases = (({"DOCVIEW_EMS_PAGES": "abc"}, 'DOCVIEW_EMS_PAGES "abc" is not a number of pages from 0 to 2048'),
                 ({"DOCVIEW_EMS_PAGES": "2049"}, 'DOCVIEW_EMS_PAGES "2049"'),
                 ({"DOCVIEW_ADAPTER": "hercules"}, 'DOCVIEW_ADAPTER "hercules" is not one of'))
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
