"""The reader's place is in the page's address: "#L123" for the line at the top of the page and
the colour scheme ("?4") once the reader changes it, kept up to date as the reader moves, so
that a reload, a step back and a shared link open at the same place; Q ends as on the terminal,
and the page then says the document is closed and offers a button that opens it again."""

import os
import tempfile
import unittest

from page import Page, build_page, skip_unless_ready
from harness import Document

HASH = "location.hash"
QUERY = "location.search"


class PagePlace(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        skip_unless_ready()
        cls.tmp = tempfile.TemporaryDirectory(prefix="dv-page-place-")
        lines = ["Line %d" % i for i in range(1, 301)]
        doc = Document(lines, section_starts=[1, 100, 200], menu=["One", "Two", "Three"], title="Place")
        cls.page = build_page(doc, cls.tmp.name)
        cls.url = "file://" + os.path.abspath(cls.page)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def hash(self, p, expected):
        """The address's place once it says `expected` (it is written at most a few times a
        second), or as it stands after a while."""
        try:
            p.call(op="wait", expr="location.hash === %r" % expected, timeout=3000)
        except RuntimeError:
            pass
        return p.eval(HASH)

    def top(self, p):
        return p.screen().row(2).strip()

    def test_the_address_follows_the_line_and_a_reload_and_back_keep_it(self):
        with Page() as p:
            p.open(self.page, rows=25)
            self.assertIn("One", " ".join(p.screen().texts))  # the section menu, at line 1
            self.assertEqual(p.eval(HASH), "")
            p.press("down", "enter", "pgdn")  # section Two, a page on
            top = self.top(p)
            self.assertEqual(top, "Line 122")
            self.assertEqual(self.hash(p, "#L122"), "#L122")
            p.call(op="reload")
            p.settle()
            self.assertEqual(self.top(p), top)  # no menu: the same line
            p.press("up")
            self.assertEqual(self.hash(p, "#L121"), "#L121")
            # Away (another page) and back.
            p.call(op="open", url=self.url + "?adapter=mda", width=800, height=400)
            p.settle()
            p.call(op="back")
            p.settle()
            self.assertEqual(self.top(p), "Line 121")

    def test_a_shared_link_opens_at_its_line_within_the_document(self):
        with Page() as p:
            for given, top in (("#L250", "Line 250"), ("#L9999", "Line 300"), ("#L1", "Line 1"), ("#x", None)):
                p.call(op="open_only", url="about:blank")  # a new document, not a move within one
                p.call(op="open", url=self.url + given, width=800, height=400)
                p.settle()
                if top:
                    self.assertEqual(self.top(p), top, given)
                else:
                    self.assertIn("One", " ".join(p.screen().texts), given)  # the usual start

    def test_the_colour_scheme_given_is_kept_and_a_change_is_noted(self):
        with Page() as p:
            p.call(op="open", url=self.url + "?4&adapter=vga#L10", width=800, height=400)
            p.settle()
            p.press("down")
            self.assertEqual(self.hash(p, "#L11"), "#L11")
            self.assertEqual(p.eval(QUERY), "?4&adapter=vga")
            before = p.screen().attrs
            p.keys("Alt+c")
            p.call(op="wait", expr="location.search !== '?4&adapter=vga'")
            changed = p.screen().attrs
            self.assertNotEqual(changed, before)
            query = p.eval(QUERY)
            self.assertRegex(query, r"^\?\d+&adapter=vga$")
            self.assertNotEqual(query, "?4&adapter=vga")
            p.call(op="reload")
            p.settle()
            self.assertEqual(p.screen().attrs, changed)
            self.assertEqual(p.eval(QUERY), query)

    def test_q_closes_and_the_button_opens_the_document_again_where_it_was(self):
        with Page() as p:
            p.call(op="open", url=self.url + "#L40", width=800, height=400)
            p.settle()
            p.press("pgdn", "q")
            p.call(op="wait", expr="docview.page.ended")
            self.assertEqual(p.eval("document.getElementById('message').innerText.split('\\n')[0]"),
                             "The document is closed.")
            self.assertTrue(p.eval("document.getElementById('display').hidden"))
            self.assertEqual(p.eval("document.activeElement.id"), "reopen")
            self.assertEqual(p.eval("document.activeElement.textContent"), "Open it again")
            p.eval("window.closedPage = true; 1")
            p.call(op="keys", keys=["Enter"])
            p.call(op="wait", expr="!window.closedPage && window.docview && docview.page.presents > 0")
            p.settle()
            self.assertEqual(self.top(p), "Line 62")


if __name__ == "__main__":
    unittest.main()
