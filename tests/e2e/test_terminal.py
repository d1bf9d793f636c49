"""The terminal layer for real, through the terminal probe under tmux: glyphs, colours on
16- and 8-colour terminals and on a monochrome adapter, the cursor, keys as terminals send
them, resizes, long work, pauses, a child program, suspend and resume, and the terminal left as
it was found on every way out."""

import os
import signal
import subprocess
import time
import unittest

from harness import KEYS, Session, Timeout, terminal_probe

CONTROL_GLYPHS = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def cp437_glyph(b):
    if b in (0x00, 0xFF):
        return " "
    if b < 0x20:
        return CONTROL_GLYPHS[b - 1]
    if b == 0x7F:
        return "⌂"
    return bytes([b]).decode("cp437")


class ProbeSession(Session):
    def start_probe(self, env=None):
        self.log = self.path("keys.log")
        self.pid_file = self.path("probe.pid")
        program_env = {"PROBE_LOG": self.log}
        program_env.update(env or {})
        self.run([terminal_probe()], program_env=program_env)
        return self.wait_for(lambda s: ("Last row %d" % self.rows_count) in s, what="the probe's screen")

    def logged(self):
        try:
            with open(self.log) as f:
                return f.read().split()
        except FileNotFoundError:
            return []

    def wait_logged(self, count, timeout=5.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            keys = self.logged()
            if len(keys) >= count:
                return keys
            time.sleep(0.02)
        raise Timeout("keys logged: %r" % self.logged())

    def assert_restored(self, test, code=None):
        got = self.wait_exit()
        if code is not None:
            test.assertEqual(got, code)
        before, after = self.stty_before_after()
        test.assertEqual(before, after, "terminal modes after the program differ from before")
        screen = self.wait_for_text("PROMPT$")
        test.assertFalse(screen.alternate_on, "still on the alternate screen")
        test.assertTrue(screen.cursor_visible, "cursor left hidden")
        modes = self.terminal_modes()
        test.assertFalse(modes["keypad"] or modes["cursor_keys"], "keypad mode left on")
        return screen


class Presentation(unittest.TestCase):
    def test_every_glyph_of_the_code_page(self):
        with ProbeSession() as s:
            screen = s.start_probe()
            for r in range(4):
                expected = "".join(cp437_glyph(r * 64 + c) for c in range(64))
                self.assertEqual(screen.row(2 + r, 1, 64), expected, "glyph row %d" % r)

    def test_sixteen_colours_with_blink_then_bright_backgrounds(self):
        with ProbeSession() as s:
            screen = s.start_probe()
            for attr in range(256):
                x, y = 1 + (attr & 15) * 5, 7 + (attr >> 4)
                cell = screen.cell(x, y)
                self.assertEqual(cell.pc_attr(), attr & 0x7F, "attribute %02X" % attr)
                self.assertEqual(cell.blink, bool(attr & 0x80), "blink of %02X" % attr)
            s.send(b"\x02")  # blink off: bit 7 is a bright background
            s.wait_for_text("blink=off")
            screen = s.settle()  # the header is written before the grid is repainted
            for attr in range(256):
                cell = screen.cell(1 + (attr & 15) * 5, 7 + (attr >> 4))
                self.assertEqual(cell.pc_attr(), attr, "attribute %02X" % attr)
                self.assertFalse(cell.blink)

    def test_palette_by_terminal_and_setting(self):
        # (TERM, environment, a form that must appear, forms that must not)
        cases = [
            ("tmux-256color", {"COLORTERM": "truecolor"}, "38;2;170;85;0", ["38;5;"]),
            ("tmux-256color", {}, "38;5;130", ["38;2;"]),
            ("tmux-256color", {"COLORTERM": "truecolor", "DOCVIEW_PALETTE": "terminal"}, "33m", ["38;2;", "38;5;"]),
        ]
        for term, env, present, absent in cases:
            with ProbeSession(term=term) as s:
                screen = s.start_probe(env)
                raw = s.tmux("capture-pane", "-e", "-p", "-N")
                self.assertIn(present, raw, "%s %r" % (term, env))
                for form in absent:
                    self.assertNotIn(form, raw, "%s %r" % (term, env))
                # Whatever the form, every cell shows its PC colours.
                for attr in range(256):
                    cell = screen.cell(1 + (attr & 15) * 5, 7 + (attr >> 4))
                    self.assertEqual(cell.pc_attr(), attr & 0x7F, "attribute %02X, %s %r" % (attr, term, env))

    def test_eight_colour_terminal_shows_bright_foregrounds_bold(self):
        with ProbeSession(term="screen") as s:
            screen = s.start_probe()
            # The terminal has 63 colour pairs for the 64 combinations of this screen: text in
            # its own background colour may show as a blank on that background instead, and
            # one combination of the 64 may be drawn in the nearest pair.
            deviations = []
            for attr in range(0x80):
                cell = screen.cell(1 + (attr & 15) * 5, 7 + (attr >> 4))
                self.assertLess(cell.fg, 8)
                self.assertEqual(cell.pc_attr() >> 4, attr >> 4, "background of %02X" % attr)
                same_colour = (attr & 7) == (attr >> 4)
                if cell.pc_attr(bold_is_bright=True) == attr and cell.bold == bool(attr & 8):
                    continue
                if same_colour and not attr & 8 and cell.ch == " ":
                    continue
                # Bright text on its own hue's dim background would be one colour where bold
                # does not brighten: it takes the nearest readable colour instead.
                if same_colour and attr & 8 and cell.fg != cell.bg and not cell.bold:
                    continue
                deviations.append(attr)
            self.assertLessEqual(len(deviations), 1, "attributes shown wrong: %r" % deviations)
            s.send(b"\x02")
            s.wait_for_text("blink=off")
            screen = s.settle()  # the header is written before the grid is repainted
            cell = screen.cell(1 + 0x0E * 5, 7 + 0x0C)  # C E: yellow on light red
            # No bright backgrounds: light red shows as magenta, not as the dim red it would
            # merge with.
            self.assertEqual(cell.pc_attr(bold_is_bright=True), 0x5E)

    def test_monochrome_adapter_shows_styles_not_colours(self):
        for env in ({"DOCVIEW_ADAPTER": "mda"}, {"NO_COLOR": "1"}):
            with ProbeSession() as s:
                screen = s.start_probe(env)
                at = lambda a: screen.cell(1 + (a & 15) * 5, 7 + (a >> 4))  # noqa: E731
                for a in range(256):
                    c = at(a)
                    self.assertIsNone(c.fg, "colour on a monochrome adapter (%02X)" % a)
                    self.assertIsNone(c.bg)
                # What the monitor hides shows in reverse video: a terminal never hides text.
                for a in (0x00, 0x08, 0x80, 0x88):
                    self.assertNotEqual(at(a).ch, " ", "attribute %02X" % a)
                    self.assertTrue(at(a).reverse, "attribute %02X" % a)
                self.assertEqual(at(0x07).ch, "0")                        # normal
                self.assertFalse(at(0x07).bold or at(0x07).underline or at(0x07).reverse)
                self.assertTrue(at(0x0F).bold)                            # intense
                self.assertTrue(at(0x01).underline)                       # underlined
                self.assertTrue(at(0x09).underline and at(0x09).bold)
                self.assertTrue(at(0x70).reverse)                         # reverse
                self.assertTrue(at(0x87).blink)

    def test_without_a_utf8_locale_glyphs_fall_back_to_ascii(self):
        with ProbeSession(lang="C") as s:
            screen = s.start_probe()
            self.assertEqual(screen.row(5, 1, 6), "++++-+")  # corners and junctions, a line
            self.assertEqual(screen.row(4, 1, 4), "Cuea")
            self.assertEqual(screen.row(3, 1, 3), "@AB")

    def test_cursor_follows_the_bios_cursor(self):
        with ProbeSession() as s:
            screen = s.start_probe()
            self.assertFalse(screen.cursor_visible)
            s.send(b"\x12")
            screen = s.wait_for(lambda scr: scr.cursor_visible, what="the cursor shown")
            self.assertEqual((screen.cursor_x, screen.cursor_y), (5, 24))
            s.send(b"\x12")
            s.wait_for(lambda scr: not scr.cursor_visible, what="the cursor hidden")


# Byte strings as terminals send them, and the BIOS keystrokes the program must read.
KEY_CASES = [
    (b"\x1b[A", ["X:48"]), (b"\x1bOB", ["X:50"]), (b"\x1b[1~", ["X:47"]), (b"\x1b[4~", ["X:4F"]),
    (b"\x1b[H", ["X:47"]), (b"\x1b[F", ["X:4F"]), (b"\x1b[5~", ["X:49"]), (b"\x1b[6~", ["X:51"]),
    (b"\x1b[2~", ["X:52"]), (b"\x1b[3~", ["X:53"]), (b"\x1bOP", ["X:3B"]), (b"\x1b[21~", ["X:44"]),
    (b"\x1b[23~", ["X:85"]), (b"\x1b[24~", ["X:86"]), (b"\x1b[[A", ["X:3B"]), (b"\x1b[[E", ["X:3F"]),
    (b"\x1b[1;2P", ["X:54"]), (b"\x1b[18;5~", ["X:64"]), (b"\x1b[21;3~", ["X:71"]),
    (b"\x1b[1;5D", ["X:73"]), (b"\x1b[1;5C", ["X:74"]), (b"\x1b[1;5F", ["X:75"]),
    (b"\x1b[6;5~", ["X:76"]), (b"\x1b[1;5H", ["X:77"]), (b"\x1b[5;5~", ["X:84"]),
    (b"\x1b[Z", ["X:0F"]), (b"\x1bc", ["X:2E"]), (b"\x7f", ["A:08/0E"]), (b"\x08", ["A:08/0E"]),
    (b"\r", ["A:0D/1C"]), (b"\t", ["A:09/0F"]), ("é".encode(), ["A:82/00"]), ("€".encode(), []),
    (b"\x1b[99~", []), (b"\x1b[<0;1;1M", []),
]


class Keys(unittest.TestCase):
    def test_keys_as_terminals_send_them(self):
        with ProbeSession() as s:
            s.start_probe()
            expected = []
            for data, keys in KEY_CASES:
                s.send(data + b"z")  # "z" marks the end of each case, even of a dropped one
                expected += keys + ["A:7A/2C"]
                got = s.wait_logged(len(expected))
                self.assertEqual(got, expected, "after %r" % data)

    def test_a_lone_esc_is_a_key_after_the_delay(self):
        with ProbeSession() as s:
            s.start_probe()
            s.send(b"\x1b")
            self.assertEqual(s.wait_logged(1), ["A:1B/01"])
            s.send(b"\x1bx")  # Esc and a letter together: Alt with the letter
            self.assertEqual(s.wait_logged(2), ["A:1B/01", "X:2D"])
            s.send(b"\x1b[1;5")  # the start of a sequence and then nothing: dropped
            time.sleep(0.3)
            s.send(b"z")
            self.assertEqual(s.wait_logged(3), ["A:1B/01", "X:2D", "A:7A/2C"])

    def test_escdelay_is_honoured(self):
        with ProbeSession() as s:
            s.start_probe({"ESCDELAY": "1500"})
            s.send(b"\x1b")
            time.sleep(0.4)
            s.send(b"x")  # still inside the delay: Alt-X
            self.assertEqual(s.wait_logged(1), ["X:2D"])


class Lifecycle(unittest.TestCase):
    def test_normal_end_restores_the_terminal(self):
        with ProbeSession() as s:
            s.start_probe()
            s.send(b"\x11")
            s.assert_restored(self, 0)

    def test_ctrl_c_is_ctrl_break_with_exit_code_255(self):
        with ProbeSession() as s:
            s.start_probe()
            s.send(KEYS["ctrl_c"])
            s.assert_restored(self, 255)

    def test_keys_typed_but_not_read_are_not_left_for_the_shell(self):
        with ProbeSession() as s:
            s.start_probe()
            s.send(b"\x11" + b"\x1b[5;5~echo leftover")
            screen = s.assert_restored(self, 0)
            time.sleep(0.3)
            self.assertNotIn("leftover", s.capture().text())
            self.assertNotIn("[5;5~", screen.text())

    def test_fatal_signals_and_crashes_restore_the_terminal(self):
        # Every signal whose default ends the process (but SIGINT, which is Ctrl-Break, and
        # SIGKILL), and a crash: the terminal is put back, then the process dies of the signal.
        signals = [signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE, signal.SIGUSR1,
                   signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU,
                   signal.SIGXFSZ, signal.SIGIO, signal.SIGPWR, signal.SIGSTKFLT, signal.SIGSYS,
                   signal.SIGTRAP, signal.SIGSEGV, signal.SIGRTMIN, signal.SIGRTMIN + 5, signal.SIGRTMAX]
        for sig, how in [(sig, "kill") for sig in signals] + [(signal.SIGABRT, "crash")]:
            with self.subTest(signal=int(sig), how=how), ProbeSession() as s:
                s.start_probe()
                if how == "kill":
                    os.kill(s.pid_of(terminal_probe()), sig)
                else:
                    s.send(b"\x0b")
                s.assert_restored(self, 128 + sig)

    def test_long_work_refreshes_and_polls_the_keyboard(self):
        with ProbeSession() as s:
            s.start_probe()
            s.send(b"\x17")
            first = s.wait_for(lambda scr: "Working" in scr.row(24), what="the work to start")
            s.wait_for(lambda scr: scr.row(24) != first.row(24) and "Working" in scr.row(24),
                       what="the progress to move on")
            s.send(b"\x1b")
            s.wait_for_text("Work stopped")

    def test_a_pause_waits_and_shows_the_screen(self):
        with ProbeSession() as s:
            s.start_probe()
            s.send(b"\x14")
            s.wait_for_text("Paused")

    def test_not_a_terminal(self):
        for stdin, stdout in ((subprocess.DEVNULL, None), (None, subprocess.PIPE)):
            r = subprocess.run([terminal_probe()], stdin=stdin, stdout=stdout or subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=10)
            self.assertEqual(r.returncode, 1)
            self.assertIn(b"must be a terminal", r.stderr)

    def test_a_terminal_type_that_cannot_be_used(self):
        for term, says in (("no-such-terminal", "no-such-terminal"), ("dumb", "cannot place the cursor")):
            with ProbeSession(term=term) as s:
                s.run([terminal_probe()])
                self.assertEqual(s.wait_exit(), 1)
                screen = s.wait_for_text("PROMPT$")
                self.assertIn(says, screen.text())

    def test_too_small_at_start(self):
        for columns, rows in ((79, 25), (80, 19)):
            with ProbeSession(columns=columns, rows=rows) as s:
                s.run([terminal_probe()])
                self.assertEqual(s.wait_exit(), 1)
                screen = s.wait_for_text("PROMPT$")
                self.assertIn("needs at least 80 by 20", screen.text())


class Resizing(unittest.TestCase):
    def test_rows_follow_the_terminal_and_a_small_one_gets_a_message(self):
        with ProbeSession() as s:
            s.start_probe()
            s.resize(80, 50)
            screen = s.wait_for_text("Last row 50")
            self.assertEqual(screen.row(50, 1, 11), "Last row 50")
            self.assertIn("rows=50", screen.row(1))
            s.resize(100, 30)
            screen = s.wait_for_text("Last row 30")
            self.assertEqual(screen.row(30, 1, 11), "Last row 30")
            self.assertEqual(screen.row(1, 81, 100).strip(), "")
            s.resize(60, 30)
            screen = s.wait_for_text("needs at least 80 x 20")
            self.assertIn("This terminal is 60 x 30", screen)
            s.resize(80, 25)
            screen = s.wait_for_text("Last row 25")
            self.assertNotIn("needs at least", screen)
            self.assertEqual(screen.row(2, 1, 64), "".join(cp437_glyph(c) for c in range(64)))
            s.resize(80, 120)
            screen = s.wait_for_text("Last row 100")
            self.assertEqual(screen.row(100, 1, 12), "Last row 100")
            self.assertEqual(screen.row(101).strip(), "")


class ChildPrograms(unittest.TestCase):
    def test_child_output_stays_visible_under_the_prompt(self):
        with ProbeSession() as s:
            s.start_probe()
            s.send(b"\x18")
            screen = s.wait_for_text("Press any key to return to text viewer")
            self.assertFalse(screen.alternate_on, "the child's output belongs on the main screen")
            self.assertEqual(screen.row(1).rstrip(), "Executing sh")
            self.assertEqual(screen.row(2).rstrip(), "child-output-line")
            self.assertEqual(screen.row(3).rstrip(), "second-child-line")
            y = screen.find("Press any key")[1]
            self.assertEqual(y, 24)
            s.send(b"k")
            screen = s.wait_for(lambda scr: scr.alternate_on and "Last row 25" in scr,
                                what="the probe's screen back")
            self.assertNotIn("child-output-line", screen)
            self.assertEqual(s.wait_logged(2)[-1], "A:6B/25")
            s.send(b"\x11")
            s.assert_restored(self, 0)


class Suspend(unittest.TestCase):
    def test_ctrl_z_suspends_and_fg_repaints(self):
        with Session() as s:
            # An interactive shell with job control types the command, as a reader would.
            s.run(["sh", "-c", "PS1='SHELL$ ' exec sh -i"])
            s.wait_for_text("SHELL$")
            s.send("%s\r" % terminal_probe())
            s.wait_for_text("Last row 25")
            s.send(KEYS["ctrl_z"])
            screen = s.wait_for(lambda scr: not scr.alternate_on and "SHELL$" in scr.row(scr.cursor_y),
                                what="the shell after the suspend")
            self.assertTrue(screen.cursor_visible)
            self.assertIn("Stopped", screen.text())
            s.send("fg\r")
            screen = s.wait_for(lambda scr: scr.alternate_on and "Last row 25" in scr,
                                what="the probe repainted")
            self.assertEqual(screen.row(2, 1, 64), "".join(cp437_glyph(c) for c in range(64)))
            s.send(b"\x11")
            s.wait_for(lambda scr: not scr.alternate_on and "SHELL$" in scr.row(scr.cursor_y),
                       what="the shell after the end")
            s.send("echo EXIT=$?\r")
            s.wait_for_text("EXIT=0")

    def test_ctrl_z_under_a_wrapper_script_stops_the_whole_job(self):
        with Session() as s:
            wrapper = s.path("wrapper.sh")
            with open(wrapper, "w") as f:
                f.write("#!/bin/sh\n%s\necho WRAPPER-DONE\n" % terminal_probe())
            os.chmod(wrapper, 0o755)
            s.run(["sh", "-c", "PS1='SHELL$ ' exec sh -i"])
            s.wait_for_text("SHELL$")
            s.send("%s\r" % wrapper)
            s.wait_for_text("Last row 25")
            s.send(KEYS["ctrl_z"])
            # The job-control shell sees the job stop: the wrapper stopped with the viewer.
            screen = s.wait_for(lambda scr: not scr.alternate_on and "SHELL$" in scr.row(scr.cursor_y),
                                what="the shell after the suspend")
            self.assertIn("Stopped", screen.text())
            s.send("jobs\r")
            s.wait_for(lambda scr: scr.text().count("Stopped") >= 2, what="the job listed as stopped")
            s.send("fg\r")
            screen = s.wait_for(lambda scr: scr.alternate_on and "Last row 25" in scr, what="the probe repainted")
            self.assertEqual(screen.row(2, 1, 64), "".join(cp437_glyph(c) for c in range(64)))
            s.send(b"\x11")
            s.wait_for_text("WRAPPER-DONE")  # the wrapper went on once the viewer ended
            s.wait_for(lambda scr: not scr.alternate_on and "SHELL$" in scr.row(scr.cursor_y),
                       what="the shell after the end")


if __name__ == "__main__":
    unittest.main()
