"""docview end to end, as a reader uses it in a terminal: the first page and its status rows,
the line and page keys, sideways scrolling with its markers, the colour key, both ways to quit,
the colour argument, 25 and 50 rows, a resize, Ctrl-C, and the terminal left as it was found."""

import tempfile
import unittest

from harness import KEYS, Document, Session, build_document

UP_DOWN = "\u2191/\u2193"  # CP437 18h and 19h as the terminal shows them
BOTTOM_HINTS = UP_DOWN + ", PgUp/Dn,Hm,End, <F>ind, <R>epeat, <P>rint, <T>o file, <Q>uit "


def bottom_row(last, percent):
    return " L:" + "%5d%4d%%" % (last, percent) + " " + BOTTOM_HINTS


def top_row(title):
    right = " <H>elp, <I>nfo "
    return title + " " * (80 - len(title) - len(right)) + right


class ViewerCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="dv-e2e-docs-")
        lines = ["Line %d" % i for i in range(1, 101)]
        lines[4] = "Line 5 " + "".join(chr(ord("a") + i % 26) for i in range(113))  # 120 columns
        cls.doc = Document(lines, title="E2E document", status_attr=0x4F, text_attr=0x1E,
                           high1_attr=0x1A, high2_attr=0x1B, high3_attr=0x1C)
        cls.viewer = build_document(cls.doc, cls.tmp.name, "viewer")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def start(self, session, args=(), env=None):
        session.run([self.viewer] + list(args), program_env=env or {})
        return session.wait_for(lambda s: s.row(s.height).startswith(" L:"), what="the first page")

    def assert_page(self, screen, first_line, rows=25):
        for r in range(2, rows):
            n = first_line + r - 2
            self.assertEqual(screen.row(r, 1, len("Line %d" % n) + 1).rstrip(), "Line %d" % n,
                             "text row %d\n%s" % (r, screen.dump()))

    def assert_restored(self, session, code):
        self.assertEqual(session.wait_exit(), code)
        before, after = session.stty_before_after()
        self.assertEqual(before, after, "terminal modes differ after the program")
        screen = session.wait_for_text("PROMPT$")
        self.assertFalse(screen.alternate_on)
        self.assertTrue(screen.cursor_visible)
        return screen


class FirstPage(ViewerCase):
    def test_first_page_and_status_rows_at_25_and_50_rows(self):
        for rows in (25, 50):
            with Session(rows=rows) as s:
                screen = self.start(s)
                self.assertEqual(screen.row(1), top_row("E2E document"))
                last = rows - 2
                self.assertEqual(screen.row(rows), bottom_row(last, last))
                self.assert_page(screen, 1, rows)
                self.assertEqual(screen.row_attrs(1), [0x70] * 80)      # scheme 0
                self.assertEqual(screen.row_attrs(rows), [0x70] * 80)
                self.assertEqual(screen.row_attrs(2), [0x07] * 80)
                self.assertFalse(screen.cursor_visible)
                self.assertTrue(screen.alternate_on)
                self.assertEqual(screen.row(6, 80, 80), "\u00bb")         # line 5 goes on
                s.send(b"q")
                self.assert_restored(s, 0)

    def test_a_terminal_without_an_alternate_screen_is_left_cleared(self):
        with Session(term="linux") as s:  # the Linux console: eight colours, no alternate screen
            screen = self.start(s)
            self.assertEqual(screen.row(1), top_row("E2E document"))
            self.assertEqual(screen.attr(1, 1, bold_is_bright=True), 0x70)
            s.keys("pgdn")
            s.wait_for(lambda scr: scr.row(2, 1, 8).rstrip() == "Line 23", what="a page down")
            s.send(b"q")
            screen = self.assert_restored(s, 0)
            self.assertTrue(screen.row(1).startswith("PROMPT$"), screen.dump())
            self.assertEqual(screen.text().replace("PROMPT$", "").strip(), "")


class Navigation(ViewerCase):
    def test_line_and_page_keys(self):
        with Session() as s:
            self.start(s)
            steps = [
                ("down", 2, 24), ("down", 3, 25), ("up", 2, 24), (" ", 3, 25), ("up", 2, 24),
                ("up", 1, 23), ("up", 1, 23),                      # refused at the top
                ("pgdn", 23, 45), ("pgdn", 45, 67), ("pgup", 23, 45), ("pgup", 1, 23),
                ("end", 78, 100), ("down", 78, 100), ("pgdn", 78, 100),  # refused at the end
                ("home", 1, 23), ("ctrl_pgdn", 78, 100), ("ctrl_pgup", 1, 23),
            ]
            for key, first, last in steps:
                s.send(KEYS.get(key, key.encode()))
                screen = s.wait_for(lambda scr: scr.row(25) == bottom_row(last, last) and
                                    scr.row(2, 1, 8).rstrip() == "Line %d" % first,
                                    what="line %d on top after %s" % (first, key))
                self.assert_page(screen, first)
                self.assertEqual(screen.row_attrs(24), [0x07] * 80)
            s.send(b"q")
            self.assert_restored(s, 0)

    def test_sideways_scrolling_and_its_markers(self):
        with Session() as s:
            screen = self.start(s)
            self.assertEqual(screen.row(6, 80, 80), "\u00bb")
            self.assertEqual(screen.row(2, 1, 1), "L")
            s.keys("right")
            screen = s.wait_for(lambda scr: scr.row(2, 1, 1) == "\u00ab", what="the left marker")
            for r in range(2, 25):
                self.assertEqual(screen.row(r, 1, 1), "\u00ab", "row %d" % r)
            # Offset 1: the marker stands where the first hidden column was, the text goes on
            # from the first column that is not hidden.
            self.assertEqual(screen.row(2, 2, 7), "ne 1  ")
            s.keys("tab")  # offset 9
            screen = s.wait_for(lambda scr: scr.row(6, 2, 4) == "def", what="offset 9")
            self.assertEqual(screen.row(2, 2, 80).strip(), "")  # line 1 lies left of the window
            self.assertEqual(screen.row(6, 80, 80), "\u00bb")
            s.keys("shift_tab", "shift_tab")
            screen = s.wait_for(lambda scr: scr.row(2, 1, 6) == "Line 1", what="offset 0")
            self.assertEqual(screen.row(3, 1, 6), "Line 2")
            s.keys("ctrl_right")
            s.wait_for(lambda scr: scr.row(6, 1, 3) == "\u00abcd", what="offset 8")
            s.keys("ctrl_left")
            s.wait_for(lambda scr: scr.row(2, 1, 6) == "Line 1", what="offset 0 again")
            s.send(b"q")
            self.assert_restored(s, 0)

    def test_colour_key_cycles_the_schemes(self):
        with Session() as s:
            self.start(s)
            s.keys("alt_c")  # scheme 1: the document's own colours
            # Waits for the last cell written as well as the first: a capture may fall mid-frame.
            screen = s.wait_for(lambda scr: scr.attr(1, 1) == 0x4F and scr.attr(80, 25) == 0x4F,
                                what="scheme 1")
            self.assertEqual(screen.row_attrs(25), [0x4F] * 80)
            self.assertEqual(screen.attr(1, 2), 0x1E)
            s.keys("alt_c")  # scheme 2
            screen = s.wait_for(lambda scr: scr.attr(1, 1) == 0x40 and scr.attr(80, 25) == 0x40,
                                what="scheme 2")
            self.assertEqual(screen.attr(1, 2), 0x07)
            self.assertEqual(screen.row(1), top_row("E2E document"))
            s.send(b"q")
            self.assert_restored(s, 0)


class Quitting(ViewerCase):
    def test_plain_q_quits_at_once(self):
        with Session() as s:
            self.start(s)
            s.send(b"Q")
            self.assert_restored(s, 0)

    def test_esc_asks_first(self):
        for answer in (b"\r", b"y"):
            with Session() as s:
                self.start(s)
                s.keys("esc")
                screen = s.wait_for(lambda scr: scr.row(25, 1, 17) == "  Quit? (Y/N) Y  ", what="the question")
                self.assertEqual(screen.row_attrs(25, 1, 17), [0x07] * 17)
                self.assertTrue(screen.cursor_visible)
                self.assertEqual((screen.cursor_x, screen.cursor_y), (15, 25))
                s.send(b"n")
                screen = s.wait_for(lambda scr: scr.row(25) == bottom_row(23, 23), what="the status row back")
                self.assertFalse(screen.cursor_visible)
                s.keys("esc")
                s.wait_for(lambda scr: scr.row(25, 1, 17) == "  Quit? (Y/N) Y  ", what="the question again")
                s.send(answer)
                self.assert_restored(s, 0)

    def test_ctrl_c_ends_with_exit_code_255(self):
        with Session() as s:
            self.start(s)
            s.keys("ctrl_c")
            self.assert_restored(s, 255)


class ColourArgument(ViewerCase):
    def test_a_scheme_number_picks_the_scheme(self):
        with Session() as s:
            screen = self.start(s, ["5"])
            self.assertEqual(screen.attr(1, 1), 0x4F)
            self.assertEqual(screen.attr(1, 2), 0x0F)
            s.keys("alt_c")  # goes on from the document's scheme (0), not from the argument
            s.wait_for(lambda scr: scr.attr(1, 1) == 0x4F and scr.attr(1, 2) == 0x1E, what="scheme 1")
            s.send(b"q")
            self.assert_restored(s, 0)

    def test_an_invalid_number_prints_the_valid_range_after_the_screen_is_back(self):
        for arg in ("19", "-1", "x"):
            with Session() as s:
                s.run([self.viewer, arg])
                screen = self.assert_restored(s, 0)
                lines = screen.lines()
                at = lines.index("Valid colours 0..18")
                self.assertEqual(lines[at - 1], "", "an empty line comes first")
                self.assertTrue(lines[at + 1].startswith("PROMPT$"))

    def test_two_arguments_are_ignored(self):
        with Session() as s:
            screen = self.start(s, ["5", "6"])
            self.assertEqual(screen.attr(1, 1), 0x70)
            s.send(b"q")
            self.assert_restored(s, 0)


class Resizing(ViewerCase):
    def test_a_resize_repaints_and_the_page_follows_the_terminal_height(self):
        with Session() as s:
            self.start(s)
            s.keys("down")
            s.wait_for(lambda scr: scr.row(25) == bottom_row(24, 24), what="line 2 on top")
            s.resize(80, 50)
            # The page is laid out anew for 50 rows at once, without a key, nothing garbled.
            screen = s.wait_for(lambda scr: scr.height == 50 and scr.row(50) == bottom_row(49, 49),
                                what="the 50-row terminal")
            self.assertEqual(screen.row(1), top_row("E2E document"))
            self.assert_page(screen, 2, 50)
            s.keys("down")
            screen = s.wait_for(lambda scr: scr.row(50) == bottom_row(50, 50), what="the 50-row layout")
            self.assertEqual(screen.row(1), top_row("E2E document"))
            self.assert_page(screen, 3, 50)
            s.keys("pgdn")  # 50 rows page by 47 lines
            s.wait_for(lambda scr: scr.row(2, 1, 8).rstrip() == "Line 50", what="a 50-row page")
            s.resize(80, 30)
            s.keys("up")
            screen = s.wait_for(lambda scr: scr.row(30) == bottom_row(76, 76), what="the 30-row layout")
            self.assertEqual(screen.row(1), top_row("E2E document"))
            self.assert_page(screen, 49, 30)
            s.resize(70, 30)
            s.wait_for_text("needs at least 80 x 20")
            s.resize(80, 25)
            screen = s.wait_for(lambda scr: scr.height == 25 and "Line 49" in scr.row(2),
                                what="the page back at 25 rows")
            self.assertNotIn("needs at least", screen)
            s.keys("down")
            screen = s.wait_for(lambda scr: scr.row(25) == bottom_row(72, 72), what="the 25-row layout")
            self.assert_page(screen, 50, 25)
            s.send(b"q")
            self.assert_restored(s, 0)

    def test_a_question_moves_to_the_new_bottom_row_at_once(self):
        with Session() as s:
            self.start(s)
            s.send(b"f")
            s.wait_for_text("Text to find:")
            s.send(b"Line 3")
            s.wait_for(lambda scr: "Line 3" in scr.row(25), what="the typed text")
            column = s.capture().cursor_x
            for rows in (40, 22):
                s.resize(80, rows)
                # Without a key: the question, what was typed and the cursor on the new bottom
                # row, the page laid out above it.
                screen = s.wait_for(lambda scr: scr.height == rows and "Text to find:" in scr.row(rows)
                                    and "Line 3" in scr.row(rows) and scr.row(2).startswith("Line 1 ")
                                    and scr.row(rows - 1).startswith("Line %d " % (rows - 2)),
                                    timeout=3, what="the question on row %d" % rows)
                self.assertEqual((screen.cursor_x, screen.cursor_y), (column, rows), screen.dump())
                self.assert_page(screen, 1, rows)
                self.assertEqual(screen.row(1), top_row("E2E document"))
            s.send(b"0")  # typing goes on in the moved field
            s.wait_for(lambda scr: "Line 30" in scr.row(22), what="the typed text on row 22")
            s.send(b"\r")
            s.wait_for_text("<G>lobal or <L>ocal search? G")
            s.resize(80, 30)
            s.wait_for(lambda scr: scr.height == 30 and "<G>lobal or <L>ocal search? G" in scr.row(30), timeout=3,
                       what="the second question on row 30")
            s.send(b"\r")
            screen = s.wait_for(lambda scr: scr.row(30).startswith(" L:"), what="the status row after the search")
            self.assertIn("Line 30", screen.text())
            s.send(b"q")
            self.assert_restored(s, 0)

    def test_the_page_is_laid_out_anew_without_a_key(self):
        with Session() as s:
            self.start(s)
            s.resize(80, 50)
            s.wait_for(lambda scr: scr.row(50) == bottom_row(48, 48), timeout=3, what="the 50-row layout")
            s.send(b"q")
            self.assert_restored(s, 0)


if __name__ == "__main__":
    unittest.main()
