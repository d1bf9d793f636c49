#!/usr/bin/env python3
"""Soak: docview built with AddressSanitizer and UndefinedBehaviorSanitizer, run again and again
in tmux for a given time, each run fed random keys (every key the viewer knows, letters, digits,
stray bytes, bursts), resizes (1x1 to 200x100) and signals (SIGWINCH, SIGTSTP with SIGCONT,
Ctrl-Z with the job continued, SIGCONT alone), then ended in one of the ways a reader ends it
(Q, Ctrl-C, SIGTERM, SIGHUP). Each run must end with the exit status of its ending, leave the
terminal modes as they were, the main screen and the cursor shown, and no sanitizer report.

    scripts/soak.sh [minutes]            (builds the asan preset, then runs this)
    PYTHONPATH=tests/pylib python3 scripts/soak.py --build build-asan --minutes 30 [--seed N] [--out DIR]

Prints a line per failure and the figures at the end; exit code 1 when a run failed. Failed
runs keep their screen and sanitizer logs in --out.
"""

import argparse
import os
import random
import shutil
import signal
import sys
import tempfile
import time

from harness import KEYS, Document, Session, Timeout, build_document

HERE = os.path.dirname(os.path.abspath(__file__))

# Q, q and Ctrl-C end a run at once: they come rarely, among the stray bytes.
LETTERS = b"fFrRtTpPmMiIhHxXyYnNeEgGlLwW0123456789 .-"
SIZES_COLUMNS = (1, 20, 79, 80, 81, 100, 132, 200)
SIZES_ROWS = (1, 5, 19, 20, 24, 25, 43, 50, 60, 100)
# How a run ends, and the exit status that run.sh records for it.
ENDINGS = {"q": 0, "ctrl_c": 255, "sigterm": 128 + signal.SIGTERM, "sighup": 128 + signal.SIGHUP}


def soak_document():
    lines = []
    for i in range(1, 901):
        if i % 97 == 0:
            lines.append("~")
        elif i % 13 == 0:
            lines.append("\x06Bold %d\x05 with\ttab and a long tail " % i + "x" * (i % 180))
        else:
            lines.append("Line %d of the soak document, words to find: alpha beta gamma" % i)
    starts = [1, 100, 300, 600]
    return Document(lines, section_starts=starts, menu=["Start", "Middle", "Later", "End"],
                    title="Soak document", info=["Soak", "information line"])


def viewer_pid(session):
    """The viewer: the child of the pane's run.sh."""
    pane = int(session.tmux("display-message", "-p", "#{pane_pid}").strip())
    try:
        with open("/proc/%d/task/%d/children" % (pane, pane)) as f:
            kids = [int(p) for p in f.read().split()]
    except OSError:
        return None
    for kid in kids:
        try:
            with open("/proc/%d/cmdline" % kid, "rb") as f:
                if b"viewer" in f.read():
                    return kid
        except OSError:
            pass
    return None


class Figures:
    def __init__(self):
        self.runs = 0
        self.bytes_sent = 0
        self.keys = 0
        self.resizes = 0
        self.signals = {}
        self.endings = {e: 0 for e in ENDINGS}
        self.early_ends = 0
        self.failures = []

    def signal(self, name):
        self.signals[name] = self.signals.get(name, 0) + 1


def random_keys(rng):
    r = rng.random()
    if r < 0.45:
        name = rng.choice([k for k in KEYS if k not in ("ctrl_c", "ctrl_z")])
        return KEYS[name]
    if r < 0.85:
        return bytes([rng.choice(LETTERS)])
    if r < 0.95:
        # Not Ctrl-D: typed just after a run ends it would reach the shell and close the pane.
        stray = bytes(b for b in (rng.randrange(256) for _ in range(rng.randint(1, 8))) if b != 4)
        return stray if rng.random() < 0.2 else bytes(b for b in stray if b not in b"qQ\x03")
    return KEYS["down"] * rng.randint(20, 200)


def one_run(rng, viewer, figures, out_dir, seconds):
    figures.runs += 1
    with Session(columns=80, rows=25) as s:
        logs = s.path("sanitizer")
        os.mkdir(logs)
        env = {
            "ASAN_OPTIONS": "log_path=%s/asan:detect_leaks=1:abort_on_error=0" % logs,
            "UBSAN_OPTIONS": "log_path=%s/ubsan:print_stacktrace=1:halt_on_error=1" % logs,
            "DOCVIEW_PRINTER": s.path("lpt1"),
            "DOCVIEW_DRIVE_C": s.path("drive_c"),
        }
        s.run([viewer], program_env=env)
        try:
            s.wait_for(lambda scr: "Soak document" in scr.text() or "Start" in scr.text(), timeout=15,
                       what="the viewer's first screen")
        except Timeout as e:
            figures.failures.append("run %d: no first screen: %s" % (figures.runs, str(e)[:200]))
            return
        deadline = time.monotonic() + seconds
        ended_early = False
        while time.monotonic() < deadline:
            if s.exit_code() is not None:
                ended_early = True  # a typed Q or Ctrl-C
                break
            r = rng.random()
            if r < 0.80:
                data = random_keys(rng)
                s.send(data, settle=False)
                figures.bytes_sent += len(data)
                figures.keys += 1
                if b"\x1a" in data:
                    # Ctrl-Z among them stopped the job: continued, as fg would.
                    time.sleep(0.1)
                    pid = viewer_pid(s)
                    if pid is not None:
                        try:
                            os.killpg(os.getpgid(pid), signal.SIGCONT)
                        except ProcessLookupError:
                            pass
            elif r < 0.90:
                s.resize(rng.choice(SIZES_COLUMNS), rng.choice(SIZES_ROWS))
                figures.resizes += 1
            else:
                pid = viewer_pid(s)
                if pid is None:
                    continue
                what = rng.choice(["SIGWINCH", "SIGCONT", "SIGTSTP+SIGCONT", "ctrl_z+SIGCONT"])
                try:
                    if what == "SIGWINCH":
                        os.kill(pid, signal.SIGWINCH)
                    elif what == "SIGCONT":
                        os.kill(pid, signal.SIGCONT)
                    elif what == "SIGTSTP+SIGCONT":
                        os.kill(pid, signal.SIGTSTP)
                        time.sleep(0.05)
                        os.kill(pid, signal.SIGCONT)
                    else:
                        # The whole job stops (run.sh with it); the job is continued as fg would.
                        s.send(KEYS["ctrl_z"])
                        time.sleep(0.1)
                        os.killpg(os.getpgid(pid), signal.SIGCONT)
                except ProcessLookupError:
                    pass
                figures.signal(what)
            time.sleep(rng.choice((0, 0, 0.005, 0.02, 0.05)))

        if not ended_early:
            # The last keys sent may still end the run (a stray Q or Ctrl-C), also after the
            # 1.5 s pause of a failed search, which the sanitizer build makes longer still.
            for _ in range(25):
                time.sleep(0.1)
                if s.exit_code() is not None:
                    break
            ended_early = s.exit_code() is not None
        if ended_early:
            figures.early_ends += 1
            code = s.exit_code()
            expected = {0, 255}
            ending = "typed"
        else:
            s.resize(80, 25)
            ending = rng.choice(list(ENDINGS))
            figures.endings[ending] += 1
            expected = {ENDINGS[ending]}
            pid = viewer_pid(s)
            if ending == "q":
                # Out of whatever is open, then quit (the menu asks: yes).
                for _ in range(4):
                    s.send(KEYS["esc"])
                s.send(b"q")
                time.sleep(0.2)
                s.send(b"y")
                if s.exit_code() is None:
                    time.sleep(1.0)
                    if s.exit_code() is None:
                        s.send(KEYS["ctrl_c"])
                        expected = {0, 255}
            elif ending == "ctrl_c":
                s.send(KEYS["ctrl_c"])
            elif pid is not None:
                os.kill(pid, signal.SIGTERM if ending == "sigterm" else signal.SIGHUP)
            try:
                code = s.wait_exit(timeout=20)
            except Timeout:
                code = None
        problems = []
        if code not in expected:
            problems.append("exit status %r, expected %s (%s)" % (code, sorted(expected), ending))
        if code is not None:
            try:
                before, after = s.stty_before_after()
                if before != after:
                    problems.append("terminal modes differ after the run")
            except OSError:
                problems.append("no terminal modes recorded")
            s.resize(80, 25)
            try:
                # The shell works on the terminal the viewer left: what is typed echoes and runs.
                # Ctrl-Q first: a Ctrl-S that reached the shell after the run would hold output.
                s.send(b"\x11\x15echo SOAK-" + b"END\r")
                screen = s.wait_for(lambda scr: "SOAK-END" in scr.text(), timeout=5, what="the shell's answer")
                if screen.alternate_on:
                    problems.append("still on the alternate screen")
                if not screen.cursor_visible:
                    problems.append("cursor hidden after the run")
            except (Timeout, RuntimeError) as e:
                problems.append("the shell does not answer after the run: %s" % str(e).splitlines()[0])
        reports = sorted(os.listdir(logs))
        if reports:
            problems.append("sanitizer reports: %s" % ", ".join(reports))
        if problems:
            keep = os.path.join(out_dir, "run-%04d" % figures.runs)
            os.makedirs(keep, exist_ok=True)
            for name in reports:
                shutil.copy(os.path.join(logs, name), keep)
            with open(os.path.join(keep, "screen.txt"), "w") as f:
                try:
                    f.write(s.capture().dump())
                except Exception as e:  # noqa: BLE001 - a dead pane is worth recording too
                    f.write("no screen: %s\n" % e)
            figures.failures.append("run %d (%s): %s (kept in %s)" % (figures.runs, ending, "; ".join(problems), keep))
            print(figures.failures[-1], flush=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(HERE, "..", "build-asan"))
    ap.add_argument("--minutes", type=float, default=5)
    ap.add_argument("--seed", type=int, default=int(time.time()))
    ap.add_argument("--out", default=None, help="where failed runs are kept (default: a new temporary directory)")
    a = ap.parse_args()
    os.environ.setdefault("DOCVIEW", os.path.join(a.build, "docview"))
    os.environ.setdefault("DOCPACK", os.path.join(a.build, "docpack"))
    os.environ.setdefault("DOCVIEW_LAYOUT", os.path.join(a.build, "generated", "layout.json"))
    out_dir = a.out or tempfile.mkdtemp(prefix="docview-soak-")
    rng = random.Random(a.seed)
    work = tempfile.mkdtemp(prefix="docview-soak-doc-")
    viewer = build_document(soak_document(), work)
    figures = Figures()
    started = time.monotonic()
    end = started + a.minutes * 60
    print("soak: seed %d, %.0f minutes, failures kept in %s" % (a.seed, a.minutes, out_dir), flush=True)
    while time.monotonic() < end:
        one_run(rng, viewer, figures, out_dir, rng.uniform(2, 12))
    took = (time.monotonic() - started) / 60
    print("soak: %.1f minutes, %d runs (%d ended by a typed key), endings %s" % (
        took, figures.runs, figures.early_ends, ", ".join("%s %d" % kv for kv in figures.endings.items())))
    print("soak: %d keys (%d bytes), %d resizes, signals %s" % (
        figures.keys, figures.bytes_sent, figures.resizes,
        ", ".join("%s %d" % kv for kv in sorted(figures.signals.items())) or "none"))
    print("soak: %d failed runs" % len(figures.failures))
    shutil.rmtree(work, ignore_errors=True)
    return 1 if figures.failures else 0


if __name__ == "__main__":
    sys.exit(main())
