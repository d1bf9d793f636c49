"""A page that carries HELP.DOC shows it on F1 as docview does with HELP.DOC in its directory,
screen for screen; one without it says it cannot find it, as docview does; Q ends the program
and the page says the document is closed."""

import base64
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page import Page, assert_same_screens, build_page, skip_unless_ready  # noqa: E402
from harness import Document, Session, build_document  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HELP_OPEN = '<script type="application/octet-stream" id="docview-help">'


class PageHelpAndEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        skip_unless_ready()
        cls.tmp = tempfile.TemporaryDirectory(prefix="dv-page-help-")
        doc = Document(["Line %d" % i for i in range(1, 60)], title="Help document")
        cls.viewer = build_document(doc, cls.tmp.name)
        cls.page = build_page(doc, cls.tmp.name)
        # The same page with HELP.DOC in its element.
        with open(os.path.join(ROOT, "docs", "HELP.DOC"), "rb") as f:
            cls.help = f.read()
        with open(cls.page, encoding="utf-8") as f:
            html = f.read()
        at = html.index(HELP_OPEN) + len(HELP_OPEN)
        cls.help_page = os.path.join(cls.tmp.name, "with-help.html")
        with open(cls.help_page, "w", encoding="utf-8") as f:
            f.write(html[:at] + base64.b64encode(cls.help).decode("ascii") + html[at:])
        cls.help_dir = os.path.join(cls.tmp.name, "cwd")
        os.mkdir(cls.help_dir)
        shutil.copy(os.path.join(ROOT, "docs", "HELP.DOC"), cls.help_dir)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def side_by_side(self, page_path, cwd, steps):
        with Session(rows=25) as s, Page() as p:
            s.run([self.viewer], program_env={"PATH": "/usr/bin:/bin"}, cwd=cwd)
            s.wait_for(lambda scr: scr.row(25).startswith(" L:"), what="the first page")
            p.open(page_path, rows=25)
            assert_same_screens(self, s, p, steps)
            return p.screen()

    def test_help_carried_in_the_page_is_shown_as_docview_shows_it(self):
        screen = self.side_by_side(self.help_page, self.help_dir, ["f1", "pgdn", "esc", "h", "esc"])
        self.assertTrue(screen.row(25).strip().startswith("L:"))

    def test_without_help_the_page_cannot_find_it_either(self):
        empty = os.path.join(self.tmp.name, "empty")
        os.makedirs(empty, exist_ok=True)
        self.side_by_side(self.page, empty, ["f1", "esc"])

    def test_q_ends_and_the_page_says_so(self):
        with Page() as p:
            p.open(self.page, rows=25)
            p.press("q")
            p.call(op="wait", expr="docview.page.ended")
            self.assertEqual(p.eval("docview.page.exitCode"), 0)
            self.assertEqual(p.eval("document.getElementById('notice-text').textContent"),
                             "The document is closed. Reload the page to read it again.")
            # Keys after the end go to the browser again.
            p.eval("window.seen = []; window.addEventListener('keydown', e => seen.push(e.defaultPrevented)); 1")
            p.call(op="keys", keys=["x"])
            self.assertEqual(p.eval("seen"), [False])


if __name__ == "__main__":
    unittest.main()
