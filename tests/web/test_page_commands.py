"""The commands in the page beside the terminal: the section menu and a search with its marking
show the same screens; a file sent from the page downloads with the bytes the terminal viewer
writes; printing downloads the printer stream the terminal's LPT1 gets and offers it as text
for the browser's print dialog; a run-program tag says that a page cannot run programs."""

import os
import tempfile
import unittest

from page import Page, assert_same_screens, build_page, compare, skip_unless_ready, step_keys
from harness import Document, Session, build_document


class PageCommands(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        skip_unless_ready()
        cls.tmp = tempfile.TemporaryDirectory(prefix="dv-page-commands-")
        lines = ["Title page"]
        starts, menu = [], []
        for k in range(1, 5):
            starts.append(len(lines) + 1)
            menu.append("Chapter %d" % k)
            lines += ["Chapter %d" % k] + ["Line %d.%d" % (k, i) for i in range(1, 30)]
        lines[40] = "Line 2.10 holds the Needle here"
        lines[70] = "\x06Line 3.10\x05 also has a needle \x82t\x82"
        lines[100] = "\xC9\xCD\xBB box \x06bold\x05"
        cls.lines = lines
        doc = Document(lines, section_starts=starts, menu=menu, title="Commands document", left_margin=2)
        cls.viewer = build_document(doc, cls.tmp.name)
        cls.page = build_page(doc, cls.tmp.name)
        tags = Document(["Top line", "[X:greet one]Say hello", "Bottom line"], title="Tags")
        cls.tags_page = build_page(tags, cls.tmp.name, "tags")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def start_both(self, s, p, env=None):
        s.run([self.viewer], program_env=env or {})
        s.wait_for(lambda scr: "Chapter 4" in scr.text(), what="the section menu")
        s.settle()
        p.open(self.page, rows=25)
        self.assertEqual(compare(s.capture(), p.screen()), [])

    def assert_downloaded(self, p, name, terminal_file):
        """The page's one download is `name`, with the bytes of the terminal's file; those bytes."""
        downloads = p.wait_downloads(1)
        self.assertEqual([d["name"] for d in downloads], [name])
        with open(terminal_file, "rb") as f:
            expected = f.read()
        with open(downloads[0]["path"], "rb") as f:
            self.assertEqual(f.read(), expected)
        return expected

    def test_section_menu_and_search_with_marking(self):
        with Session(rows=25) as s, Page() as p:
            self.start_both(s, p)
            assert_same_screens(self, s, p, ["down", "right", "left", "enter", "m", "end", "esc", "f10", "up", "enter"])
            # Find, both questions, the match marked; Enter repeats; a repeat that finds nothing.
            assert_same_screens(self, s, p, ["f", "needle", "enter", "enter", "enter", "r"])
            page = p.screen()
            self.assertEqual(page.row(25).strip()[:2], "L:", page.dump())

    def test_send_to_file_downloads_what_the_terminal_writes(self):
        with Session(rows=25) as s, Page() as p:
            self.start_both(s, p)
            terminal_file = s.path("sent.txt")
            for data in (b"\r", b"t", b"w", terminal_file.encode() + b"\r"):
                s.send(data)
                s.settle()
            p.press("enter", "t", "w", "sent.txt", "enter")
            expected = self.assert_downloaded(p, "sent.txt", terminal_file)
            self.assertIn(b"<bold>", expected)

            # Sent again under the same name: the page's own disk has it, so the viewer asks
            # before it overwrites, as it does on the terminal; the answer N downloads nothing.
            p.press("t", "w", "sent.txt", "enter")
            self.assertIn("already exists", p.screen().row(25), p.screen().dump())
            p.press("n")
            self.assertEqual(len(p.wait_downloads(1)), 1)

    def test_printing_downloads_the_stream_and_prints_as_text(self):
        with Session(rows=25) as s, Page() as p:
            target = os.path.join(self.tmp.name, "lpt1.prn")
            self.start_both(s, p, {"DOCVIEW_PRINTER": target})
            keys = ["enter", "p", "h", "s", "enter", "enter", "enter"]
            for step in keys:
                s.send(step_keys(step)[0])
                s.settle()
            p.press(*keys)
            self.assert_downloaded(p, "LPT1.pcl", target)
            # Print as text: the pages without the printer's codes, through the print dialog.
            p.eval("window.printed = null; window.print = () => { window.printed ="
                   " [...document.querySelectorAll('#print-text pre')].map(e => e.textContent); }; 1")
            self.assertFalse(p.eval("document.getElementById('notice').hidden"))
            p.eval("document.getElementById('notice-print').click(); 1")
            printed = p.eval("window.printed")
            self.assertEqual(len(printed), 1)
            self.assertIn("Chapter 1\n", printed[0])
            self.assertIn("  Line 1.29\n", printed[0])
            self.assertNotIn("\x1b", printed[0])
            self.assertEqual(compare(s.capture(), p.screen()), [])

    def test_a_run_program_tag_says_the_page_cannot_run_programs(self):
        with Page() as p:
            p.open(self.tags_page, rows=25)
            p.press("x")
            # The launcher's own "not found" on the screen, and the page's notice saying why.
            page = p.screen()
            self.assertIn("GREET not found.  Press any key.", page, page.dump())
            self.assertEqual(p.eval("document.getElementById('notice').hidden ? '' :"
                                    " document.getElementById('notice-text').textContent"),
                             "Programs cannot be run from a web page (GREET).")
            p.press("enter")
            page = p.screen()
            self.assertEqual(page.row(3).rstrip(), "Say hello", page.dump())


if __name__ == "__main__":
    unittest.main()
