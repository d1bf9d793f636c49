"""docview under the descriptions of real terminals (xterm with 256 and with 8 colours, st,
rxvt-unicode, the Linux console, vt100): each key sent as the bytes that terminal sends in
keypad-transmit mode (which docview switches on) and in normal mode, the screen compared after
each; keypad-transmit off again on the way out; padding never on the screen; a waiting docview
does nothing at all."""

import fcntl
import os
import select
import signal
import struct
import subprocess
import termios
import tempfile
import time
import unittest

from harness import Document, Session, build_document

# The bytes each terminal sends, from its terminfo description (keypad-transmit mode) and for
# normal mode where they differ. None: the terminal has no such key.
XTERM = {
    "down": (b"\x1bOB", b"\x1b[B"), "pgdn": (b"\x1b[6~",), "end": (b"\x1bOF", b"\x1b[F"),
    "home": (b"\x1bOH", b"\x1b[H"), "shift_f1": (b"\x1b[1;2P",), "del": (b"\x1b[3~",),
    "f1": (b"\x1bOP",), "alt_c": (b"\xc3\xa3", b"\x1bc"),  # Meta as the eighth bit, or as Esc
}
TERMINALS = {
    "xterm-256color": XTERM,
    "xterm": XTERM,
    "st-256color": {
        "down": (b"\x1bOB", b"\x1b[B"), "pgdn": (b"\x1b[6~",), "end": (b"\x1b[4~",),
        "home": (b"\x1b[1~", b"\x1b[H"), "shift_f1": (b"\x1b[1;2P",), "del": (b"\x1b[3~", b"\x1b[P"),
        "f1": (b"\x1bOP",), "alt_c": (b"\x1bc",),
    },
    "rxvt-unicode-256color": {
        "down": (b"\x1b[B",), "pgdn": (b"\x1b[6~",), "end": (b"\x1b[8~",), "home": (b"\x1b[7~",),
        "shift_f1": (b"\x1b[23~",), "del": (b"\x1b[3~",), "f1": (b"\x1b[11~",), "alt_c": (b"\x1bc",),
    },
    "linux": {
        "down": (b"\x1b[B",), "pgdn": (b"\x1b[6~",), "end": (b"\x1b[4~",), "home": (b"\x1b[1~",),
        "shift_f1": (b"\x1b[23~",), "del": (b"\x1b[3~",), "f1": (b"\x1b[[A",), "alt_c": (b"\x1bc",),
    },
    "vt100": {
        "down": (b"\x1bOB", b"\x1b[B"), "pgdn": (b"\x1b[6~",), "end": (b"\x1b[4~",), "home": (b"\x1b[1~",),
        "shift_f1": (b"\x1b[1;2P",), "del": (b"\x1b[3~",), "f1": (b"\x1bOP",), "alt_c": None,
    },
}


def context_switches(pid):
    with open("/proc/%d/status" % pid) as f:
        fields = dict(line.split(":", 1) for line in f if ":" in line)
    return int(fields["voluntary_ctxt_switches"]) + int(fields["nonvoluntary_ctxt_switches"])


class RealTerminals(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="dv-e2e-terms-")
        lines = ["Line %d %s" % (i, "".join(chr(ord("a") + k % 26) for k in range(100))) for i in range(1, 101)]
        # Scheme 0 to start with; Alt-C goes to scheme 1, the document's own colours.
        cls.viewer = build_document(Document(lines, title="Terminals", text_attr=0x1E), cls.tmp.name, "viewer")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def start(self, s):
        s.run([self.viewer], program_env={})
        return s.wait_for(lambda sc: sc.row(sc.height).startswith(" L:"), what="the first page")

    def press(self, s, data, check, what):
        s.send(data)
        return s.wait_for(check, what=what)

    def run_keys(self, s, term, keys, form):
        def bytes_of(name):
            forms = keys[name]
            return forms[min(form, len(forms) - 1)]

        def starts(row, text):
            return lambda sc: sc.row(row).startswith(text)

        label = "%s, %s mode" % (term, ("keypad-transmit", "normal")[form])
        self.press(s, bytes_of("down"), starts(2, "Line 2 "), "Down on " + label)
        self.press(s, bytes_of("pgdn"), starts(2, "Line 24 "), "PgDn on " + label)
        self.press(s, bytes_of("end"), starts(24, "Line 100 "), "End on " + label)
        self.press(s, bytes_of("home"), starts(2, "Line 1 "), "Home on " + label)
        self.press(s, bytes_of("shift_f1"), starts(2, "\u00ab"), "Shift-F1 (eight columns right) on " + label)
        self.press(s, bytes_of("del"), starts(2, "Line 1 "), "Del (eight columns left) on " + label)
        # The help lists the pager's keys too.
        self.press(s, bytes_of("f1"), lambda sc: " Help " in sc.row(1) and "Pager keys" in sc, "F1 on " + label)
        self.press(s, b"x", lambda sc: sc.row(2).startswith("Line 1 "), "back from the help on " + label)
        if keys["alt_c"] is not None:
            before = s.capture().attr(1, 2)
            self.press(s, bytes_of("alt_c"), lambda sc: sc.attr(1, 2) != before, "Alt-C on " + label)

    def test_keys_of_each_terminal_in_both_keypad_modes(self):
        for term, keys in TERMINALS.items():
            with self.subTest(term=term), Session(term=term) as s:
                screen = self.start(s)
                self.assertNotIn("$<", screen.text())
                keypad = s.tmux("display-message", "-p", "#{keypad_flag}").strip()
                if term != "linux":  # the Linux console's description has no smkx
                    self.assertEqual(keypad, "1", "keypad-transmit mode on " + term)
                for form in (0, 1):
                    self.run_keys(s, term, keys, form)
                screen = s.capture()
                self.assertNotIn("$<", screen.text())
                s.send(b"q")
                self.assertEqual(s.wait_exit(), 0)
                s.wait_for_text("PROMPT$")
                flags = s.tmux("display-message", "-p", "#{keypad_cursor_flag}#{keypad_flag}").strip()
                self.assertEqual(flags, "00", "keypad-transmit mode left on by " + term)
                before, after = s.stty_before_after()
                self.assertEqual(before, after)

    def test_keypad_mode_is_left_off_after_a_fatal_signal(self):
        with Session(term="xterm-256color") as s:
            self.start(s)
            self.assertEqual(s.tmux("display-message", "-p", "#{keypad_flag}").strip(), "1")
            os.kill(s.program_pid(), signal.SIGTERM)
            s.wait_for_text("PROMPT$")
            flags = s.tmux("display-message", "-p", "#{keypad_cursor_flag}#{keypad_flag}").strip()
            self.assertEqual(flags, "00", "keypad-transmit mode left on after SIGTERM")

    def test_xterm_meta_as_the_eighth_bit_in_the_c_locale(self):
        # xterm with its default resources and LANG=C sends Alt-C as the byte E3.
        with Session(term="xterm", lang="C") as s:
            screen = self.start(s)
            before = screen.attr(1, 2)
            s.send(b"\xe3")
            s.wait_for(lambda sc: sc.attr(1, 2) != before, what="Alt-C as E3")
            s.send(b"q")
            self.assertEqual(s.wait_exit(), 0)

    def test_st_editing_keys_work_in_the_text_field_in_both_modes(self):
        # st's Delete and Insert: "CSI P" and "CSI 4 h" in normal mode, "CSI 3 ~" and "CSI 2 ~"
        # with keypad-transmit on. Delete at the start takes the "a"; Insert switches to
        # overwriting, so the X takes the place of the "d".
        for delete, insert in ((b"\x1b[P", b"\x1b[4h"), (b"\x1b[3~", b"\x1b[2~")):
            with self.subTest(delete=delete), Session(term="st-256color") as s:
                self.start(s)
                s.send(b"f")
                s.wait_for(lambda sc: "Text to find:" in sc.row(25), what="the find question")
                s.send(b"abcd")
                s.send(b"\x1b[H" + delete)
                s.wait_for(lambda sc: "Text to find: bcd " in sc.row(25), what="Delete in the field")
                s.send(b"\x1b[4~\x1b[D" + insert + b"X")
                s.wait_for(lambda sc: "Text to find: bcX " in sc.row(25), what="Insert in the field")
                s.send(b"\x1b")
                s.wait_for(lambda sc: sc.row(25).startswith(" L:"), what="the question cancelled")
                s.send(b"q")
                self.assertEqual(s.wait_exit(), 0)

    def test_a_terminal_without_colours_gets_the_monochrome_looks(self):
        with Session(term="vt100") as s:
            screen = self.start(s)
            status = screen.cell(1, 1)
            self.assertTrue(status.reverse, "the status row in reverse video: %r" % status)
            self.assertIsNone(status.fg)
            self.assertIsNone(status.bg)
            # vt100 cannot hide the cursor: it stands on the status row's last cell, a blank.
            self.assertEqual((screen.cursor_x, screen.cursor_y), (80, 25), screen.dump())
            self.assertEqual(screen.row(25, 80, 80), " ")
            s.send(b"f")
            screen = s.wait_for(lambda sc: "Text to find:" in sc.row(25), what="the find question")
            self.assertEqual((screen.cursor_x, screen.cursor_y), (16, 25), "the cursor in the field")
            s.send(b"\x1b")
            screen = s.wait_for(lambda sc: sc.row(25).startswith(" L:"), what="the question gone")
            self.assertEqual((screen.cursor_x, screen.cursor_y), (80, 25), screen.dump())
            s.send(b"q")
            self.assertEqual(s.wait_exit(), 0)

    def test_every_scheme_keeps_its_status_rows_and_prompts_readable_without_colours(self):
        # A terminal without colours, or NO_COLOR, shows the monochrome looks; the attributes a
        # monochrome monitor hides (the status rows of schemes 3 and 6 are 80h) show in reverse.
        for term, env in (("vt100", {}), ("tmux-256color", {"NO_COLOR": "1"})):
            for scheme in range(19):
                with self.subTest(term=term, env=env, scheme=scheme), Session(term=term) as s:
                    s.run([self.viewer, str(scheme)], program_env=env)
                    try:
                        screen = s.wait_for(
                            lambda sc: sc.row(2).startswith("Line 1 ") and "Terminals" in sc.row(1)
                            and sc.row(sc.height).startswith(" L:"), timeout=4, what="both status rows")
                    except AssertionError:
                        self.fail("a status row without text:\n" + s.capture().dump())
                    for y in (1, screen.height):
                        shown = [screen.cell(x, y) for x in range(1, screen.width + 1)]
                        self.assertTrue(all(c.fg is None and c.bg is None for c in shown), "colours on row %d" % y)
                    if scheme in (3, 6):
                        self.assertTrue(screen.cell(1, 1).reverse and screen.cell(1, screen.height).reverse,
                                        "the status rows of 80h in reverse video")
                    s.send(b"f")
                    s.wait_for(lambda sc: "Text to find:" in sc.row(sc.height), timeout=4, what="the find question")
                    s.send(b"\x1b")
                    s.wait_for(lambda sc: sc.row(sc.height).startswith(" L:"), timeout=4, what="the question gone")
                    s.send(b"q")
                    self.assertEqual(s.wait_exit(), 0)

    def test_a_resize_sends_the_new_layout_only(self):
        # Straight on a pseudo-terminal, to see the bytes: after the window grows, the status
        # row goes out once, at its new place; the old layout is never repainted.
        env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               "HOME": self.tmp.name}
        with PtyViewer(self.viewer, env) as p:
            first = p.read_quiet()
            self.assertEqual(first.count(b" L:"), 1)
            p.resize(40, 100)
            resized = p.read_quiet()
            self.assertEqual(resized.count(b"\x1b[2J"), 1, resized)
            self.assertEqual(resized.count(b" L:"), 1, "the status row went out more than once: %r" % resized)
            self.assertIn(b" L:   38", resized)  # the new layout's figure (23 was the old one)

    def test_the_cursor_shape_is_given_back_only_where_it_was_changed(self):
        # Straight on a pseudo-terminal, to see the bytes. The description's Se is a steady
        # block, not the shape the user had: the way out asks for the terminal's own (style 0),
        # and only when the viewer set a shape of its own (the find question shows the cursor).
        for keys, changed in ((b"", False), (b"f", True)):
            with self.subTest(keys=keys):
                env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "HOME": self.tmp.name,
                       "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
                with PtyViewer(self.viewer, env) as p:
                    p.read_until(lambda d: b" L:" in d)
                    if keys:
                        p.send(keys)
                        p.read_until(lambda d: b"Text to find:" in d)
                        p.send(b"\x1b")
                        p.read_until(lambda d: d.count(b" L:") >= 2)
                    p.send(b"q")
                    p.proc.wait(timeout=5)
                    p.read_until(lambda d: False, timeout=0.3)
                    data = p.data
                self.assertNotIn(b"\x1b[2 q", data)
                if changed:
                    self.assertIn(b"\x1b[3 q", data)  # the PC's blinking underline
                    self.assertIn(b"\x1b[0 q", data[data.rindex(b"\x1b[3 q"):])
                else:
                    self.assertIn(b"Terminals", data)
                    self.assertNotRegex(data, rb"\x1b\[\d q", "a cursor shape sent")

    def test_a_waiting_viewer_makes_no_system_calls(self):
        with Session(term="xterm-256color") as s:
            self.start(s)
            pid = s.program_pid()
            time.sleep(0.3)  # whatever the first picture left to do
            before = context_switches(pid)
            time.sleep(1.5)
            after = context_switches(pid)
            # A timer of 100 ms would wake it 15 times here.
            self.assertLessEqual(after - before, 1, "a waiting docview woke up")
            s.send(b"\x1b[B")
            s.wait_for(lambda sc: sc.row(2).startswith("Line 2 "), what="Down after the wait")
            s.send(b"q")
            self.assertEqual(s.wait_exit(), 0)


class PtyViewer:
    """docview straight on a pseudo-terminal of 80x25 (no tmux between), to see its bytes. On
    leaving, it is sent Q if it still runs, and killed if that does not end it."""

    def __init__(self, viewer, env):
        self.master, slave = os.openpty()
        self.resize(25, 80, slave)
        self.proc = subprocess.Popen([viewer], stdin=slave, stdout=slave, stderr=slave, env=env,
                                     start_new_session=True, close_fds=True,
                                     preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.data = b""  # all that has been read

    def resize(self, rows, columns, fd=None):
        fcntl.ioctl(self.master if fd is None else fd, termios.TIOCSWINSZ,
                    struct.pack("HHHH", rows, columns, 0, 0))

    def send(self, keys):
        os.write(self.master, keys)

    def read_quiet(self, quiet=0.3):
        """What comes until the program has been quiet for `quiet` seconds."""
        data = b""
        while select.select([self.master], [], [], quiet)[0]:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
        self.data += data
        return data

    def read_until(self, predicate, timeout=5.0):
        """Reads until predicate(all read so far) holds, the program ends or `timeout` passes."""
        deadline = time.monotonic() + timeout
        while not predicate(self.data) and time.monotonic() < deadline:
            if select.select([self.master], [], [], 0.1)[0]:
                try:
                    chunk = os.read(self.master, 65536)
                except OSError:
                    return
                if not chunk:
                    return
                self.data += chunk

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        try:
            if self.proc.poll() is None:
                os.write(self.master, b"q")
                try:
                    self.proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    self.proc.kill()
                    self.proc.wait()
        finally:
            os.close(self.master)


def first_screen_bytes(viewer, env, keys=b"", quiet=0.3):
    """The bytes docview writes up to its first screen and then after `keys`, until it has been
    quiet for `quiet` seconds."""
    with PtyViewer(viewer, env) as p:
        data = p.read_quiet(quiet)
        if keys:
            p.send(keys)
            data += p.read_quiet(quiet)
        return data


class Hyperlinks(unittest.TestCase):
    """Addresses on the screen as OSC 8 links on the terminals that take them, and not a byte of
    them on the others."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="dv-e2e-links-")
        lines = ["Line %d of the text." % i for i in range(1, 101)]
        lines[2] = "Track wants a firm bed: see the guide[1] or https://example.net/bare."
        lines[4] = "[1] https://example.org/track"
        cls.viewer = build_document(Document(lines, title="Links"), cls.tmp.name, "viewer")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def env(self, **more):
        env = {"LANG": "C.UTF-8", "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.tmp.name}
        env.update(more)
        return env

    def test_links_where_the_terminal_takes_them(self):
        # (Descriptions that every machine with the tests has: the terminal is told by its
        # variables.)
        takes = (("WezTerm", {"TERM": "xterm-256color", "TERM_PROGRAM": "WezTerm"}),
                 ("a VTE terminal", {"TERM": "xterm-256color", "VTE_VERSION": "7200"}),
                 ("the setting", {"TERM": "xterm-256color", "DOCVIEW_LINKS": "on"}))
        for name, more in takes:
            with self.subTest(terminal=name):
                out = first_screen_bytes(self.viewer, self.env(**more))
                self.assertIn(b"\x1b]8;;https://example.org/track\x1b\\https://example.org/track\x1b]8;;\x1b\\", out)
                self.assertIn(b"\x1b]8;;https://example.net/bare\x1b\\https://example.net/bare\x1b]8;;\x1b\\", out)

    def test_no_link_bytes_where_it_does_not(self):
        takes_not = (("xterm", {"TERM": "xterm-256color"}), ("vt100", {"TERM": "vt100"}),
                     ("tmux around kitty", {"TERM": "tmux-256color", "TMUX": "/tmp/tmux-0/default,1,0",
                                            "VTE_VERSION": "7200"}),
                     ("the setting", {"TERM": "xterm-256color", "VTE_VERSION": "7200", "DOCVIEW_LINKS": "off"}))
        for name, more in takes_not:
            with self.subTest(terminal=name):
                out = first_screen_bytes(self.viewer, self.env(**more), keys=b"\x1b[B" * 3)
                self.assertIn(b"example.org/track", out)
                self.assertNotIn(b"\x1b]8", out)


if __name__ == "__main__":
    unittest.main()
