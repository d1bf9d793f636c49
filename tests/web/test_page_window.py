"""The page as a window on the PC's screen: the rows follow the window's height as the terminal's
follow its own; the wheel steps lines; the canvas has whole device pixels per dot, the PC's
colours and glyphs, no focus ring; the cursor is the BIOS cursor; the page takes the keys it
maps from the browser."""

import tempfile
import unittest

from page import Page, build_page, compare, skip_unless_ready, step_keys
from harness import Document, Session, build_document

PALETTE = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
           0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]

# The colour of the canvas pixel at device pixel (x, y), as 0xRRGGBB.
PIXEL = ("(() => { const c = document.getElementById('screen').getContext('2d');"
         " const d = c.getImageData(%d, %d, 1, 1).data; return (d[0] << 16) | (d[1] << 8) | d[2]; })()")


class PageWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        skip_unless_ready()
        cls.tmp = tempfile.TemporaryDirectory(prefix="dv-page-window-")
        doc = Document(["Line %d" % i for i in range(1, 301)], title="Window document")
        cls.viewer = build_document(doc, cls.tmp.name)
        cls.page = build_page(doc, cls.tmp.name)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_the_rows_follow_the_window_as_the_terminal_rows_follow_the_terminal(self):
        with Session(rows=25) as s, Page() as p:
            s.run([self.viewer])
            s.wait_for(lambda scr: scr.row(25).startswith(" L:"), what="the first page")
            p.open(self.page, rows=25)
            for step in ("pgdn", "down"):
                s.send(step_keys(step)[0])
                p.press(step)
            for rows in (40, 20, 50):
                s.resize(80, rows)
                s.wait_for(lambda scr: scr.row(rows).startswith(" L:"), what="%d rows" % rows)
                s.settle()
                p.resize(rows)
                diff = compare(s.capture(), p.screen())
                self.assertEqual(diff, [], "at %d rows:\n%s" % (rows, "\n".join(diff)))
            # Taller than the viewer allows: 100 rows; lower than it allows: 20.
            p.call(op="resize", width=800, height=3000)
            p.settle()
            self.assertEqual(p.screen().height, 100)
            p.call(op="resize", width=800, height=160)
            p.settle()
            self.assertEqual(p.screen().height, 20)
            # Shrunk to fit the window whole, 80 columns by 20 rows.
            self.assertEqual(p.eval("[parseFloat(document.getElementById('screen').style.width),"
                                    " parseFloat(document.getElementById('screen').style.height)]"), [320, 160])

    def test_the_wheel_steps_lines(self):
        with Page() as p:
            p.open(self.page, rows=25)
            p.wheel(3 * 16)  # three rows' worth of pixels at one pixel a dot
            self.assertEqual(p.screen().row(2).rstrip(), "Line 4")
            p.wheel(-16)
            self.assertEqual(p.screen().row(2).rstrip(), "Line 3")

    def test_whole_pixels_pc_colours_and_no_focus_ring(self):
        with Page() as p:
            # 1600 pixels across hold 80 columns of 8 dots at two pixels a dot; 800 down hold 25
            # rows of 16 dots at that scale.
            p.call(op="open", url="file://" + self.page, width=1600, height=800, downloads=p.downloads)
            p.settle()
            self.assertEqual(p.eval("[screen.width, screen.height, screen.style.width, screen.style.height]"
                                    .replace("screen", "document.getElementById('screen')")),
                             [1280, 800, "1280px", "800px"])
            self.assertEqual(p.eval("document.title"), "Window document")
            self.assertEqual(p.eval("document.activeElement.id"), "screen")
            self.assertEqual(p.eval("getComputedStyle(document.activeElement).outlineStyle"), "none")
            page = p.screen()
            # The "L" of the status row and the "L" of "Line 1": each cell's dots in its two
            # colours, two device pixels a dot each way.
            for x, y in ((page.row(25).index("L") + 1, 25), (1, 2)):
                attr = page.attr(x, y)
                cell = [[p.eval(PIXEL % ((x - 1) * 16 + dx, (y - 1) * 32 + dy)) for dx in range(16)]
                        for dy in range(32)]
                self.assertEqual(set(c for row in cell for c in row), {PALETTE[attr & 15], PALETTE[attr >> 4]})
                for dy in range(0, 32, 2):
                    self.assertEqual(cell[dy], cell[dy + 1])
                    self.assertEqual(cell[dy][0::2], cell[dy][1::2])

    def test_a_monochrome_adapter_shows_in_grey_and_white(self):
        with Session(rows=25) as s, Page() as p:
            s.run([self.viewer], program_env={"DOCVIEW_ADAPTER": "mda"})
            s.wait_for(lambda scr: scr.row(25).startswith(" L:"), what="the first page")
            p.open(self.page, rows=25, query="?adapter=mda")
            terminal, page = s.capture(), p.screen()
            self.assertEqual([terminal.row(y) for y in range(1, 26)], page.texts)
            colours = set(p.eval(PIXEL % (x, y)) for x in range(0, 640, 7) for y in (8, 24 * 16 + 8, 40))
            self.assertLessEqual(colours, {0x000000, 0xAAAAAA, 0xFFFFFF})
            self.assertIn(0xAAAAAA, colours)

    def test_the_cursor_is_the_bios_cursor(self):
        with Session(rows=25) as s, Page() as p:
            s.run([self.viewer])
            s.wait_for(lambda scr: scr.row(25).startswith(" L:"), what="the first page")
            p.open(self.page, rows=25)
            self.assertFalse(p.screen().cursor["visible"])
            s.send(b"f")
            terminal = s.wait_for(lambda scr: "Text to find:" in scr.row(25), what="the question")
            p.press("f")
            cursor = p.screen().cursor
            self.assertTrue(cursor["visible"])
            self.assertTrue(terminal.cursor_visible)
            self.assertEqual((cursor["x"] + 1, cursor["y"] + 1), (terminal.cursor_x, terminal.cursor_y))
            # The underline of a colour display: lines 6 and 7 of its eight.
            self.assertEqual((cursor["start"], cursor["end"]), (6, 7))

    def test_the_page_takes_the_keys_it_maps(self):
        with Page() as p:
            p.open(self.page, rows=25)
            p.eval("window.seen = []; window.addEventListener('keydown',"
                   " e => seen.push([e.key, e.defaultPrevented]), false); 1")
            p.keys("F2", "F1", "Escape", "Ctrl+g", "Shift", "Ctrl+;")
            seen = dict((k, v) for k, v in p.eval("seen"))
            # What the PC keyboard gives nothing for (a modifier alone, Ctrl with ";") stays the
            # browser's (test_page_browser_keys: the browser's own keys too).
            self.assertEqual(seen, {"F2": True, "F1": True, "Escape": True, "g": True, "Shift": False, ";": False})


if __name__ == "__main__":
    unittest.main()
