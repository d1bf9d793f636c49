"""The screen as text in the page: a text layer lies exactly over the canvas, one row element a
screen row and each character over its cell; selecting all and copying gives the screen's rows;
Ctrl-A and Ctrl-C select and copy rather than reach the viewer while there is a selection; the
browser's find finds what the screen shows and nothing else; addresses and listed references
are links that open a new tab, by click and from the keyboard; printing gives the document's
text, never a blank page."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from page import Page, build_page, skip_unless_ready
from harness import Document

LONG_ADDRESS = "https://example.org/" + "a" * 80
LINES = (["Title line", "\xC9\xCD\xBB box \x06bold\x05 and a Needle",
          "See https://example.org/guide, then the map[1] and the track[2].",
          "Long: " + LONG_ADDRESS]
         + ["Line %d" % i for i in range(5, 60)]
         + ["Only here: Faraway", "[1] https://example.org/map", "[2] https://example.org/track"]
         + ["Line %d" % i for i in range(63, 301)])

# The rectangle of the characters [start, end) of screen row y (1-based) in the text layer.
CHARS_RECT = ("(() => { const row = document.querySelectorAll('#text .row')[%d];"
              " const range = document.createRange(); let at = 0, from = null, to = null;"
              " const walk = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);"
              " for (let n = walk.nextNode(); n; n = walk.nextNode()) {"
              "   const len = n.textContent.length;"
              "   if (from === null && %d < at + len) from = [n, %d - at];"
              "   if (to === null && %d <= at + len) to = [n, %d - at];"
              "   at += len; }"
              " range.setStart(...from); range.setEnd(...to);"
              " const r = range.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()")


class PageText(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        skip_unless_ready()
        cls.tmp = tempfile.TemporaryDirectory(prefix="dv-page-text-")
        cls.page = build_page(Document(LINES, title="Text document", compressed=0), cls.tmp.name)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def rect(self, p, y, start, end):
        return p.eval(CHARS_RECT % (y - 1, start, start, end, end))

    def test_each_character_lies_over_its_cell(self):
        with Page() as p:
            # Two device pixels a dot: cells of 16 by 32 pixels.
            for width, height, cell in ((800, 400, (8, 16)), (1600, 800, (16, 32))):
                p.call(op="open", url="file://" + self.page, width=width, height=height, downloads=p.downloads)
                p.settle()
                screen = p.screen()
                rows = p.eval("[...document.querySelectorAll('#text .row')].map(r => r.textContent)")
                self.assertEqual(rows, screen.texts)
                canvas = p.eval("(r => [r.left, r.top, r.width, r.height])"
                                "(document.getElementById('screen').getBoundingClientRect())")
                layer = p.eval("(r => [r.left, r.top, r.width, r.height])"
                               "(document.getElementById('text').getBoundingClientRect())")
                self.assertEqual(layer, canvas)
                # The box glyphs, a word after them and the last column of the status row.
                for y, start, end in ((3, 0, 3), (3, 4, 7), (25, 79, 80), (5, 6, 26)):
                    self.assertEqual(self.rect(p, y, start, end),
                                     [canvas[0] + start * cell[0], canvas[1] + (y - 1) * cell[1],
                                      (end - start) * cell[0], cell[1]], (width, y, start))

    def test_select_all_and_copy_give_the_screens_text(self):
        with Page() as p:
            p.open(self.page, rows=25)
            screen = p.screen()
            expected = "\n".join(t.rstrip() for t in screen.texts).rstrip("\n")
            self.assertIn("\u2554\u2550\u2557 box bold and a Needle", expected)
            self.assertEqual(p.call(op="copy")["text"], expected)
            # On another page, the rows shown there.
            p.press("pgdn")
            self.assertIn("Line 24", p.call(op="copy")["text"])

    def test_ctrl_a_and_ctrl_c_select_and_copy_the_screen(self):
        with Page() as p:
            p.open(self.page, rows=25)
            p.eval("window.seen = []; window.addEventListener('keydown',"
                   " e => seen.push([e.key, e.defaultPrevented]), false); 1")
            # Without a selection Ctrl-C is the viewer's; Ctrl-A selects the screen, and Ctrl-C
            # then stays the browser's, which copies.
            p.keys("Ctrl+c", "Ctrl+a")
            self.assertEqual(p.eval("document.getSelection().toString().split('\\n')[2].trimEnd()"),
                             "\u2554\u2550\u2557 box bold and a Needle")
            p.keys("Ctrl+c")
            self.assertEqual(p.eval("seen"), [["c", True], ["a", True], ["c", False]])
            self.assertEqual(p.screen().row(2).rstrip(), "Title line")

    def test_the_browsers_find_finds_what_the_screen_shows(self):
        with Page() as p:
            p.open(self.page, rows=25)
            self.assertTrue(p.eval("window.find('Needle')"))
            # The match is the screen's word, over its cells.
            self.assertEqual(p.eval("document.getSelection().toString()"), "Needle")
            self.assertEqual(p.eval("document.getSelection().anchorNode.parentElement.closest('#text') !== null"),
                             True)
            self.assertEqual(p.eval("(r => [r.left, r.top])(document.getSelection().getRangeAt(0)"
                                    ".getBoundingClientRect())"), [80 + 19 * 8, 2 * 16])
            # A word of the document that is not on the screen is not found (the printed copy,
            # which holds it, is not shown), until the screen shows it.
            p.eval("document.getSelection().removeAllRanges(); 1")
            self.assertFalse(p.eval("window.find('Faraway')"))
            p.press("pgdn", "pgdn")
            self.assertTrue(p.eval("window.find('Faraway')"))

    def test_addresses_and_listed_references_are_links(self):
        with Page() as p:
            p.open(self.page, rows=25)
            links = p.eval("[...document.querySelectorAll('#text a')].map(a => [a.textContent, a.href, a.target,"
                           " a.rel, [...document.querySelectorAll('#text .row')].indexOf(a.closest('.row')) + 1])")
            self.assertEqual(links, [
                ["https://example.org/guide", "https://example.org/guide", "_blank", "noopener", 4],
                ["[1]", "https://example.org/map", "_blank", "noopener", 4],
                ["[2]", "https://example.org/track", "_blank", "noopener", 4],
                # Cut by the screen's edge: the whole address is the link's.
                [LONG_ADDRESS[:73], LONG_ADDRESS, "_blank", "noopener", 5],
            ])
            # A click on the address's cells opens it in a new tab.
            x, y, _, _ = self.rect(p, 4, 10, 12)
            p.call(op="click", x=x + 4, y=y + 8)
            self.assertIn("https://example.org/guide", self.opened(p, 1))
            self.assertEqual(p.screen().row(2).rstrip(), "Title line")
            # From the keyboard: Enter on a link opens it and is not the viewer's; Esc gives the
            # keys back to the screen.
            p.eval("document.querySelectorAll('#text a')[1].focus(); 1")
            p.keys("Enter")
            self.assertIn("https://example.org/map", self.opened(p, 2))
            p.keys("Escape")
            self.assertEqual(p.eval("document.activeElement.id"), "screen")
            self.assertEqual(p.screen().row(2).rstrip(), "Title line")

    def opened(self, p, count):
        return p.call(op="targets", count=count)["targets"]

    def test_printing_gives_the_documents_text(self):
        with Page() as p:
            p.open(self.page, rows=25)
            p.call(op="wait", expr="document.querySelector('#print-document pre') !== null")
            pdf = os.path.join(self.tmp.name, "printed.pdf")
            p.call(op="pdf", path=pdf)
            with open(pdf, "rb") as f:
                data = f.read()
            # Whole pages of text: 300 lines are several pages, each with its font.
            pages = len(re.findall(rb"/Type\s*/Page\b", data))
            self.assertGreaterEqual(pages, 4)
            self.assertIn(b"/FontFile", data)
            if shutil.which("pdftotext"):
                text = subprocess.run(["pdftotext", "-layout", pdf, "-"], check=True, capture_output=True,
                                      text=True).stdout
                for line in ("Title line", "See https://example.org/guide", "Line 150", "Line 300",
                             "[2] https://example.org/track", "box <bold> and a Needle"):
                    self.assertIn(line, text)
                self.assertNotIn("L:", text)
            # The printed copy is the document as the T command writes it, all of it.
            printed = p.eval("document.querySelector('#print-document pre').textContent").split("\n")
            self.assertEqual(len(printed), 300)
            self.assertEqual(printed[1], "\u2554\u2550\u2557 box <bold> and a Needle")
            self.assertEqual(printed[299], "Line 300")


if __name__ == "__main__":
    unittest.main()
