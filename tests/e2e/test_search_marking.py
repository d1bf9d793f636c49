"""Find and repeat end to end: F with its two questions, the found line on the eleventh text row
with exactly its matched cells in the match colour (also on a page scrolled sideways), Enter
repeating the search (also after Esc at the scope question), and the failure message of a
repeat that finds nothing more."""

import tempfile
import unittest

from harness import Document, Session, build_document

MATCH = 0x30   # black on cyan
NORMAL = 0x07


class SearchMarking(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="dv-e2e-search-")
        lines = ["Line %d" % i for i in range(1, 101)]
        lines[39] = "Line 40 holds the Needle here"
        lines[59] = "\x06Line 60\x05 also has a needle"  # a colour switch before the match
        cls.viewer = build_document(Document(lines, title="Search document"), cls.tmp.name)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def start(self, s):
        s.run([self.viewer])
        s.wait_for(lambda scr: scr.row(25).startswith(" L:"), what="the first page")

    def find_needle(self, s):
        s.send(b"f")
        s.wait_for_text("Text to find:")
        s.send(b"needle\r")
        s.wait_for_text("<G>lobal or <L>ocal search? G")
        s.send(b"\r")

    def test_find_marks_the_match_and_enter_repeats(self):
        with Session() as s:
            self.start(s)
            self.find_needle(s)
            screen = s.wait_for(lambda scr: scr.row(12).startswith("Line 40 holds"), what="line 40 on row 12")
            self.assertEqual(screen.row(2, 1, 8).rstrip(), "Line 30")
            x = screen.row(12).find("Needle") + 1
            self.assertEqual(screen.row_attrs(12, x, x + 5), [MATCH] * 6, screen.dump())
            self.assertEqual(screen.attr(x - 1, 12), NORMAL)
            self.assertEqual(screen.attr(x + 6, 12), NORMAL)
            self.assertTrue(screen.row(25).startswith(" L:"))

            s.send(b"\r")  # Enter right after a search repeats it
            screen = s.wait_for(lambda scr: scr.row(12).startswith("Line 60"), what="line 60 on row 12")
            x = screen.row(12).find("needle") + 1
            self.assertEqual(x, 1 + len("Line 60 also has a "))  # the switch takes no column
            self.assertEqual(screen.row_attrs(12, x, x + 5), [MATCH] * 6, screen.dump())
            self.assertNotIn(MATCH, screen.row_attrs(12, 1, x - 1))

            s.send(b"r")
            screen = s.wait_for_text("- Repeat (global) search unsuccessful -")
            self.assertEqual(screen.row(12, 1, 7), "Line 60")  # the page stays
            s.wait_for(lambda scr: scr.row(25).startswith(" L:"), what="the status row again")
            s.send(b"q")
            self.assertEqual(s.wait_exit(), 0)

    def test_esc_at_the_scope_question_then_enter_searches(self):
        with Session() as s:
            self.start(s)
            s.send(b"f")
            s.wait_for_text("Text to find:")
            s.send(b"needle\r")
            s.wait_for_text("<G>lobal or <L>ocal search? G")
            s.send(b"\x1b")
            s.wait_for(lambda scr: scr.row(25).startswith(" L:"), what="the status row after Esc")
            screen = s.capture()
            self.assertEqual(screen.row(2, 1, 7), "Line 1 ")  # nothing searched yet
            s.send(b"\r")  # the new text, searched as a repeat
            screen = s.wait_for(lambda scr: scr.row(12).startswith("Line 40 holds"), what="line 40 on row 12")
            x = screen.row(12).find("Needle") + 1
            self.assertEqual(screen.row_attrs(12, x, x + 5), [MATCH] * 6, screen.dump())
            s.send(b"q")
            self.assertEqual(s.wait_exit(), 0)

    def test_marking_on_a_page_scrolled_sideways(self):
        with Session() as s:
            self.start(s)
            s.keys("tab")  # 8 columns to the right
            s.wait_for(lambda scr: scr.row(2, 1, 1) == "\u00ab", what="the left marker")
            self.find_needle(s)
            screen = s.wait_for(lambda scr: "the Needle here" in scr.row(12), what="line 40 scrolled")
            x = screen.row(12).find("Needle") + 1
            self.assertEqual(x, len("Line 40 holds the ") + 1 - 8)
            self.assertEqual(screen.row_attrs(12, x, x + 5), [MATCH] * 6, screen.dump())
            self.assertNotIn(MATCH, screen.row_attrs(12, 1, x - 1) + screen.row_attrs(12, x + 6, 80))
            s.send(b"q")
            self.assertEqual(s.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
