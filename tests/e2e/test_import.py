"""docpack end to end on Markdown: this project's README packed into the real viewer opens on its
section menu, every page reads without sideways scrolling outside code, a table is drawn in box
characters, and a tilde shows."""

import os
import subprocess
import tempfile
import unittest

from harness import KEYS, Session, docpack, docview

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")


class ImportedReadme(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="dv-e2e-import-")
        cls.viewer = os.path.join(cls.tmp.name, "readme")
        built = subprocess.run([docpack(), README, "-o", cls.viewer, "--viewer", docview()],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        assert built.returncode == 0, built.stderr.decode()
        assert b"warning" not in built.stderr, built.stderr.decode()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_menu_then_every_page_fits_the_screen(self):
        with Session(rows=25) as s:
            s.run([self.viewer], program_env={"PATH": "/usr/bin:/bin"})
            screen = s.wait_for(lambda scr: "Select with arrow keys" in scr.row(scr.height), what="the menu")
            for entry in ("docview", "Making a document", "Settings", "Layout"):
                self.assertIn(entry, screen.text())
            s.send(KEYS["enter"])
            screen = s.wait_for(lambda scr: "docview is a text-mode" in scr.text(), what="the first section")
            seen_table = seen_tilde = False
            for _ in range(12):  # the README is a few pages long
                for y in range(2, screen.height):
                    row = screen.row(y)
                    if row.endswith("\u00bb"):
                        # Only code (set in beyond the margin) runs past the right edge.
                        self.assertTrue(row.startswith("     "), row)
                seen_table = seen_table or ("\u2502" in screen.text() and "\u2550" in screen.text())
                seen_tilde = seen_tilde or "\u2248/" in screen.text()
                if "100%" in screen.row(screen.height):
                    break
                before = screen.text()
                s.send(KEYS["pgdn"])
                screen = s.wait_for(lambda scr: scr.text() != before, timeout=3, what="the next page")
            self.assertTrue(seen_table)
            self.assertTrue(seen_tilde)


if __name__ == "__main__":
    unittest.main()
