"""The browser's keys stay the browser's: zoom (Ctrl with + - 0, Ctrl with the wheel) zooms, and
zooming in makes the cells larger, each dot still on whole device pixels; find, print, reload,
full screen, developer tools, the address bar, back and forward are not cancelled. Tab is the
viewer's, but Tab right after Esc leaves the screen for the notice bar's buttons, where Enter
acts on the button and not on the viewer."""

import tempfile
import unittest

from page import Page, build_page, skip_unless_ready
from harness import Document

# Each key press as the page's own listener left it; the browser is then kept from acting on
# it (a reload would end the test), after the page has had its say.
RECORD = ("window.seen = []; window.addEventListener('keydown', (e) => {"
          " seen.push([e.key, e.ctrlKey, e.altKey, e.shiftKey, e.defaultPrevented]); e.preventDefault(); }); 1")
CELL = ("[document.getElementById('screen').width / 80,"
        " document.getElementById('screen').height / docview.page.rowsShown]")
CRISP = ("(c => c.width === Math.round(parseFloat(c.style.width) * devicePixelRatio) &&"
         " c.height === Math.round(parseFloat(c.style.height) * devicePixelRatio))(document.getElementById('screen'))")


class PageBrowserKeys(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        skip_unless_ready()
        cls.tmp = tempfile.TemporaryDirectory(prefix="dv-page-keys-")
        cls.page = build_page(Document(["Line %d %s" % (i, "x" * 100) for i in range(1, 200)], title="Keys"),
                              cls.tmp.name)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_the_browsers_keys_are_not_cancelled_and_the_pcs_are(self):
        kept = ["Ctrl+=", "Ctrl+-", "Ctrl+0", "Ctrl+Shift++", "Ctrl+f", "Ctrl+p", "Ctrl+r", "F5", "Shift+F5", "F11",
                "F12", "Ctrl+l", "Alt+ArrowLeft", "Alt+ArrowRight", "Ctrl+Shift+I", "Meta+f"]
        taken = ["PageDown", "Tab", "F1", "Escape", "q", "Ctrl+Home"]
        with Page() as p:
            p.open(self.page, rows=25)
            p.eval(RECORD)
            p.call(op="keys", keys=kept)
            seen = p.eval("seen")
            self.assertEqual(len(seen), len(kept))
            self.assertEqual([k for k, *_, prevented in seen if prevented], [])
            # The page's own keys are still its own: each of these is taken.
            p.eval("seen = []; 1")
            for key in taken:
                p.call(op="keys", keys=[key])
                self.assertTrue(p.eval("seen[seen.length - 1][4]"), key)
                p.eval("seen = []; 1")
                if key == "F1":
                    p.press("esc")

    def test_zooming_in_makes_the_cells_larger_on_whole_pixels_and_ctrl_wheel_is_the_browsers(self):
        with Page() as p:
            p.open(self.page, rows=25)  # 800x400: one device pixel a dot
            self.assertEqual(p.eval(CELL), [8, 16])
            last = [8, 16]
            # The browser's zoom steps: the CSS pixels grow, the window's device pixels stay.
            for zoom in (1.1, 1.25, 1.5, 2):
                p.call(op="metrics", width=round(800 / zoom), height=round(400 / zoom), scale=zoom)
                p.settle()
                cell = p.eval(CELL)
                self.assertGreater(cell[0], last[0], zoom)
                self.assertGreaterEqual(cell[1], last[1], zoom)
                self.assertEqual(cell, [round(8 * zoom), round(16 * zoom)], zoom)
                self.assertTrue(p.eval(CRISP), zoom)
                last = cell
            self.assertEqual(p.screen().row(2)[:6], "Line 1")
            # And back to the first zoom: the first cells.
            p.call(op="metrics", width=800, height=400, scale=1)
            p.settle()
            self.assertEqual(p.eval(CELL), [8, 16])
            p.eval("window.wheels = []; window.addEventListener('wheel', (e) => wheels.push(e.defaultPrevented)); 1")
            p.call(op="wheel", deltaY=120, modifiers=2)
            p.call(op="wait", expr="wheels.length > 0")
            self.assertEqual(p.eval("wheels"), [False])
            self.assertEqual(p.screen().row(2)[:6], "Line 1")

    def test_esc_then_tab_reaches_the_notice_bar_where_enter_is_the_buttons(self):
        with Page() as p:
            p.open(self.page, rows=25)
            p.press("tab")  # the viewer's: sideways
            self.assertFalse(p.screen().row(2).startswith("Line 1"))
            self.assertEqual(p.eval("document.activeElement.id"), "screen")
            p.eval("docview.page.notice('A notice'); 1")
            p.call(op="keys", keys=["Escape", "Tab"])
            self.assertEqual(p.eval("document.activeElement.id"), "notice-close")
            before = p.eval("docview.page.inputsGiven")
            p.call(op="keys", keys=["Enter"])
            p.call(op="wait", expr="document.getElementById('notice').hidden")
            self.assertEqual(p.eval("docview.page.inputsGiven"), before)  # not the viewer's Enter
            self.assertEqual(p.eval("document.activeElement.id"), "screen")


if __name__ == "__main__":
    unittest.main()
