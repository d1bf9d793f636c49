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
import struct
import unittest
import zlib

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


def png_pixels(path):
    """The (r, g, b) of each pixel of an 8-bit RGB or RGBA PNG, row by row."""
    with open(path, "rb") as f:
        data = f.read()
    at, chunks, header = 8, [], None
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + size]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        at += 12 + size
    width, height, depth, colour = header[:4]
    assert depth == 8 and colour in (2, 6), header
    step = 3 if colour == 2 else 4
    raw, stride, pixels = zlib.decompress(b"".join(chunks)), width * step, []
    previous = bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b, c = previous[i], previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        pixels += [tuple(line[i:i + 3]) for i in range(0, stride, step)]
        previous = line
    return pixels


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
            # Two device pixels a dot: cells of 16 by 32 pixels; then the window made taller.
            for width, height, cell in ((800, 400, (8, 16)), (1600, 800, (16, 32)), (800, 640, (8, 16))):
                if height == 640:
                    p.call(op="open", url="file://" + self.page, width=800, height=400, downloads=p.downloads)
                    p.settle()
                    p.resize(40)
                else:
                    p.call(op="open", url="file://" + self.page, width=width, height=height, downloads=p.downloads)
                    p.settle()
                screen = p.screen()
                self.assertEqual(screen.height, height // cell[1])
                rows = p.eval("[...document.querySelectorAll('#text .row')].map(r => r.textContent)")
                self.assertEqual(rows, screen.texts)
                canvas = p.eval("(r => [r.left, r.top, r.width, r.height])"
                                "(document.getElementById('screen').getBoundingClientRect())")
                layer = p.eval("(r => [r.left, r.top, r.width, r.height])"
                               "(document.getElementById('text').getBoundingClientRect())")
                self.assertEqual(layer, canvas)
                # The box glyphs, a word after them and the last column of the status row.
                for y, start, end in ((3, 0, 3), (3, 4, 7), (screen.height, 79, 80), (5, 6, 26)):
                    self.assertEqual(self.rect(p, y, start, end),
                                     [canvas[0] + start * cell[0], canvas[1] + (y - 1) * cell[1],
                                      (end - start) * cell[0], cell[1]], (width, y, start))

    def test_the_reader_sees_the_canvas_and_a_selection_as_inverted_cells(self):
        with Page() as p:
            p.open(self.page, rows=25)
            # Row 3 as the reader sees it, against the canvas's own pixels: the layer paints
            # nothing over the cells until something is selected, and then inverts those cells.
            canvas = p.eval("Array.from(document.getElementById('screen').getContext('2d')"
                            ".getImageData(0, 32, 640, 16).data)")
            canvas = [tuple(canvas[i:i + 3]) for i in range(0, len(canvas), 4)]
            self.assertEqual(self.seen(p, 3), canvas)
            self.assertTrue(p.eval("window.find('Needle')"))
            seen = self.seen(p, 3)
            for i, (shown, drawn) in enumerate(zip(seen, canvas)):
                selected = 19 <= (i % 640) // 8 < 25
                self.assertEqual(shown, tuple(255 - c for c in drawn) if selected else drawn, i)
            # The word's cells hold its glyphs' dots, in two colours.
            self.assertEqual(len(set(c for i, c in enumerate(canvas) if 19 <= (i % 640) // 8 < 25)), 2)

    def seen(self, p, y):
        """The pixels of screen row y as the browser paints the page, left to right, row by row."""
        shot = os.path.join(self.tmp.name, "row.png")
        p.call(op="screenshot", path=shot, clip={"x": 80, "y": (y - 1) * 16, "width": 640, "height": 16})
        return png_pixels(shot)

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
            # The document's text, which gives listed and cut addresses, is read after the first
            # screen.
            p.call(op="wait", expr="document.querySelector('#print-document pre') !== null")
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
            p.eval("window.seen = []; window.addEventListener('keydown',"
                   " e => seen.push([e.key, e.defaultPrevented]), false);"
                   " document.querySelectorAll('#text a')[0].focus(); 1")
            p.keys("Tab")
            self.assertEqual(p.eval("document.activeElement.textContent"), "[1]")
            p.keys("Enter")
            self.assertIn("https://example.org/map", self.opened(p, 2))
            self.assertEqual(p.eval("seen"), [["Tab", False], ["Enter", False]])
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

    def test_a_page_without_a_document_prints_what_it_says(self):
        if not shutil.which("pdftotext"):
            self.skipTest("pdftotext is not installed")
        with Page() as p:
            p.call(op="open_only", url="file://" + os.environ["DOCVIEW_PAGE"], width=800, height=400,
                   downloads=p.downloads)
            p.call(op="wait", expr="(n => n && !n.hidden)(document.getElementById('notice'))")
            pdf = os.path.join(self.tmp.name, "bare.pdf")
            p.call(op="pdf", path=pdf)
            text = subprocess.run(["pdftotext", pdf, "-"], check=True, capture_output=True, text=True).stdout
            self.assertIn("This page carries no document", text)


if __name__ == "__main__":
    unittest.main()
