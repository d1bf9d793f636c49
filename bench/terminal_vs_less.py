#!/usr/bin/env python3
"""docview and less side by side in one run: the bytes each writes to the terminal and the time
to its last byte, for start-up to the first full screen, line down, line up, page down, page up
and End, in pseudo-terminals of 80x25 and 80x50, on the same text (the document that docview
carries, given to less as a file).

    python3 bench/terminal_vs_less.py --build build-dir [--lines 900] [--runs 5]
                                      [--palette terminal --palette pc-256 --palette pc-24bit]

Each program runs in a pseudo-terminal of its own (TERM=xterm-256color, LANG=C.UTF-8); after
every key the output is read until it has been quiet for --quiet seconds, and the time of the
last byte counts. Line down and line up are the mean of ten steps in a row (the lines that come
in differ in length). Figures are medians over --runs runs. Targets: page down at most 1.1 times
less's bytes, line down at most 1.5 times, start-up no slower than less.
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

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from harness import Document, build_areas  # noqa: E402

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

    def read_until_quiet(self, quiet, since, limit=20.0):
        """Bytes read until nothing came for `quiet` seconds; (count, seconds from `since` to
        the last byte)."""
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
        return total, (last - since) if last is not None else 0.0

    def send(self, data):
        os.write(self.fd, data)

    def finish(self, quit_keys):
        try:
            self.send(quit_keys)
            self.read_until_quiet(0.3, time.monotonic(), limit=5)
        except OSError:
            pass
        for _ in range(50):
            pid, _ = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                break
            time.sleep(0.05)
        else:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.fd)


# The same steps for both, each program with its own keys; line steps are taken ten times in a
# row and averaged, so that the lengths of the lines that come in even out.
STEPS = [
    ("line down", b"\x1b[B", b"j", 10),
    ("line up", b"\x1b[A", b"k", 10),
    ("page down", b"\x1b[6~", b" ", 1),
    ("page up", b"\x1b[5~", b"b", 1),
    ("End", b"\x1b[4~", b"G", 1),
]


# docview's colour palettes (--palette): the environment each is run with.
PALETTES = {
    "terminal": {"DOCVIEW_PALETTE": "terminal"},
    "pc-256": {"DOCVIEW_PALETTE": "pc"},
    "pc-24bit": {"DOCVIEW_PALETTE": "pc", "COLORTERM": "truecolor"},
}


def measure(argv, rows, env, keys_index, quit_keys, quiet):
    p = PtyProgram(argv, rows, 80, env)
    figures = {"start-up": p.read_until_quiet(quiet, p.started)}
    # Line up follows line down; page up gets a page down of its own first, so that both have
    # somewhere to go.
    for name, docview_key, less_key, times in STEPS:
        key = (docview_key, less_key)[keys_index]
        if name == "page up":
            p.send((b"\x1b[6~", b" ")[keys_index])
            p.read_until_quiet(quiet, time.monotonic())
        total_bytes, total_seconds = 0, 0.0
        for _ in range(times):
            t = time.monotonic()
            p.send(key)
            b, s = p.read_until_quiet(quiet, t)
            total_bytes += b
            total_seconds += s
        figures[name] = (total_bytes / times, total_seconds / times)
    p.finish(quit_keys)
    return figures


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(HERE, "..", "build"), help="the CMake build directory")
    ap.add_argument("--docview", help="docview (default: BUILD/docview)")
    ap.add_argument("--docpack", help="docpack (default: BUILD/docpack)")
    ap.add_argument("--less", default=shutil.which("less"))
    ap.add_argument("--lines", type=int, default=900, help="lines of text (DocText holds 64,512 bytes)")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--quiet", type=float, default=0.2, help="seconds of silence that end a step")
    ap.add_argument("--palette", action="append", choices=sorted(PALETTES),
                    help="docview's colours; repeat to compare palettes in one run (default: terminal)")
    a = ap.parse_args()
    palettes = a.palette or ["terminal"]
    docview = a.docview or os.path.join(a.build, "docview")
    docpack = a.docpack or os.path.join(a.build, "docpack")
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
        # The document as docview decodes it: plain ASCII lines, no letter groups or colours.
        with open(paths["text.txt"], "w") as f:
            f.write("\n".join(lines) + "\n")

        env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               "HOME": tmp, "LESSHISTFILE": "-", "LESS": "", "LESSOPEN": "", "LESSCLOSE": ""}
        # (name, argv, keys, quit keys, environment)
        programs = [("docview" if len(palettes) == 1 else "docview " + pal, [paths["viewer"]], 0, b"q",
                     dict(env, **PALETTES[pal])) for pal in palettes]
        programs.append(("less", [a.less, paths["text.txt"]], 1, b"q", env))
        names = ["start-up"] + [step[0] for step in STEPS]
        ok = True
        for rows in (25, 50):
            results = {p[0]: {n: [] for n in names} for p in programs}
            for _ in range(a.runs):
                for prog, argv, keys_index, quit_keys, prog_env in programs:
                    f = measure(argv, rows, prog_env, keys_index, quit_keys, a.quiet)
                    for n in names:
                        results[prog][n].append(f[n])
            print("80x%d, %d lines, median of %d runs" % (rows, a.lines, a.runs))
            for dv in (p[0] for p in programs[:-1]):
                ok = report(results, dv, names) and ok
        return 0 if ok else 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def report(results, dv, names):
    """One table: docview run `dv` against less; true when the targets are met."""
    ok = True
    print("  %-10s %14s %12s %14s %12s %8s   (%s)" % ("step", "docview bytes", "docview ms", "less bytes",
                                                     "less ms", "ratio", dv))
    for n in names:
        dv_bytes = statistics.median(b for b, _ in results[dv][n])
        dv_ms = statistics.median(t for _, t in results[dv][n]) * 1000
        ls_bytes = statistics.median(b for b, _ in results["less"][n])
        ls_ms = statistics.median(t for _, t in results["less"][n]) * 1000
        ratio = dv_bytes / ls_bytes if ls_bytes else float("inf")
        target = {"page down": 1.1, "line down": 1.5}.get(n)
        mark = ""
        if target is not None:
            mark = "ok" if ratio <= target else "OVER %.1f" % target
            ok = ok and ratio <= target
        if n == "start-up":
            mark = "ok" if dv_ms <= ls_ms else "slower"
            ok = ok and dv_ms <= ls_ms
        print("  %-10s %14.1f %12.1f %14.1f %12.1f %8.2f  %s" % (n, dv_bytes, dv_ms, ls_bytes, ls_ms, ratio, mark))
    return ok


if __name__ == "__main__":
    sys.exit(main())
