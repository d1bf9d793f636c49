"""docview end to end: the section menu at start, choosing a section from it and coming back to
it, the information screen (and the page it covered coming back whole), and the help screen
with HELP.DOC found in the current directory."""

import os
import tempfile
import unittest

from harness import KEYS, Document, Session, build_document


class MenuInfoHelp(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="dv-e2e-menu-")
        lines = []
        starts = []
        for k, name in enumerate(["Getting started", "Paging", "Searching"], 1):
            starts.append(len(lines) + 1)
            lines.append("%s: first line of section %d" % (name, k))
            lines += ["section %d line %d" % (k, i) for i in range(2, 31)]
        cls.doc = Document(lines, section_starts=starts,
                           menu=["Getting started", "Paging", "Searching"],
                           title="Menu test", headers=["The Test Manual", "second header"],
                           info=["Information line one", "by the docview team"], menu_style=2)
        cls.viewer = build_document(cls.doc, cls.tmp.name, "viewer")
        cls.workdir = os.path.join(cls.tmp.name, "work")
        os.mkdir(cls.workdir)
        with open(os.path.join(cls.workdir, "HELP.DOC"), "w") as f:
            f.write("Keys: PgUp and PgDn page\r\nQuit: Q leaves\r\nplain line without a label\r\n")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def start(self, session, path="/usr/bin:/bin", cwd=None):
        session.run([self.viewer], program_env={"PATH": path}, cwd=cwd or self.workdir)
        return session.wait_for(lambda s: "Select with arrow keys" in s.row(s.height), what="the menu")

    @staticmethod
    def first_page(session):
        """From the menu, the first section's page."""
        session.send(KEYS["enter"])
        return session.wait_for(lambda scr: scr.row(2).startswith("Getting started: first"),
                                what="the first page")

    @staticmethod
    def help_screen(session):
        session.send(KEYS["f1"])
        return session.wait_for(lambda scr: " Help " in scr.row(1), what="the help screen")

    def page_back_then_quit(self, session):
        """Any key leaves the help screen for the page; Q ends the viewer."""
        session.send(b" ")
        session.wait_for(lambda scr: scr.row(2).startswith("Getting started: first"), what="the page back")
        session.send(b"q")
        self.assertEqual(session.wait_exit(), 0)

    def test_menu_at_start_then_a_section_then_back(self):
        with Session(rows=25) as s:
            screen = self.start(s)
            self.assertIn("The Test Manual", screen.row(2))
            self.assertIn("second header", screen.row(3))
            # One column of three entries of 15 characters: column 41 - 7 = 34, rows 13..15.
            self.assertEqual(screen.row(13, 34, 48), "Getting started")
            self.assertEqual(screen.row(14, 34, 39), "Paging")
            # Colour set 2: the screen light grey on black, the bar black on cyan.
            self.assertEqual(screen.attr(34, 13), 0x30)
            self.assertEqual(screen.attr(34, 14), 0x07)
            s.send(KEYS["down"])
            s.wait_for(lambda scr: scr.attr(34, 14) == 0x30, what="the bar on entry 2")
            s.send(KEYS["enter"])
            screen = s.wait_for(lambda scr: scr.row(2).startswith("Paging: first line"),
                                what="section 2 at the top")
            self.assertIn("\u00a7-Paging", screen.row(1))
            self.assertTrue(screen.row(25).startswith(" L:   53  59%"))
            # M opens the menu again with the bar where it was; C comes back to the same page.
            s.send(b"m")
            s.wait_for(lambda scr: "Select with arrow keys" in scr.row(25) and scr.attr(34, 14) == 0x30,
                       what="the menu with the bar on entry 2")
            s.send(KEYS["down"])
            s.send(b"c")
            screen = s.wait_for(lambda scr: scr.row(2).startswith("Paging: first line"),
                                what="the page as it was")
            s.send(b"q")
            self.assertEqual(s.wait_exit(), 0)

    def test_information_screen_restores_the_page(self):
        with Session(rows=25) as s:
            self.start(s)
            before = self.first_page(s)
            s.send(b"i")
            screen = s.wait_for(lambda scr: "Information line one" in scr.row(8), what="the information screen")
            self.assertEqual(screen.row(8).index("Information line one") + 1, 10 + (61 - 20) // 2)
            self.assertEqual(screen.row(6, 9, 9), "\u250c")
            self.assertEqual(screen.attr(30, 8), 0x1F)
            s.send(b"x")
            after = s.wait_for(lambda scr: "Information line one" not in scr.text(), what="the page back")
            self.assertEqual(after.lines(), before.lines())
            for y in (6, 10, 20):
                self.assertEqual(after.row_attrs(y), before.row_attrs(y))
            s.send(b"q")
            self.assertEqual(s.wait_exit(), 0)

    def test_help_screen_from_the_current_directory(self):
        with Session(rows=25) as s:
            self.start(s)
            screen = self.first_page(s)
            self.assertIn(" F1, <M>enu, <I>nfo ", screen.row(1))
            screen = self.help_screen(s)
            self.assertEqual(screen.row(3, 2, 25), "Keys: PgUp and PgDn page")
            self.assertEqual(screen.attr(2, 3), 0x1E)   # the label in yellow on blue
            self.assertEqual(screen.attr(8, 3), 0x1F)
            self.assertEqual(screen.row(5, 2, 27), "plain line without a label")
            self.assertIn(" Press any key ", screen.row(25))
            self.page_back_then_quit(s)

    def test_help_from_the_path_or_the_carried_text(self):
        # This viewer carries help text, so the status row offers F1 before anything is looked
        # for; F1 then finds HELP.DOC along the path, and shows the carried text where there is
        # none on disk.
        bare = os.path.join(self.tmp.name, "bare")
        path_dir = os.path.join(self.tmp.name, "path-bin")
        os.makedirs(bare, exist_ok=True)
        os.makedirs(path_dir, exist_ok=True)
        with open(os.path.join(path_dir, "help.doc"), "w") as f:
            f.write("Path: the help file along the path\r\n")
        for path, first_row in ((path_dir + ":/usr/bin:/bin", "Path: the help file along the path"),
                                ("/usr/bin:/bin", "Lines: Up and Down")):
            with self.subTest(path=path), Session(rows=25) as s:
                self.start(s, path=path, cwd=bare)
                self.assertIn(" F1, ", self.first_page(s).row(1))
                screen = self.help_screen(s)
                self.assertTrue(screen.row(3, 2).startswith(first_row), screen.row(3))
                self.page_back_then_quit(s)


if __name__ == "__main__":
    unittest.main()
