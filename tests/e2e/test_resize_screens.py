"""The screens that wait for a key follow a resize of the pane at once, without a key: the
information box stands over the page laid out for the new height, the choice among tag lines
keeps its prompt on the new bottom row and its highlight on its line (or, when its line is gone,
on the first tag shown), and a launcher's message fills the new height (it fills the display from
the BIOS's rows whenever it is drawn, so a resize leaves it whole)."""

import os
import shutil
import tempfile
import unittest

from harness import Document, Session, build_document

TAG_PROMPT = " Select program to execute with arrow keys, Press Enter or X to execute, or Esc "


class ResizeWhileAScreenWaits(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="dv-e2e-resize-")
        self.bin = os.path.join(self.work, "bin")
        os.mkdir(self.bin)
        os.mkdir(os.path.join(self.work, "drive-c"))

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def start(self, session, lines, **fields):
        viewer = build_document(Document(lines=lines, **fields), self.work)
        env = {"PATH": self.bin + ":/usr/bin:/bin", "DOCVIEW_DRIVE_C": os.path.join(self.work, "drive-c")}
        session.run([viewer], program_env=env, cwd=self.work)
        return session.wait_for(lambda scr: scr.row(2).startswith(lines[0]), what="the first page")

    def resize(self, session, rows, predicate, what):
        session.resize(80, rows)
        return session.wait_for(lambda scr: scr.height == rows and predicate(scr), what=what)

    def test_the_information_box_stands_over_the_page_of_the_new_height(self):
        lines = ["Page line %d" % i for i in range(1, 101)]
        with Session(rows=25) as s:
            self.start(s, lines, info=["Information line one"])
            s.send(b"i")
            s.wait_for(lambda scr: "Information line one" in scr.row(8), what="the information box")
            for rows in (40, 22):
                # The page below the box reaches the new row above the bottom status row.
                boxed = self.resize(s, rows, lambda scr, rows=rows: scr.row(rows - 1).startswith(
                    "Page line %d" % (rows - 2)) and "Information line one" in scr.row(8),
                    "the page of %d rows under the box" % rows)
                s.send(b" ")
                page = s.wait_for(lambda scr: "Information line one" not in scr.text(), what="the page back")
                # Outside the box, the screen under it was already the page of the new height.
                for y in list(range(1, 6)) + list(range(21, rows + 1)):
                    self.assertEqual(boxed.row(y), page.row(y), "row %d at %d rows" % (y, rows))
                    self.assertEqual(boxed.row_attrs(y), page.row_attrs(y), "row %d at %d rows" % (y, rows))
                if rows == 40:
                    s.send(b"i")
                    s.wait_for(lambda scr: "Information line one" in scr.row(8), what="the box again")
            s.send(b"q")
            self.assertEqual(s.wait_exit(), 0)

    def test_the_choice_of_a_tag_keeps_its_prompt_on_the_bottom_row(self):
        lines = ["Top line"] + ["Page line %d" % i for i in range(2, 60)]
        lines[2] = "[X:hello]Run hello"
        lines[22] = "[X:hello again]Run hello again"
        with Session(rows=25) as s:
            self.start(s, lines)
            s.send(b"x")
            s.wait_for(lambda scr: scr.row(25) == TAG_PROMPT, what="the tag prompt")
            s.keys("down")  # the second tag, on the page's last row
            s.wait_for(lambda scr: scr.attr(1, 24) != scr.attr(1, 23), what="the second tag highlighted")
            grown = self.resize(s, 35, lambda scr: scr.row(35) == TAG_PROMPT and
                                scr.row(34).startswith("Page line 33"), "the prompt on row 35")
            self.assertEqual(grown.row(25).rstrip(), "Page line 24", "the old bottom row is page again")
            self.assertNotEqual(grown.attr(1, 24), grown.attr(1, 23), "the highlight stays on its line")
            self.assertEqual(grown.attr(1, 4), grown.attr(1, 5))
            # Shrunk past the highlighted line: the highlight goes to the first tag shown.
            shrunk = self.resize(s, 22, lambda scr: scr.row(22) == TAG_PROMPT and scr.attr(1, 4) != scr.attr(1, 5) and
                                 scr.row(4).startswith("Run hello") and scr.row(21).startswith("Page line 20"),
                                 "the prompt on row 22, the first tag highlighted")
            self.assertEqual(shrunk.row(21).rstrip(), "Page line 20")
            self.assertEqual(shrunk.row(4).rstrip(), "Run hello")
            s.keys("esc")
            page = s.wait_for(lambda scr: TAG_PROMPT not in scr.text(), what="the page after the choice")
            self.assertEqual(page.attr(1, 4), page.attr(1, 5))
            s.send(b"q")
            self.assertEqual(s.wait_exit(), 0)

    def test_a_launchers_message_fills_the_new_height(self):
        lines = ["Top line", "[X:nosuchprogram]Missing"] + ["Page line %d" % i for i in range(3, 80)]
        with Session(rows=40) as s:
            self.start(s, lines)
            self.resize(s, 25, lambda scr: scr.row(24).startswith("Page line 23"), "the page of 25 rows")
            s.send(b"x")
            s.wait_for_text("NOSUCHPROGRAM not found.  Press any key.")
            screen = self.resize(s, 40, lambda scr: "NOSUCHPROGRAM not found" in scr.row(10) and
                                 scr.attr(1, 40) == 0x07, "the message over 40 rows")
            for y in range(1, 41):
                if y != 10:
                    self.assertEqual(screen.row(y).strip(), "", "row %d" % y)
            s.send(b" ")
            s.wait_for(lambda scr: scr.row(3).startswith("Missing") and scr.row(39).startswith("Page line 38"),
                       what="the page of 40 rows after the message")
            s.send(b"q")
            self.assertEqual(s.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
