"""The docview page in headless Chromium, for the page tests: a Page drives page_driver.js (the
DevTools protocol) and reads back what the page shows; STEPS names each key as the terminal
sends it and as the browser gives it, so that one list of steps drives both; compare() puts a
terminal screen (harness.Screen) beside a page screen.

    with Page() as p:
        p.open(page_path, rows=25)
        p.press("pgdn")
        assert "Line 24" in p.screen().row(2)

The tests are skipped (exit code 77) when Chromium, Node, the driver's module or the page
itself is missing; scripts/install-deps.sh installs all of them.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

# The driver and its DevTools client (node_modules, from the lock file) live with the page tests.
WEB_TESTS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "web")
SKIP = 77

# Each step: the bytes a terminal sends, and the key as the page's driver presses it.
STEPS = {
    "up": (b"\x1b[A", "ArrowUp"), "down": (b"\x1b[B", "ArrowDown"),
    "left": (b"\x1b[D", "ArrowLeft"), "right": (b"\x1b[C", "ArrowRight"),
    "home": (b"\x1b[1~", "Home"), "end": (b"\x1b[4~", "End"),
    "pgup": (b"\x1b[5~", "PageUp"), "pgdn": (b"\x1b[6~", "PageDown"),
    "ctrl_home": (b"\x1b[1;5H", "Ctrl+Home"), "ctrl_end": (b"\x1b[1;5F", "Ctrl+End"),
    "ctrl_pgup": (b"\x1b[5;5~", "Ctrl+PageUp"), "ctrl_pgdn": (b"\x1b[6;5~", "Ctrl+PageDown"),
    "tab": (b"\t", "Tab"), "shift_tab": (b"\x1b[Z", "Shift+Tab"),
    "enter": (b"\r", "Enter"), "esc": (b"\x1b", "Escape"), "backspace": (b"\x7f", "Backspace"),
    "f1": (b"\x1bOP", "F1"), "f10": (b"\x1b[21~", "F10"),
}


def step_keys(step):
    """A step name from STEPS, or plain text typed as it stands."""
    if step in STEPS:
        return STEPS[step]
    return step.encode("latin-1"), None


def skip_unless_ready():
    page = os.environ.get("DOCVIEW_PAGE", "")
    why = None
    if not page or not os.path.exists(page):
        why = "the viewer page was not built (Emscripten missing?)"
    elif not (shutil.which("chromium") or shutil.which("chromium-browser")):
        why = "chromium is not installed"
    elif not shutil.which("node"):
        why = "node is not installed"
    elif not os.path.isdir(os.path.join(WEB_TESTS, "node_modules", "ws")):
        why = "the driver's module is missing (npm ci in tests/web)"
    if why:
        print("skipped: " + why)
        sys.exit(SKIP)
    return page


class PageScreen:
    """The page's screen as last drawn: rows of text and of attribute bytes, 1-based."""

    def __init__(self, data):
        self.height = data["rows"]
        self.texts = data["text"]
        self.attrs = data["attrs"]
        self.cursor = data["cursor"]
        self.blink_enabled = data["blinkEnabled"]

    def row(self, y):
        return self.texts[y - 1]

    def attr(self, x, y):
        return self.attrs[y - 1][x - 1]

    def __contains__(self, text):
        return any(text in t for t in self.texts)

    def dump(self):
        return "\n".join("%3d|%s|" % (y, t) for y, t in enumerate(self.texts, 1))


class Page:
    def __init__(self):
        self.downloads = tempfile.mkdtemp(prefix="dv-page-downloads-")
        self.driver = subprocess.Popen(["node", os.path.join(WEB_TESTS, "page_driver.js")], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, text=True, cwd=WEB_TESTS)

    def call(self, **command):
        self.driver.stdin.write(json.dumps(command) + "\n")
        self.driver.stdin.flush()
        line = self.driver.stdout.readline()
        if not line:
            raise RuntimeError("the page driver ended")
        answer = json.loads(line)
        if not answer.get("ok"):
            raise RuntimeError("page driver: %s" % answer.get("error"))
        return answer

    # The page's size for a number of rows at one device pixel a dot: 80 columns of 8 dots fit
    # once across 800 pixels, and each row is 16 dots high.
    @staticmethod
    def size_for_rows(rows):
        return 800, rows * 16

    def open(self, path, rows=25, query=""):
        width, height = self.size_for_rows(rows)
        answer = self.call(op="open", url="file://" + os.path.abspath(path) + query, width=width, height=height,
                           downloads=self.downloads)
        self.settle()
        return answer

    def settle(self, timeout=10000):
        self.call(op="settle", timeout=timeout)

    def press(self, *steps):
        """Each step pressed, then the page left to settle."""
        for step in steps:
            if step in STEPS:
                self.call(op="keys", keys=[STEPS[step][1]])
            else:
                self.call(op="type", text=step)
        self.settle()

    def keys(self, *specs):
        self.call(op="keys", keys=list(specs))
        self.settle()

    def resize(self, rows):
        width, height = self.size_for_rows(rows)
        self.call(op="resize", width=width, height=height)
        self.settle()

    def wheel(self, delta_y):
        self.call(op="wheel", deltaY=delta_y)
        self.settle()

    def eval(self, expr):
        return self.call(op="eval", expr=expr)["value"]

    def screen(self):
        return PageScreen(self.call(op="screen"))

    def wait_downloads(self, count, timeout=10000):
        return self.call(op="downloads", count=count, timeout=timeout)["downloads"]

    def close(self):
        if self.driver.poll() is None:
            try:
                self.call(op="quit")
            except (RuntimeError, BrokenPipeError, ValueError):
                pass
            self.driver.wait(timeout=20)
        shutil.rmtree(self.downloads, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def compare(terminal, page, columns=80):
    """The differences between a terminal screen and a page screen, as lines; empty when they
    show the same characters in the same colours."""
    out = []
    if terminal.height != page.height:
        return ["rows: terminal %d, page %d" % (terminal.height, page.height)]
    for y in range(1, page.height + 1):
        t, p = terminal.row(y)[:columns], page.row(y)
        if t != p:
            out.append("row %d text:\n  terminal |%s|\n  page     |%s|" % (y, t, p))
            continue
        for x in range(1, columns + 1):
            ta, pa = terminal.attr(x, y), page.attr(x, y)
            # A blank shows its background only.
            if t[x - 1] == " ":
                ta, pa = ta & 0xF0, pa & 0xF0
            if ta != pa:
                out.append("row %d column %d (%r): terminal attr %02X, page %02X" % (y, x, t[x - 1], ta, pa))
                break
    return out


def build_page(doc, directory, name="page"):
    """Writes a page that carries the document (a harness.Document); returns its path."""
    from harness import build_areas, docpack
    text, info = build_areas(doc)
    text_path = os.path.join(directory, name + ".text.bin")
    info_path = os.path.join(directory, name + ".info.bin")
    out = os.path.join(directory, name + ".html")
    with open(text_path, "wb") as f:
        f.write(text)
    with open(info_path, "wb") as f:
        f.write(info)
    subprocess.run([docpack(), "--raw-text", text_path, "--raw-info", info_path, "--viewer",
                    os.environ["DOCVIEW_PAGE"], "-o", out], check=True)
    return out


def assert_same_screens(test, session, page, steps):
    """Each step into the terminal session and the page; after each the two screens agree."""
    for step in steps:
        session.send(step_keys(step)[0])
        session.settle()
        page.press(step)
        diff = compare(session.capture(), page.screen())
        test.assertEqual(diff, [], "after %r:\n%s\npage:\n%s" % (step, "\n".join(diff), page.screen().dump()))
