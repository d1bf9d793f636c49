"""End-to-end harness: the built programs run in a pseudo-terminal under tmux.

Every Session has its own tmux server on a private socket in its own temporary directory, so
tests run in parallel and never touch a user's tmux. The server and every program in its window
end with the session, however the test process ends: at close, at exit, on SIGTERM, SIGINT or
SIGHUP, and, when the test process is killed outright, through a watchdog of the session's own.
Keys go in as the exact bytes a terminal sends (send-keys -H); the screen comes back through
capture-pane -e, characters and colours, parsed into cells.

    from harness import Session, Document, build_document
    doc = build_document(Document(lines=["Line %d" % i for i in range(1, 101)]), tmp_dir)
    with Session(rows=25) as s:
        s.run([docview(), "5"], program_env={})
        s.wait_for_text("Line 1")
        s.send(KEYS["pgdn"])
        s.wait_for(lambda scr: "Line 23" in scr.row(2))
        s.send(b"q")
        code = s.wait_exit()

Programs are found through the environment: DOCVIEW, DOCPACK and TERMINAL_PROBE (CMake's
add_test sets them); see docview(), docpack() and terminal_probe(). The areas' layout comes from
the build's generated/layout.json, found through DOCVIEW_LAYOUT (see layout.py). This folder,
tests/pylib, is on the tests' PYTHONPATH.
"""

import atexit
import os
import re
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

from layout import layout

# ---- Programs ----------------------------------------------------------------------------


def _program(var):
    path = os.environ.get(var)
    if not path:
        raise RuntimeError("%s is not set (CMake sets it for the e2e tests)" % var)
    return path


def docview():
    return _program("DOCVIEW")


def docpack():
    return _program("DOCPACK")


def terminal_probe():
    return _program("TERMINAL_PROBE")


# ---- Keys: the bytes an xterm-compatible terminal sends ----------------------------------

KEYS = {
    "up": b"\x1b[A", "down": b"\x1b[B", "right": b"\x1b[C", "left": b"\x1b[D",
    "home": b"\x1b[1~", "end": b"\x1b[4~", "ins": b"\x1b[2~", "del": b"\x1b[3~",
    "pgup": b"\x1b[5~", "pgdn": b"\x1b[6~",
    "f1": b"\x1bOP", "f2": b"\x1bOQ", "f3": b"\x1bOR", "f4": b"\x1bOS",
    "f5": b"\x1b[15~", "f6": b"\x1b[17~", "f7": b"\x1b[18~", "f8": b"\x1b[19~",
    "f9": b"\x1b[20~", "f10": b"\x1b[21~", "f11": b"\x1b[23~", "f12": b"\x1b[24~",
    "shift_f1": b"\x1b[1;2P", "shift_tab": b"\x1b[Z",
    "ctrl_left": b"\x1b[1;5D", "ctrl_right": b"\x1b[1;5C",
    "ctrl_home": b"\x1b[1;5H", "ctrl_end": b"\x1b[1;5F",
    "ctrl_pgup": b"\x1b[5;5~", "ctrl_pgdn": b"\x1b[6;5~",
    "alt_c": b"\x1bc",
    "esc": b"\x1b", "enter": b"\r", "tab": b"\t", "backspace": b"\x7f",
    "ctrl_c": b"\x03", "ctrl_z": b"\x1a",
}

# ---- Screens -----------------------------------------------------------------------------

# Terminal colour number (ANSI order) to PC colour number, for 0..15.
_TERMINAL_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15]
_PC_TO_TERMINAL = [_TERMINAL_TO_PC.index(c) for c in range(16)]

# The PC's own palette, and the entries of the 256-colour table nearest to it: colours drawn in
# those forms are read back as the terminal colour numbers of the same PC colours.
PC_RGB = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
          0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]
PC_256 = [16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231]


class Cell:
    __slots__ = ("ch", "fg", "bg", "bold", "underline", "blink", "reverse")

    def __init__(self, ch=" ", fg=None, bg=None, bold=False, underline=False, blink=False, reverse=False):
        self.ch, self.fg, self.bg = ch, fg, bg
        self.bold, self.underline, self.blink, self.reverse = bold, underline, blink, reverse

    def pc_attr(self, bold_is_bright=False):
        """The PC attribute byte the cell shows (foreground + 16 x background); colours the
        terminal did not set count as light grey on black. bold_is_bright: an eight-colour
        terminal, where bold stands for a bright foreground."""
        fg = 7 if self.fg is None else _TERMINAL_TO_PC[self.fg] if self.fg < 16 else self.fg
        bg = 0 if self.bg is None else _TERMINAL_TO_PC[self.bg] if self.bg < 16 else self.bg
        if self.reverse and self.fg is not None and self.bg is not None:
            fg, bg = bg, fg  # colours in reverse video show swapped
        if bold_is_bright and self.bold and fg < 8:
            fg += 8
        return (fg & 0x0F) | ((bg & 0x0F) << 4)

    def __repr__(self):
        return "Cell(%r, fg=%r, bg=%r%s%s%s%s)" % (
            self.ch, self.fg, self.bg, ", bold" if self.bold else "", ", underline" if self.underline else "",
            ", blink" if self.blink else "", ", reverse" if self.reverse else "")


_SGR = re.compile(r"\x1b\[([0-9;:]*)m")


class _Pen:
    def __init__(self):
        self.reset()

    def reset(self):
        self.fg = self.bg = None
        self.bold = self.underline = self.blink = self.reverse = False

    def apply(self, params):
        p = [int(x) if x else 0 for x in re.split("[;:]", params)] if params else [0]
        i = 0
        while i < len(p):
            v = p[i]
            if v == 0:
                self.reset()
            elif v == 1:
                self.bold = True
            elif v == 4:
                self.underline = True
            elif v == 5:
                self.blink = True
            elif v == 7:
                self.reverse = True
            elif v == 22:
                self.bold = False
            elif v == 24:
                self.underline = False
            elif v == 25:
                self.blink = False
            elif v == 27:
                self.reverse = False
            elif 30 <= v <= 37:
                self.fg = v - 30
            elif v == 39:
                self.fg = None
            elif 40 <= v <= 47:
                self.bg = v - 40
            elif v == 49:
                self.bg = None
            elif 90 <= v <= 97:
                self.fg = v - 90 + 8
            elif 100 <= v <= 107:
                self.bg = v - 100 + 8
            elif v in (38, 48) and i + 1 < len(p):
                colour = None
                if p[i + 1] == 5 and i + 2 < len(p):
                    n = p[i + 2]
                    colour = n if n < 16 else _PC_TO_TERMINAL[PC_256.index(n)] if n in PC_256 else n
                    i += 2
                elif p[i + 1] == 2 and i + 4 < len(p):
                    rgb = p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4]
                    colour = _PC_TO_TERMINAL[PC_RGB.index(rgb)] if rgb in PC_RGB else 0x1000000 + rgb
                    i += 4
                if v == 38:
                    self.fg = colour
                else:
                    self.bg = colour
            i += 1

    def cell(self, ch):
        return Cell(ch, self.fg, self.bg, self.bold, self.underline, self.blink, self.reverse)


class Screen:
    """A captured screen: cells[y][x] (0-based inside), rows and columns 1-based in the API."""

    def __init__(self, lines, cursor_x, cursor_y, cursor_visible, alternate_on, width, height):
        self.cells = lines
        self.cursor_x, self.cursor_y = cursor_x, cursor_y  # 1-based
        self.cursor_visible = cursor_visible
        self.alternate_on = alternate_on
        self.width, self.height = width, height

    def row(self, y, x1=1, x2=None):
        """The characters of row y (1-based), columns x1..x2."""
        cells = self.cells[y - 1] if 0 < y <= len(self.cells) else []
        text = "".join(c.ch for c in cells)
        text = text.ljust(self.width)
        return text[x1 - 1:(x2 if x2 is not None else self.width)]

    def text(self):
        return "\n".join(self.row(y).rstrip() for y in range(1, self.height + 1))

    def lines(self):
        return [self.row(y).rstrip() for y in range(1, self.height + 1)]

    def cell(self, x, y):
        row = self.cells[y - 1]
        return row[x - 1] if x - 1 < len(row) else Cell()

    def attr(self, x, y, bold_is_bright=False):
        return self.cell(x, y).pc_attr(bold_is_bright)

    def row_attrs(self, y, x1=1, x2=None, bold_is_bright=False):
        x2 = x2 or self.width
        return [self.attr(x, y, bold_is_bright) for x in range(x1, x2 + 1)]

    def find(self, text):
        """(x, y) 1-based of the first place the text stands, or None."""
        for y in range(1, self.height + 1):
            x = self.row(y).find(text)
            if x >= 0:
                return x + 1, y
        return None

    def __contains__(self, text):
        return self.find(text) is not None

    def dump(self):
        out = []
        for y in range(1, self.height + 1):
            out.append("%3d|%s|" % (y, self.row(y)))
        out.append("cursor (%d, %d) %s%s" % (self.cursor_x, self.cursor_y,
                                             "shown" if self.cursor_visible else "hidden",
                                             ", alternate screen" if self.alternate_on else ""))
        return "\n".join(out)


def parse_capture(data, width, height):
    """capture-pane -e -p -N output (text with SGR sequences, pen carried across lines)."""
    pen = _Pen()
    rows = []
    for line in data.split("\n")[:height]:
        cells = []
        pos = 0
        for m in _SGR.finditer(line):
            for ch in line[pos:m.start()]:
                cells.append(pen.cell(ch))
            pen.apply(m.group(1))
            pos = m.end()
        for ch in line[pos:]:
            cells.append(pen.cell(ch))
        # Other escape sequences (none expected) are dropped with their introducer.
        cells = [c for c in cells if c.ch != "\x1b"]
        rows.append(cells)
    while len(rows) < height:
        rows.append([])
    return rows


# ---- Sessions ----------------------------------------------------------------------------

class Timeout(AssertionError):
    pass


def _tmux_command(socket, *args):
    # The server takes its default shell from $SHELL: /bin/sh, whatever the user's is.
    return subprocess.run(["tmux", "-S", socket, "-f", "/dev/null"] + list(args),
                          env=dict(os.environ, SHELL="/bin/sh"),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)


def _session_members(session_id):
    """The processes of a terminal session (the pane's process leads one): the window's
    program and what it started, unless they left the session."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        if len(fields) > 3 and fields[0] not in "ZX" and int(fields[3]) == session_id:
            members.append(int(entry))
    return members


def end_server(socket):
    """Ends the tmux server on the socket and every program still running in its panes: a
    program that outlives the hang-up the server's end sends is killed."""
    listed = _tmux_command(socket, "list-panes", "-a", "-F", "#{pane_pid}")
    panes = [int(p) for p in listed.stdout.split()] if listed.returncode == 0 else []
    _tmux_command(socket, "kill-server")
    for pane in panes:
        for _ in range(10):  # bounded: what a program starts while it is being killed goes too
            members = _session_members(pane)
            if not members:
                break
            for pid in members:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            time.sleep(0.01)


def _watch(fd, socket, directory):
    """The watchdog's body: it leaves the test process's tree (so that a kill of the whole tree,
    as ctest's timeout does, misses it), waits until the other end of its pipe closes, which
    happens however the test process ends, even by SIGKILL, and ends the session."""
    if os.fork() > 0:
        os._exit(0)
    while os.read(fd, 64):
        pass
    end_server(socket)
    shutil.rmtree(directory, ignore_errors=True)
    os._exit(0)


def _start_watchdog(socket, directory):
    """Starts the session's watchdog; returns the end of its pipe that the test process holds
    (not inherited by the programs it starts, so that only this process keeps it open)."""
    read_end, write_end = os.pipe()
    here = os.path.dirname(os.path.abspath(__file__))
    path = os.pathsep.join(p for p in (here, os.environ.get("PYTHONPATH")) if p)
    code = "import harness; harness._watch(%d, %r, %r)" % (read_end, socket, directory)
    subprocess.run([sys.executable, "-c", code], pass_fds=(read_end,), start_new_session=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=20,
                   env=dict(os.environ, PYTHONPATH=path))
    os.close(read_end)
    return write_end


# The sessions whose server may be running, ended on every way out of the test process.
_live_sessions = []


def _end_live_sessions():
    for session in list(_live_sessions):
        session.close()


def _end_then_die(sig, frame):
    _end_live_sessions()
    signal.signal(sig, signal.SIG_DFL)
    os.kill(os.getpid(), sig)


atexit.register(_end_live_sessions)
for _sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
    if signal.getsignal(_sig) in (signal.SIG_DFL, signal.default_int_handler):
        try:
            signal.signal(_sig, _end_then_die)
        except ValueError:  # not the main thread: the watchdog still ends the sessions
            pass


class Session:
    """One tmux server with one window of the given size, running one program."""

    def __init__(self, columns=80, rows=25, term="tmux-256color", lang="C.UTF-8"):
        if shutil.which("tmux") is None:
            raise RuntimeError("tmux is not installed")
        self.columns, self.rows_count = columns, rows
        self.term, self.lang = term, lang
        self.dir = tempfile.mkdtemp(prefix="dv-e2e-")
        self.socket = os.path.join(self.dir, "tmux.sock")
        self.started = False
        self._watchdog = None  # our end of the watchdog's pipe

    # -- tmux --
    def tmux(self, *args, check=True):
        r = _tmux_command(self.socket, *args)
        if check and r.returncode != 0:
            raise RuntimeError("tmux %s: %s" % (" ".join(args), r.stderr.decode(errors="replace")))
        return r.stdout.decode("utf-8", errors="replace")

    def path(self, name):
        return os.path.join(self.dir, name)

    def run(self, argv, program_env=None, cwd=None, shell_prompt="PROMPT$ "):
        """Starts argv in the window through a small shell script that records the terminal
        modes before and after (stty -g), the program's process id, the exit status, and then
        shows a shell prompt.

        Every step is a program of its own or an exec, so that no shell in between, whichever
        the user's $SHELL is, stands where the program should: tmux runs the window's command
        with /bin/sh, which execs the script; the program runs in a shell that writes its own
        process id and execs the program, so that the id written is the program's."""
        env_words = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in (program_env or {}).items())
        script = self.path("run.sh")
        with open(script, "w") as f:
            f.write("#!/bin/sh\n")
            f.write("stty -g > %s\n" % shlex.quote(self.path("stty_before")))
            f.write("sh -c 'echo $$ > \"$0.tmp\" && mv \"$0.tmp\" \"$0\" && exec \"$@\"' %s env %s %s\n" % (
                shlex.quote(self.path("program_pid")), env_words, " ".join(shlex.quote(a) for a in argv)))
            f.write("code=$?\n")
            f.write("stty -g > %s\n" % shlex.quote(self.path("stty_after")))
            f.write("echo $code > %s.tmp && mv %s.tmp %s\n" % ((shlex.quote(self.path("exit_code")),) * 3))
            f.write("PS1=%s exec sh -i\n" % shlex.quote(shell_prompt))
        os.chmod(script, 0o755)
        environment = "TERM=%s LANG=%s LC_ALL= COLORTERM= HOME=%s" % (self.term, self.lang, shlex.quote(self.dir))
        if self._watchdog is None:
            self._watchdog = _start_watchdog(self.socket, self.dir)
        if self not in _live_sessions:
            _live_sessions.append(self)
        self.tmux("new-session", "-d", "-x", str(self.columns), "-y", str(self.rows_count),
                  "-c", cwd or self.dir, "exec env %s %s" % (environment, shlex.quote(script)))
        self.tmux("set-option", "-g", "status", "off")
        self.tmux("set-option", "-g", "escape-time", "0")
        self.started = True

    def close(self):
        if self in _live_sessions:
            _live_sessions.remove(self)
            end_server(self.socket)
        self.started = False
        shutil.rmtree(self.dir, ignore_errors=True)
        if self._watchdog is not None:
            os.close(self._watchdog)  # the watchdog finds nothing left, and ends
            self._watchdog = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # -- input --
    def send(self, data, settle=True):
        """Sends the bytes as typed. A lone Esc is followed by a pause longer than the Esc
        delay, so that the next bytes are not taken as Alt with a key."""
        if isinstance(data, str):
            data = data.encode("utf-8")
        if data:
            self.tmux("send-keys", "-H", *["%02x" % b for b in data])
        if data.endswith(b"\x1b"):
            time.sleep(0.15)

    def keys(self, *names):
        for n in names:
            self.send(KEYS[n])

    def resize(self, columns, rows):
        self.columns, self.rows_count = columns, rows
        self.tmux("resize-window", "-x", str(columns), "-y", str(rows))

    # -- output --
    def capture(self):
        data = self.tmux("capture-pane", "-e", "-p", "-N")
        info = self.tmux("display-message", "-p",
                         "#{cursor_x} #{cursor_y} #{cursor_flag} #{alternate_on} #{pane_width} #{pane_height}")
        cx, cy, flag, alt, w, h = (int(v) for v in info.split())
        return Screen(parse_capture(data, w, h), cx + 1, cy + 1, flag == 1, alt == 1, w, h)

    def wait_for(self, predicate, timeout=10.0, what="the screen"):
        """Waits until predicate(screen) holds; then returns that screen."""
        deadline = time.monotonic() + timeout
        screen = None
        while time.monotonic() < deadline:
            screen = self.capture()
            if predicate(screen):
                return screen
            time.sleep(0.03)
        raise Timeout("timed out waiting for %s; the screen:\n%s" % (what, screen.dump() if screen else "-"))

    def wait_for_text(self, text, timeout=10.0):
        return self.wait_for(lambda s: text in s, timeout, repr(text))

    def settle(self, quiet=0.25, timeout=10.0):
        """Waits until the screen has not changed for `quiet` seconds; returns it."""
        deadline = time.monotonic() + timeout
        last = self.capture()
        last_text = (last.dump(), [[c.pc_attr() for c in r] for r in last.cells])
        since = time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.05)
            now = self.capture()
            now_text = (now.dump(), [[c.pc_attr() for c in r] for r in now.cells])
            if now_text != last_text:
                last, last_text, since = now, now_text, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return now
        return last

    # -- the end --
    def exit_code(self):
        try:
            with open(self.path("exit_code")) as f:
                return int(f.read().strip())
        except (FileNotFoundError, ValueError):
            return None

    def wait_exit(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            code = self.exit_code()
            if code is not None:
                return code
            time.sleep(0.03)
        raise Timeout("the program did not end; the screen:\n%s" % self.capture().dump())

    def program_pid(self, timeout=10.0):
        """The process id of the program that the window's script runs, as the program wrote it
        just before it started."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                with open(self.path("program_pid")) as f:
                    return int(f.read().strip())
            except (FileNotFoundError, ValueError):
                if time.monotonic() >= deadline:
                    raise Timeout("the program did not start; the screen:\n%s" % self.capture().dump())
            time.sleep(0.02)

    def pid_of(self, program, timeout=10.0):
        """The process id of the program (a path or a file name) among the pane's processes,
        however the pane's shells started it: as their child or in their place."""
        name = os.path.basename(program)[:15]  # the kernel keeps 15 characters of the name
        pane_pid = int(self.tmux("display-message", "-p", "#{pane_pid}").strip())
        deadline = time.monotonic() + timeout
        while True:
            names, children = {}, {}
            for entry in os.listdir("/proc"):
                if not entry.isdigit():
                    continue
                try:
                    with open("/proc/%s/stat" % entry) as f:
                        stat = f.read()
                except OSError:
                    continue
                # pid (comm) state ppid ...: the name may hold blanks and parentheses.
                names[int(entry)] = stat[stat.index("(") + 1:stat.rindex(")")]
                ppid = int(stat[stat.rindex(")") + 2:].split()[1])
                children.setdefault(ppid, []).append(int(entry))
            todo = [pane_pid]
            while todo:
                pid = todo.pop(0)
                if names.get(pid) == name:
                    return pid
                todo += children.get(pid, [])
            if time.monotonic() > deadline:
                raise AssertionError("no process %r under the pane" % name)
            time.sleep(0.03)

    def terminal_modes(self):
        """What the pane's terminal shows of its modes: alternate screen, cursor, keypad."""
        out = self.tmux("display-message", "-p",
                        "#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag}")
        alternate, cursor, keypad, cursor_keys = (v == "1" for v in out.split())
        return {"alternate_on": alternate, "cursor_shown": cursor, "keypad": keypad, "cursor_keys": cursor_keys}

    def stty_before_after(self):
        with open(self.path("stty_before")) as f:
            before = f.read().strip()
        with open(self.path("stty_after")) as f:
            after = f.read().strip()
        return before, after


# ---- Documents -------------------------------------------------------------------------

class Document:
    """A document as line bytes and DocInfo fields, with the layout the viewer reads."""

    def __init__(self, lines, section_starts=(), menu=(), title="Test document", headers=(), info=(),
                 compressed=1, left_margin=0, colour_scheme=0, output_rights=2, menu_style=2,
                 menu_frame_attr=0x1F, menu_bar_attr=0x70, status_attr=0x70, text_attr=0x07,
                 high1_attr=0x0E, high2_attr=0x0A, high3_attr=0x0F):
        self.lines = [line.encode("latin-1") if isinstance(line, str) else bytes(line) for line in lines]
        self.section_starts, self.menu, self.title = list(section_starts), list(menu), title
        self.headers, self.info = list(headers), list(info)
        self.compressed, self.left_margin, self.colour_scheme = compressed, left_margin, colour_scheme
        self.output_rights, self.menu_style = output_rights, menu_style
        self.menu_frame_attr, self.menu_bar_attr = menu_frame_attr, menu_bar_attr
        self.status_attr, self.text_attr = status_attr, text_attr
        self.high1_attr, self.high2_attr, self.high3_attr = high1_attr, high2_attr, high3_attr


def numbered_document(n, **fields):
    return Document(["Line %d" % i for i in range(1, n + 1)], **fields)


def _put_string(info, at, s, maximum):
    b = s.encode("latin-1") if isinstance(s, str) else bytes(s)
    b = b[:maximum]
    info[at] = len(b)
    info[at + 1:at + 1 + len(b)] = b


def build_areas(doc):
    """(DocText, DocInfo) as bytes, laid out as the build's layout file says."""
    lay = layout()
    text = bytearray([lay.doc_text_fill] * lay.doc_text_bytes)
    info = bytearray([lay.doc_info_fill] * lay.doc_info_bytes)
    info[0] = 1  # the building step's mark
    for name, value in (("left_margin", doc.left_margin), ("colour_scheme", doc.colour_scheme),
                        ("doc_status_attr", doc.status_attr), ("doc_text_attr", doc.text_attr),
                        ("doc_high1_attr", doc.high1_attr), ("doc_high2_attr", doc.high2_attr),
                        ("doc_high3_attr", doc.high3_attr), ("menu_frame_attr", doc.menu_frame_attr),
                        ("menu_bar_attr", doc.menu_bar_attr), ("menu_style", doc.menu_style),
                        ("compressed", doc.compressed), ("output_rights", doc.output_rights)):
        info[lay.field(name)] = value
    _put_string(info, lay.field("title"), doc.title, lay.title_max_chars)
    for count, entries, list_name in (("header_count", doc.headers, "header_line"),
                                      ("menu_count", doc.menu, "menu_entry"),
                                      ("info_count", doc.info, "info_line")):
        info[lay.field(count)] = len(entries)
        for k, s in enumerate(entries, 1):
            _put_string(info, lay.list_at(list_name, k), s, lay.list_max_chars(list_name))
    struct.pack_into("<H", info, lay.field("line_count"), len(doc.lines))
    pos = 0
    for n, line in enumerate(doc.lines, 1):
        if pos + len(line) + 1 > lay.doc_text_bytes:
            raise ValueError("document text longer than DocText (%d bytes)" % lay.doc_text_bytes)
        struct.pack_into("<H", info, lay.list_at("line_start", n), pos)
        text[pos:pos + len(line)] = line
        pos += len(line)
        text[pos] = lay.line_end
        pos += 1
    info[lay.field("section_count")] = len(doc.section_starts)
    for k, s in enumerate(doc.section_starts, 1):
        struct.pack_into("<H", info, lay.list_at("section_start", k), s)
    for i in range(lay.trailer_at, lay.doc_info_bytes):
        info[i] = 0
    return bytes(text), bytes(info)


def build_document(doc, directory, name="viewer"):
    """Writes a copy of docview that carries the document; returns its path."""
    text, info = build_areas(doc)
    text_path = os.path.join(directory, name + ".text.bin")
    info_path = os.path.join(directory, name + ".info.bin")
    out = os.path.join(directory, name)
    with open(text_path, "wb") as f:
        f.write(text)
    with open(info_path, "wb") as f:
        f.write(info)
    r = subprocess.run([docpack(), "--raw-text", text_path, "--raw-info", info_path,
                        "--viewer", docview(), "-o", out], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode != 0:
        raise RuntimeError("docpack failed: %s" % r.stderr.decode(errors="replace"))
    return out
