"""DOCVIEW_MOUSE under tmux, with the bytes a terminal sends for the mouse (SGR reports): with the
setting on, a click on a menu entry opens its section, the wheel scrolls, a click on a tag line
runs it, and the terminal's mouse reporting is on only while docview's screen is (off around a
child program, a suspend, a fatal signal and the end); with the setting off the same bytes do
nothing visible and no mouse mode is ever switched on."""

import os
import signal
import tempfile
import unittest

from harness import KEYS, Document, Session, build_document
from test_real_terminals import PtyViewer

SECTIONS = (("Getting started", 1), ("The garden", 30), ("Harvest", 60))
TAG_LINE = 63


def document_lines():
    lines = ["Text line %d" % i for i in range(1, 91)]
    for name, start in SECTIONS:
        lines[start - 1] = "%s begins here" % name
    lines[TAG_LINE - 1] = "[X:true]Run the harvest tool"
    return lines


def press(x, y):
    return b"\x1b[<0;%d;%dM" % (x, y)


def click(x, y):
    return press(x, y) + b"\x1b[<0;%d;%dm" % (x, y)


WHEEL_UP, WHEEL_DOWN = b"\x1b[<64;40;12M", b"\x1b[<65;40;12M"


def mouse_flags(s):
    """tmux's word on the pane's mouse modes: button reports (1000) and the SGR form (1006)."""
    out = s.tmux("display-message", "-p", "#{mouse_standard_flag}#{mouse_any_flag}#{mouse_sgr_flag}")
    return out.strip()


MOUSE_ON, MOUSE_OFF = "111", "000"


class Mouse(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="dv-e2e-mouse-")
        doc = Document(document_lines(), section_starts=[start for _, start in SECTIONS],
                       menu=[name for name, _ in SECTIONS], title="Mouse")
        cls.viewer = build_document(doc, cls.tmp.name, "viewer")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def start(self, s, env):
        s.run([self.viewer], program_env=env)
        return s.wait_for(lambda sc: "Harvest" in sc and "Select with arrow keys" in sc, what="the section menu")

    def test_a_click_opens_the_section_and_the_wheel_scrolls(self):
        with Session() as s:
            menu = self.start(s, {"DOCVIEW_MOUSE": "on"})
            self.assertEqual(mouse_flags(s), MOUSE_ON)
            x, y = menu.find("Harvest")
            s.send(click(x + 3, y))
            s.wait_for(lambda sc: sc.row(2).startswith("Harvest begins here"), what="the Harvest section")
            s.send(WHEEL_DOWN)
            s.wait_for(lambda sc: sc.row(2).startswith("Run the harvest tool"), what="three lines down")
            # A press elsewhere, the other buttons and releases do nothing, and never arrive as keys.
            s.send(click(40, 12) + b"\x1b[<2;5;2M\x1b[<2;5;2m\x1b[<0;5;2m")
            # The tag line on row 2 runs; the child gets the terminal without mouse reports.
            s.send(click(5, 2))
            screen = s.wait_for_text("Press any key to return to text viewer")
            self.assertIn("Executing TRUE", screen.text())
            self.assertEqual(mouse_flags(s), MOUSE_OFF, "mouse reports on for the child")
            s.send(b"k")
            s.wait_for(lambda sc: sc.alternate_on and sc.row(2).startswith("Run the harvest tool"),
                       what="the page back")
            self.assertEqual(mouse_flags(s), MOUSE_ON)
            s.send(WHEEL_UP)
            s.wait_for(lambda sc: sc.row(2).startswith("Harvest begins here"), what="three lines up")
            s.send(b"q")
            self.assertEqual(s.wait_exit(), 0)
            s.wait_for_text("PROMPT$")
            self.assertEqual(mouse_flags(s), MOUSE_OFF, "mouse reports left on for the shell")
            before, after = s.stty_before_after()
            self.assertEqual(before, after)

    def test_with_the_setting_off_the_same_bytes_do_nothing(self):
        for env in ({}, {"DOCVIEW_MOUSE": "off"}):
            with self.subTest(env=env), Session() as s:
                menu = self.start(s, env)
                self.assertEqual(mouse_flags(s), MOUSE_OFF)
                before = s.settle()
                x, y = menu.find("Harvest")
                s.send(click(x + 3, y) + WHEEL_DOWN + WHEEL_UP)
                after = s.settle()
                self.assertEqual(after.dump(), before.dump())
                self.assertEqual([[c.pc_attr() for c in r] for r in after.cells],
                                 [[c.pc_attr() for c in r] for r in before.cells])
                # The keys still work: the bytes left nothing half-read.
                s.keys("down", "enter")
                s.wait_for(lambda sc: sc.row(2).startswith("The garden begins here"), what="the second section")
                s.send(b"q")
                self.assertEqual(s.wait_exit(), 0)

    def test_reports_are_off_after_a_fatal_signal_and_while_suspended(self):
        with Session() as s:
            self.start(s, {"DOCVIEW_MOUSE": "on"})
            os.kill(s.pid_of(self.viewer), signal.SIGTERM)
            self.assertEqual(s.wait_exit(), 128 + signal.SIGTERM)
            s.wait_for_text("PROMPT$")
            self.assertEqual(mouse_flags(s), MOUSE_OFF)
        with Session() as s:
            # An interactive shell with job control, as a reader's.
            s.run(["sh", "-c", "PS1='SHELL$ ' exec sh -i"])
            s.wait_for_text("SHELL$")
            s.send("DOCVIEW_MOUSE=on %s\r" % self.viewer)
            s.wait_for_text("Select with arrow keys")
            self.assertEqual(mouse_flags(s), MOUSE_ON)
            s.send(KEYS["ctrl_z"])
            s.wait_for(lambda sc: not sc.alternate_on and "SHELL$" in sc.row(sc.cursor_y), what="the shell")
            self.assertEqual(mouse_flags(s), MOUSE_OFF)
            s.send("fg\r")
            s.wait_for(lambda sc: sc.alternate_on and "Select with arrow keys" in sc, what="the menu again")
            self.assertEqual(mouse_flags(s), MOUSE_ON)
            s.send(b"q")
            s.wait_for(lambda sc: not sc.alternate_on and "SHELL$" in sc.row(sc.cursor_y), what="the end")
            self.assertEqual(mouse_flags(s), MOUSE_OFF)

    def test_the_bytes_switch_reports_on_only_when_asked(self):
        # Straight on a pseudo-terminal, to see every byte docview writes.
        base = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "HOME": self.tmp.name,
                "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        for more, asked in (({"DOCVIEW_MOUSE": "on"}, True), ({}, False), ({"DOCVIEW_MOUSE": "off"}, False),
                            ({"DOCVIEW_MOUSE": "on", "TERM": "vt100"}, False)):
            with self.subTest(env=more):
                with PtyViewer(self.viewer, dict(base, **more)) as p:
                    p.read_until(lambda d: b"Select with arrow keys" in d)
                    p.send(b"q")
                    p.proc.wait(timeout=5)
                    p.read_until(lambda d: False, timeout=0.3)
                    data = p.data
                if asked:
                    on = data.index(b"\x1b[?1000h\x1b[?1006h")
                    self.assertLess(on, data.index(b"Select with arrow keys"))
                    self.assertIn(b"\x1b[?1006l\x1b[?1000l", data[on:])
                else:
                    self.assertIn(b"Select with arrow keys", data)
                    self.assertNotIn(b"\x1b[?1000", data)
                    self.assertNotIn(b"\x1b[?1006", data)


if __name__ == "__main__":
    unittest.main()
