"""Touch screens and phones, on an emulated 390x844 phone: the grid keeps 25 rows and fills the
width in portrait, and its cells are at least 10 CSS pixels wide in landscape; a bar of on-screen
keys is shown; a swipe up or down scrolls lines, a fling pages, a swipe sideways scrolls
sideways; a tap on a menu entry chooses it, a tap on a tag line runs it, a tap on a status-row
hint acts as its key, and the keyboard button lets a touch keyboard answer a prompt."""

import tempfile
import unittest

from page import Page, build_page, skip_unless_ready
from harness import Document

BOX = "(b => [b.left, b.top, b.width, b.height])(document.getElementById('screen').getBoundingClientRect())"


class PageTouch(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        skip_unless_ready()
        cls.tmp = tempfile.TemporaryDirectory(prefix="dv-page-touch-")
        lines = []
        starts, menu = [], []
        for k in range(1, 4):
            starts.append(len(lines) + 1)
            menu.append("Chapter %d" % k)
            lines += ["Chapter %d" % k] + ["Line %d.%d %s" % (k, i, "wide " * 20) for i in range(1, 80)]
        cls.page = build_page(Document(lines, section_starts=starts, menu=menu, title="Touch"), cls.tmp.name)
        tags = Document(["Top line", "[X:greet one]Say hello", "Line between", "[X:wave]Wave"], title="Tags")
        cls.tags_page = build_page(tags, cls.tmp.name, "tags")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def phone(self, p, width=390, height=844, page=None):
        p.call(op="open", url="file://" + (page or self.page), width=width, height=height, scale=3, mobile=True,
               touch=True)
        p.settle()

    def at_cell(self, p, x, y):
        """The CSS point at the middle of screen cell (x, y), 1-based."""
        left, top, width, height = p.eval(BOX)
        rows = p.screen().height
        return [left + (x - 0.5) * width / 80, top + (y - 0.5) * height / rows]

    def tap_text(self, p, text):
        screen = p.screen()
        y = next(y for y in range(1, screen.height + 1) if text in screen.row(y))
        p.call(op="touch", **{"from": self.at_cell(p, screen.row(y).index(text) + 2, y)})
        p.settle()

    def top(self, p):
        return p.screen().row(2).split()[1] if p.screen().row(2).startswith("Line") else p.screen().row(2).strip()

    def test_portrait_keeps_25_rows_fills_the_width_and_shows_the_keys(self):
        with Page() as p:
            self.phone(p)
            self.assertEqual(p.screen().height, 25)
            left, top, width, height = p.eval(BOX)
            self.assertGreaterEqual(width, 0.95 * 390)
            self.assertLessEqual(width, 390)
            self.assertFalse(p.eval("document.getElementById('keys').hidden"))
            bar_top = p.eval("document.getElementById('keys').getBoundingClientRect().top")
            self.assertLessEqual(top + height, bar_top)

    def test_landscape_cells_are_readable(self):
        with Page() as p:
            self.phone(p, 844, 390)
            left, top, width, height = p.eval(BOX)
            self.assertGreaterEqual(width / 80, 10)
            self.assertGreaterEqual(p.screen().height, 20)
            bar_top = p.eval("document.getElementById('keys').getBoundingClientRect().top")
            self.assertLessEqual(top + height, bar_top + 0.5)

    def test_a_reader_with_no_keyboard_chooses_a_section_pages_scrolls_and_finds(self):
        with Page() as p:
            self.phone(p)
            self.tap_text(p, "Chapter 2")  # the section menu's entry
            self.assertEqual(p.screen().row(2).strip(), "Chapter 2")
            # The on-screen keys, tapped: Home, then PgDn.
            for key in ("Home", "PageDown"):
                point = p.eval("(b => [b.left + b.width / 2, b.top + b.height / 2])(document.querySelector("
                               "'#keys [data-key=%s]').getBoundingClientRect())" % key)
                p.call(op="touch", **{"from": point})
                p.settle()
            p.call(op="wait", expr="location.hash === '#L23'")  # the document's top, then a page on
            # A slow swipe up by six and a half rows' height: six lines on.
            left, top, width, height = p.eval(BOX)
            row = height / 25
            x = left + width / 2
            p.call(op="touch", **{"from": [x, top + 15 * row], "to": [x, top + 8.5 * row], "steps": 24, "ms": 600})
            p.settle()
            self.assertEqual(self.top(p), "1.28")
            # Down again by two and a half: two lines back.
            p.call(op="touch", **{"from": [x, top + 9 * row], "to": [x, top + 11.5 * row], "steps": 12, "ms": 600})
            p.settle()
            self.assertEqual(self.top(p), "1.26")
            # A fling up: a page on (the lines it moved, and the page).
            p.call(op="touch", **{"from": [x, top + 20 * row], "to": [x, top + 6 * row], "steps": 2, "ms": 20})
            p.settle()
            self.assertGreaterEqual(int(self.top(p).split(".")[1]), 26 + 22)
            # The status row's <F>ind, and the answer from a touch keyboard.
            self.tap_text(p, "<F>ind")
            self.assertIn("Text to find:", p.screen().row(25))
            point = p.eval("(b => [b.left + b.width / 2, b.top + b.height / 2])"
                           "(document.getElementById('keyboard').getBoundingClientRect())")
            p.call(op="touch", **{"from": point})
            self.assertEqual(p.eval("document.activeElement.id"), "type-in")
            p.call(op="insert", text="Line 3.50")
            p.call(op="keys", keys=["Enter"])
            p.settle()
            self.assertIn("search?", p.screen().row(25))  # global or local: the proposed answer
            p.call(op="keys", keys=["Enter"])
            p.settle()
            self.assertIn("Line 3.50", " ".join(p.screen().texts))
            p.call(op="eval", expr="document.activeElement.blur(), 1")
            # Sideways: a swipe to the left shows the text further right.
            before = p.screen().row(2)
            y = top + 12 * row
            p.call(op="touch", **{"from": [left + width * 0.8, y], "to": [left + width * 0.3, y],
                                  "steps": 12, "ms": 400})
            p.settle()
            after = p.screen().row(2)
            self.assertTrue(before.startswith("Line ") and not after.startswith("Line "), after)
            self.assertIn("wide wide", after)

    def test_a_tap_on_a_tag_line_runs_it_as_its_keys_would(self):
        # X, Down to the second of the page's two tags, Enter: the launcher says why it cannot.
        with Page() as p:
            self.phone(p, page=self.tags_page)
            self.tap_text(p, "Line between")  # no tag there: nothing happens
            self.assertIn("Wave", p.screen().row(5))
            self.tap_text(p, "Wave")
            page = p.screen()
            self.assertIn("WAVE not found.  Press any key.", page, page.dump())

    def test_the_hints_map_to_their_keys(self):
        with Page() as p:
            p.open(self.page, rows=25)
            keys = " PgUp/Dn,Hm,End,"
            cases = [("<M>enu, <I>nfo ", 2, "m"), ("<M>enu, <I>nfo ", 10, "i"), (keys, 3, "PageUp"),
                     (keys, 7, "PageDown"), (keys, 10, "Home"), (keys, 14, "End"),
                     (" F1, <M>enu", 2, "F1"), ("<Q>uit ", 7, None), (" L: 12", 3, None)]
            for text, x, key in cases:
                self.assertEqual(p.eval("docviewTouch.hintKey(%r, %d)" % (text, x)), key, (text, x))


if __name__ == "__main__":
    unittest.main()
