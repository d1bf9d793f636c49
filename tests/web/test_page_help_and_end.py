"""The help text that docpack writes into a page is what F1 shows, as docview shows the one
written into it, screen for screen; a page packed without one cannot find help, as docview
cannot; Q ends the program and the page says the document is closed (test_page_place opens it
again)."""

import os
import subprocess
import tempfile
import unittest

from page import Page, assert_same_screens, skip_unless_ready
from harness import Document, Session, build_areas, docpack, docview


class PageHelpAndEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        page_viewer = skip_unless_ready()
        cls.tmp = tempfile.TemporaryDirectory(prefix="dv-page-help-")
        text, info = build_areas(Document(["Line %d" % i for i in range(1, 60)], title="Help document"))
        cls.text, cls.info = os.path.join(cls.tmp.name, "text.bin"), os.path.join(cls.tmp.name, "info.bin")
        with open(cls.text, "wb") as f:
            f.write(text)
        with open(cls.info, "wb") as f:
            f.write(info)
        # A viewer and a page of each kind: with the build's HELP.DOC carried, and with none.
        cls.built = {}
        for kind, help_args in (("help", []), ("none", ["--no-help-file"])):
            for viewer, name in ((docview(), kind), (page_viewer, kind + ".html")):
                out = os.path.join(cls.tmp.name, name)
                subprocess.run([docpack(), "--raw-text", cls.text, "--raw-info", cls.info, "--viewer", viewer,
                                "-o", out] + help_args, check=True)
                cls.built[name] = out
        cls.empty = os.path.join(cls.tmp.name, "cwd")
        os.mkdir(cls.empty)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def side_by_side(self, kind, steps):
        with Session(rows=25) as s, Page() as p:
            # No HELP.DOC on disk for the terminal's viewer either: only what it carries.
            s.run([self.built[kind]], program_env={"PATH": "/usr/bin:/bin"}, cwd=self.empty)
            s.wait_for(lambda scr: scr.row(25).startswith(" L:"), what="the first page")
            p.open(self.built[kind + ".html"], rows=25)
            assert_same_screens(self, s, p, steps)
            return p.screen()

    def test_the_help_carried_in_the_page_is_shown_as_docview_shows_it(self):
        screen = self.side_by_side("help", ["f1"])
        self.assertNotIn("cannot", " ".join(screen.texts).lower(), screen.dump())
        self.side_by_side("help", ["f1", "pgdn", "esc", "h", "esc"])

    def test_without_a_help_text_the_page_cannot_find_help_either(self):
        self.side_by_side("none", ["f1", "esc"])

    def test_q_ends_and_the_page_says_so(self):
        with Page() as p:
            p.open(self.built["none.html"], rows=25)
            p.press("q")
            p.call(op="wait", expr="docview.page.ended")
            self.assertEqual(p.eval("docview.page.exitCode"), 0)
            self.assertEqual(p.eval("document.getElementById('message').innerText.split('\\n')[0]"),
                             "The document is closed.")
            # Keys after the end go to the browser again.
            p.eval("window.seen = []; window.addEventListener('keydown', e => seen.push(e.defaultPrevented)); 1")
            p.call(op="keys", keys=["x"])
            self.assertEqual(p.eval("seen"), [False])

    def test_the_bare_page_says_it_carries_no_document(self):
        with Page() as p:
            page = os.environ["DOCVIEW_PAGE"]
            p.call(op="open_only", url="file://" + page, width=800, height=400, downloads=p.downloads)
            text = p.call(op="wait", expr="(n => n && !n.hidden && document.getElementById('notice-text')"
                                          ".textContent)(document.getElementById('notice'))")["value"]
            self.assertEqual(text, "This page carries no document; make one with docpack --html.")


if __name__ == "__main__":
    unittest.main()
