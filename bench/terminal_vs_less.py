#!/usr/bin/env python3
"""docview and less side by side in one run, on the same text (the document that docview carries,
given to less as a file), in pseudo-terminals of 80x25 and 80x50, both driven with the bytes an
xterm sends for the keys (arrows, Home and End in the cursor-key mode that the program set, PgUp
and PgDn), so that each program sees the keys as it would at a real terminal:

- start-up to the first full screen, with the machine's full PATH (--starts more in each run),
  against less and against the floor program;
- bytes and time to the last byte for one line down, line up, page down, page up and End;
- a burst of 200 Down keys written at once, time to the last byte;
- a resize (25 to 40 rows, 50 to 30), time to the last byte after the new size is set;
- peak resident memory (VmHWM of the program, read just before it quits);
- docpack's start-up (`docpack --version`) against /bin/true's, started in turns.

    PYTHONPATH=tests/pylib python3 bench/terminal_vs_less.py --build build-dir [--lines 900] [--runs 5] [--starts 9]
                                                            [--palette terminal --palette pc-256 --palette pc-24bit]

Each program runs in a pseudo-terminal of its own (TERM=xterm-256color, LANG=C.UTF-8); after
every key the output is read until it has been quiet for --quiet seconds, and the time of the
last byte counts. Both programs run at once and take turns at every key (who goes first changes
from key to key and from run to run), so that the machine's load at the time falls on both
alike. Line down and line up are ten keys in a row in each run. Times are medians over every key
of every run; bytes are means (the lines that come in differ in length), peak memory a median.

The start-ups also take turns with the floor (bench/start_floor): a program that only sets raw
mode and writes docview's own first screen, captured from it at the same size, in one write.

Targets, each marked in the table: start-up no slower than less and at most 1.1 times the
floor's; page down at most 1.1 times less's bytes, line down at most 1.5 times; one line down
within 1.05 times less's time; at 80x50 the 200-key burst no slower than less; peak memory
within 1.1 times less's; docpack's start-up under 1 ms. Exit code 1 when one does not hold.
"""

import argparse
import fcntl
import os
import random
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

from harness import Document, build_areas  # tests/pylib, on PYTHONPATH

HERE = os.path.dirname(os.path.abspath(__file__))

WORDS = ("the a of to and in is it you that he was for on are with as his they be at one have "
         "this from or had by hot word but what some we can out other were all there when up use "
         "your how said an each she which do their time if will way about many then them write "
         "would like so these her long make thing see him two has look more day could go come "
         "did number sound no most people my over know water than call first who may down side "
         "been now find any new work part take get place made live where after back little only "
         "round man year came show every good me give our under name very through just form "
         "sentence great think say help low line differ turn cause much mean before move right "
         "boy old too same tell does set three want air well also play small end put home read").split()


def make_text(n_lines, seed=437):
    rng = random.Random(seed)
    lines = []
    while len(lines) < n_lines:
        width = rng.randint(50, 78)
        line = ""
        while True:
            w = rng.choice(WORDS)
            if len(line) + len(w) + 1 > width:
                break
            line = (line + " " + w) if line else w.capitalize()
        lines.append(line + ".")
        if rng.random() < 0.12 and len(lines) < n_lines:
            lines.append("")
    return lines[:n_lines]


# ---- A program in a pseudo-terminal ------------------------------------------------------

class PtyProgram:
    def __init__(self, argv, rows, columns, env):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        pid = os.fork()
        if pid == 0:
            try:
                os.close(master)
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(slave, fd)
                if slave > 2:
                    os.close(slave)
                os.execve(argv[0], argv, env)
            finally:
                os._exit(127)
        os.close(slave)
        self.pid, self.fd = pid, master
        self.started = time.monotonic()
        # Whether the program has switched the cursor keys to application mode (DECCKM, part of
        # the keypad-transmit string smkx): a terminal then sends ESC O for the arrows, Home and
        # End, and ESC [ when it is off.
        self.application_cursor = False
        self.tail = b""
        self.bells = 0  # a bell answers a key the program did not take

    def follow_modes(self, data):
        seen = self.tail + data
        on, off = seen.rfind(b"\x1b[?1h"), seen.rfind(b"\x1b[?1l")
        if on != off:
            self.application_cursor = on > off
        self.tail = seen[-5:]

    def key(self, name):
        """The bytes a terminal sends for the key `name` in the program's present mode."""
        if name in CURSOR_KEYS:
            return (b"\x1bO" if self.application_cursor else b"\x1b[") + CURSOR_KEYS[name]
        return OTHER_KEYS[name]

    def read_until_quiet(self, quiet, since, limit=20.0, keep=None):
        """Bytes read until nothing came for `quiet` seconds; (count, seconds from `since` to
        the last byte). `keep`, a bytearray, gets the bytes themselves."""
        total, last = 0, None
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            r, _, _ = select.select([self.fd], [], [], quiet)
            if not r:
                break
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                break
            if not data:
                break
            total += len(data)
            last = time.monotonic()
            if keep is not None:
                keep += data
            self.follow_modes(data)
            self.bells += data.count(b"\x07")
        return total, (last - since) if last is not None else 0.0

    def send(self, data):
        os.write(self.fd, data)

    def resize(self, rows, columns=80):
        """The new size, as a terminal sets it: the kernel sends SIGWINCH to the program."""
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def peak_kib(self):
        """Peak resident memory so far (VmHWM): the program's own, from its exec on."""
        try:
            with open("/proc/%d/status" % self.pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return 0

    def finish(self, quit_keys):
        """Quits the program and waits for it."""
        try:
            self.send(quit_keys)
            self.read_until_quiet(0.3, time.monotonic(), limit=5)
        except OSError:
            pass
        for _ in range(100):
            pid, _ = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                break
            time.sleep(0.05)
        else:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.fd)


# The same keys for both programs, as an xterm sends them: the arrows, Home and End follow the
# cursor-key mode that the program set (both programs set application mode at start, as their
# terminal description asks), PgUp and PgDn do not. Line steps are taken ten times in a row, so
# that the lengths of the lines that come in even out.
CURSOR_KEYS = {"Down": b"B", "Up": b"A", "Home": b"H", "End": b"F"}
OTHER_KEYS = {"PgDn": b"\x1b[6~", "PgUp": b"\x1b[5~"}
STEPS = [
    ("line down", "Down", 10),
    ("line up", "Up", 10),
    ("page down", "PgDn", 1),
    ("page up", "PgUp", 1),
    ("End", "End", 1),
]
BURST = 200
FLOOR = "floor"  # the do-nothing program that writes docview's first screen
RESIZED = {25: 40, 50: 30}


# docview's colour palettes (--palette): the environment each is run with.
PALETTES = {
    "terminal": {"DOCVIEW_PALETTE": "terminal"},
    "pc-256": {"DOCVIEW_PALETTE": "pc"},
    "pc-24bit": {"DOCVIEW_PALETTE": "pc", "COLORTERM": "truecolor"},
}


def measure_together(programs, rows, quiet, turn, starts, floors=()):
    """One run at one size: every program started in a pseudo-terminal of its own and driven
    through the same steps, the programs taking turns at each key, so that a change in the
    machine's load between keys falls on both alike. `turn` rotates who goes first. Each step's
    figures are a list of (bytes, seconds), one for each key. `floors` take their turns at the
    start-ups only."""
    order = programs[turn % len(programs):] + programs[:turn % len(programs)]
    starters = order + list(floors)
    sessions, figures = {}, {prog: {"start-up": []} for prog, *_ in starters}
    # Start-up varies more from one start to the next than anything else measured: `starts`
    # more of them, the programs taking turns, each quit once its first screen is out. (With 55
    # start-ups of each, 5 in each of 11 runs, the ratio of the medians still moved by a few
    # hundredths from one bench to the next on this machine.)
    for k in range(starts):
        for prog, argv, quit_keys, prog_env in (starters if k % 2 == 0 else starters[::-1]):
            p = PtyProgram(argv, rows, 80, prog_env)
            figures[prog]["start-up"].append(p.read_until_quiet(quiet, p.started))
            p.finish(quit_keys)
    for prog, argv, _quit, prog_env in order:
        p = PtyProgram(argv, rows, 80, prog_env)
        sessions[prog] = p
        figures[prog]["start-up"].append(p.read_until_quiet(quiet, p.started))

    def each_in_turn(k, action):
        for prog, *_ in (order if k % 2 == 0 else order[::-1]):
            action(prog, sessions[prog])

    def step(name, key, times, wait=quiet):
        for prog in sessions:
            figures[prog][name] = []
        for k in range(times):
            def one(prog, p):
                t = time.monotonic()
                p.send(p.key(key) if isinstance(key, str) else key(p))
                figures[prog][name].append(p.read_until_quiet(wait, t))
            each_in_turn(k, one)

    def unmeasured(key):
        each_in_turn(0, lambda prog, p: (p.send(p.key(key)), p.read_until_quiet(quiet, time.monotonic())))

    # Line up follows line down; page up gets a page down of its own first, so that both have
    # somewhere to go.
    for name, key, times in STEPS:
        if name == "page up":
            unmeasured("PgDn")
        step(name, key, times)
    # Back to the top, then the burst: all the keys in one write, as a held-down key repeats
    # faster than either program draws.
    unmeasured("Home")
    step("200 Down", lambda p: p.key("Down") * BURST, 1, max(quiet, 0.3))
    for prog in sessions:
        figures[prog]["resize"] = []

    def resize(prog, p):
        t = time.monotonic()
        p.resize(RESIZED[rows])
        figures[prog]["resize"].append(p.read_until_quiet(max(quiet, 0.3), t))
    each_in_turn(turn, resize)
    for prog, _argv, quit_keys, _env in order:
        p = sessions[prog]
        figures[prog]["peak KiB"] = [(p.peak_kib(), 0.0)]
        figures[prog]["bells"] = p.bells
        p.finish(quit_keys)
    return figures


def start_ups_in_turn(argvs, pairs):
    """Median ms from the start of each program to its end, the programs started in turns
    (who goes first changes every time), output to /dev/null."""
    times = [[] for _ in argvs]
    with open(os.devnull, "wb") as null:
        actions = [(os.POSIX_SPAWN_DUP2, null.fileno(), 1)]
        for k in range(pairs):
            order = range(len(argvs)) if k % 2 == 0 else reversed(range(len(argvs)))
            for i in order:
                began = time.perf_counter()
                pid = os.posix_spawn(argvs[i][0], argvs[i], {}, file_actions=actions)
                os.waitpid(pid, 0)
                times[i].append(time.perf_counter() - began)
    return [statistics.median(t) * 1000 for t in times]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(HERE, "..", "build"), help="the CMake build directory")
    ap.add_argument("--docview", help="docview (default: BUILD/docview)")
    ap.add_argument("--docpack", help="docpack (default: BUILD/docpack)")
    ap.add_argument("--floor", help="the floor program (default: BUILD/bench/start_floor)")
    ap.add_argument("--less", default=shutil.which("less"))
    ap.add_argument("--lines", type=int, default=900, help="lines of text (DocText holds 64,512 bytes)")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--quiet", type=float, default=0.2, help="seconds of silence that end a step")
    ap.add_argument("--starts", type=int, default=9, help="start-ups measured in each run besides the session's own")
    ap.add_argument("--palette", action="append", choices=sorted(PALETTES),
                    help="docview's colours; repeat to compare palettes in one run (default: terminal)")
    a = ap.parse_args()
    palettes = a.palette or ["terminal"]
    docview = a.docview or os.path.join(a.build, "docview")
    docpack = a.docpack or os.path.join(a.build, "docpack")
    floor = a.floor or os.path.join(a.build, "bench", "start_floor")
    os.environ.setdefault("DOCVIEW_LAYOUT", os.path.join(a.build, "generated", "layout.json"))
    if not a.less:
        sys.exit("less is not installed")

    tmp = tempfile.mkdtemp(prefix="dv-bench-")
    try:
        lines = make_text(a.lines)
        text, info = build_areas(Document(lines, title="Benchmark text"))
        paths = {n: os.path.join(tmp, n) for n in ("text.bin", "info.bin", "viewer", "text.txt")}
        for n, data in (("text.bin", text), ("info.bin", info)):
            with open(paths[n], "wb") as f:
                f.write(data)
        subprocess.run([docpack, "--raw-text", paths["text.bin"], "--raw-info", paths["info.bin"],
                        "--viewer", docview, "-o", paths["viewer"]], check=True)
        # The viewer just written is on disk before it is timed, as an installed one is: pages
        # still being written back make its first starts slower than any later one.
        os.sync()
        # The document as docview decodes it: plain ASCII lines, no letter groups or colours.
        with open(paths["text.txt"], "w") as f:
            f.write("\n".join(lines) + "\n")

        # The machine's whole PATH: docview looks for its help file along it at start.
        env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               "HOME": tmp, "LESSHISTFILE": "-", "LESS": "", "LESSOPEN": "", "LESSCLOSE": ""}
        # (name, argv, quit keys, environment)
        programs = [("docview" if len(palettes) == 1 else "docview " + pal, [paths["viewer"]], b"q",
                     dict(env, **PALETTES[pal])) for pal in palettes]
        programs.append(("less", [a.less, paths["text.txt"]], b"q", env))
        names = ["start-up"] + [step[0] for step in STEPS] + ["200 Down", "resize", "peak KiB"]
        ok = True
        verdicts = []
        for rows in (25, 50):
            # The floor writes docview's own first screen at this size, as captured from it.
            first = bytearray()
            viewer = programs[0]
            p = PtyProgram(viewer[1], rows, 80, viewer[3])
            p.read_until_quiet(a.quiet, p.started, keep=first)
            p.finish(viewer[2])
            screen_file = os.path.join(tmp, "first-screen-%d" % rows)
            with open(screen_file, "wb") as f:
                f.write(first)
            floors = [(FLOOR, [floor, screen_file], b"q", env)]
            # A start of each, unmeasured, so that no program's first start at this size (its
            # files read, its pages mapped the first time) counts.
            for _name, argv, quit_keys, prog_env in programs + floors:
                warm = PtyProgram(argv, rows, 80, prog_env)
                warm.read_until_quiet(a.quiet, warm.started)
                warm.finish(quit_keys)
            results = {p[0]: {n: [] for n in names} for p in programs}
            results[FLOOR] = {"start-up": []}
            for run in range(a.runs):
                together = measure_together(programs, rows, a.quiet, run, a.starts, floors)
                results[FLOOR]["start-up"].extend(together.pop(FLOOR)["start-up"])
                for prog, f in together.items():
                    for n in names:
                        results[prog][n].extend(f[n])
                    if f["bells"]:
                        print("warning: %s rang the bell %d times: a key was not taken, its figures "
                              "do not measure the step" % (prog, f["bells"]))
            print("80x%d, %d lines, %d runs (resize to %d rows)" % (rows, a.lines, a.runs, RESIZED[rows]))
            for dv in (p[0] for p in programs[:-1]):
                ok = report(results, dv, names, rows, verdicts) and ok
        docpack_ms, true_ms = start_ups_in_turn([[os.path.abspath(docpack), "--version"], ["/bin/true"]], 400)
        good = docpack_ms < 1.0
        ok = ok and good
        print("docpack --version %.2f ms, /bin/true %.2f ms (x %.2f), 400 starts of each in turns"
              % (docpack_ms, true_ms, docpack_ms / true_ms))
        verdict = "holds" if good else "DOES NOT HOLD"
        verdicts.append("docpack start-up: %.2f ms (target under 1.00) %s" % (docpack_ms, verdict))
        print("Targets:")
        for v in verdicts:
            print("  " + v)
        return 0 if ok else 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def report(results, dv, names, rows, verdicts):
    """One table: docview run `dv` against less; true when the targets are met."""
    ok = True

    def holds(what, value, limit):
        nonlocal ok
        good = value <= limit
        ok = ok and good
        verdicts.append("%s 80x%d %s: %.2f (target at most %.2f) %s" % (
            dv, rows, what, value, limit, "holds" if good else "DOES NOT HOLD"))
        return "ok" if good else "OVER"

    print("  %-10s %14s %12s %14s %12s %8s %8s   (%s)" % ("step", "docview bytes", "docview ms", "less bytes",
                                                          "less ms", "bytes x", "time x", dv))
    for n in names:
        # Bytes: the mean over every key of every run (the lines that come in differ in length);
        # time: the median over every key of every run; peak memory: the median of the runs.
        average = statistics.median if n == "peak KiB" else statistics.mean
        dv_bytes = average(b for b, _ in results[dv][n])
        dv_ms = statistics.median(t for _, t in results[dv][n]) * 1000
        ls_bytes = average(b for b, _ in results["less"][n])
        ls_ms = statistics.median(t for _, t in results["less"][n]) * 1000
        ratio = dv_bytes / ls_bytes if ls_bytes else float("inf")
        time_ratio = dv_ms / ls_ms if ls_ms else float("inf")
        marks = []
        if n == "page down":
            marks.append(holds("page down bytes", ratio, 1.1))
        if n == "line down":
            marks.append(holds("line down bytes", ratio, 1.5))
            marks.append(holds("line down time", time_ratio, 1.05))
        if n == "start-up":
            marks.append(holds("start-up time", time_ratio, 1.0))
        if n == "200 Down" and rows == 50:
            marks.append(holds("200 Down time", time_ratio, 1.0))
        if n == "peak KiB":
            marks.append(holds("peak memory", ratio, 1.1))
            print("  %-10s %14d %12s %14d %12s %8.2f %8s  %s"
                  % (n, dv_bytes, "", ls_bytes, "", ratio, "", " ".join(marks)))
            continue
        print("  %-10s %14.1f %12.3f %14.1f %12.3f %8.2f %8.2f  %s"
              % (n, dv_bytes, dv_ms, ls_bytes, ls_ms, ratio, time_ratio, " ".join(marks)))
    # The floor: the same first screen from a program that does nothing else.
    floor_bytes = statistics.mean(b for b, _ in results[FLOOR]["start-up"])
    floor_ms = statistics.median(t for _, t in results[FLOOR]["start-up"]) * 1000
    dv_ms = statistics.median(t for _, t in results[dv]["start-up"]) * 1000
    mark = holds("start-up against the floor", dv_ms / floor_ms, 1.1)
    print("  %-10s %14s %12s %14.1f %12.3f %8s %8.2f  %s   (floor: raw mode and the same first screen)"
          % ("start-up", "", "", floor_bytes, floor_ms, "", dv_ms / floor_ms, mark))
    return ok


if __name__ == "__main__":
    sys.exit(main())
