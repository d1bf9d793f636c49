"""The manual as a page (docpack docs/manual.dvs --html) against docview in a terminal: the same
keys give the same screens, characters and colours, step by step from the first screen, and
every page of the manual from the first to the last."""

import os
import re
import subprocess
import tempfile
import unittest

from page import Page, assert_same_screens, compare, skip_unless_ready, step_keys
from harness import Session, docpack, docview

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# From the section menu at start through paging, sideways scrolling, the section keys, the colour
# key, the information screen, the missing help file and the menu again.
STEPS = ["down", "down", "enter", "pgdn", "pgdn", "end", "home", "ctrl_end", "ctrl_home", "right", "tab",
         "shift_tab", "left", "+", "+", "-", "down", "up", "c", "c", "i", "esc", "f1", "esc", "m", "end",
         "left", "up", "enter", "f10", "esc"]


class ManualPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page_file = skip_unless_ready()
        cls.tmp = tempfile.TemporaryDirectory(prefix="dv-page-manual-")
        cls.manual = os.path.join(cls.tmp.name, "manual.html")
        subprocess.run([docpack(), os.path.join(ROOT, "docs", "manual.dvs"), "--html", "-o", cls.manual,
                        "--viewer", cls.page_file], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def start_both(self, s, p):
        """docview in tmux and the manual's page, both on the section menu they open with."""
        s.run([docview()], program_env={"PATH": "/usr/bin:/bin"})
        s.wait_for(lambda scr: "Moving around" in scr.text(), what="the section menu")
        s.settle()
        p.open(self.manual, rows=25)
        self.assertEqual(compare(s.capture(), p.screen()), [])

    def test_the_same_screens_as_the_terminal(self):
        with Session(rows=25) as s, Page() as p:
            self.start_both(s, p)
            self.assertEqual(p.eval("document.title"), "docview manual")
            assert_same_screens(self, s, p, STEPS)

    def test_every_page_of_the_manual_as_the_terminal_shows_it(self):
        with Session(rows=25) as s, Page() as p:
            self.start_both(s, p)
            assert_same_screens(self, s, p, ["enter", "home"])  # from the menu to the first page
            last_status = None
            for n in range(200):
                terminal, page = s.capture(), p.screen()
                diff = compare(terminal, page)
                self.assertEqual(diff, [], "page %d:\n%s\npage:\n%s" % (n + 1, "\n".join(diff), page.dump()))
                if page.row(25) == last_status:
                    break  # PgDn on the last page changes nothing
                last_status = page.row(25)
                s.send(step_keys("pgdn")[0])
                s.settle()
                p.press("pgdn")
            self.assertIn("100%", last_status)

    def test_a_page_from_markdown_beside_its_viewer(self):
        readme = os.path.join(ROOT, "README.md")
        viewer, page = os.path.join(self.tmp.name, "readme"), os.path.join(self.tmp.name, "readme.html")
        subprocess.run([docpack(), readme, "-o", viewer], check=True, stderr=subprocess.DEVNULL)
        subprocess.run([docpack(), readme, "--html", "-o", page, "--viewer", self.page_file], check=True,
                       stderr=subprocess.DEVNULL)
        with Session(rows=25) as s, Page() as p:
            s.run([viewer], program_env={"PATH": "/usr/bin:/bin"})
            s.wait_for(lambda scr: scr.row(25).strip() != "", what="the first screen")
            s.settle()
            p.open(page, rows=25)
            self.assertEqual(compare(s.capture(), p.screen()), [])
            assert_same_screens(self, s, p, ["enter", "pgdn", "pgdn", "end"])

    def test_the_page_is_one_file_that_asks_for_nothing_outside(self):
        with open(self.manual, encoding="utf-8") as f:
            html = f.read()
        # The carried module and font are data, not markup; the icon is a data: address (its
        # SVG names its namespace, which is no request).
        html = re.sub(r'(id="docview-(?:wasm|font)">)[^<]*', r"\1", html)
        icon = re.search(r'<link rel="icon" href="([^"]*)">', html)
        self.assertTrue(icon and icon.group(1).startswith("data:image/svg+xml,"), icon)
        html = html.replace(icon.group(0), "")
        for outside in ("src=", "href=", "http:", "https:", "@import", "url("):
            self.assertNotIn(outside, html.replace("URL.createObjectURL", ""), outside)


if __name__ == "__main__":
    unittest.main()
