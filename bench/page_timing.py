#!/usr/bin/env python3
"""The page in headless Chromium, measured: its size, the time from the start of loading to the
first screen drawn, and the time of a page down (from the key event to the screen drawn after
it, and to the next frame the browser paints after that: the page's own work and the browser's
layout of the screen's text). Each figure is the median and the fastest of several runs, for the
manual and for a plain text (GPL-3 by default).

Several viewer pages (--viewer, once for each; the build's docview.html by default) are measured
side by side in one run, taking turns at every run, so that their figures share the machine's
state.

    PYTHONPATH=tests/pylib bench/page_timing.py [--build build] [--runs 7] [--viewer PAGE ...] [TEXT...]
"""
import argparse
import os
import statistics
import subprocess
import tempfile

from page import Page  # tests/pylib, on PYTHONPATH

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# After the first presentation that follows an input given after page.inputsBefore: the time of
# the next frame's paint, once the page's work is done.
WATCH_FRAMES = ("(() => { const page = docview.page, present = page.present;"
                " page.present = function (...args) { present.apply(this, args);"
                " if (page.paintedMs !== null || page.inputsGiven <= page.inputsBefore) return;"
                " page.paintedMs = undefined;"
                " requestAnimationFrame(() => setTimeout(() => { page.paintedMs = performance.now(); }, 0)); };"
                " return 1; })()")


def measure_once(p, page_path, width, height, loads, downs, painted):
    p.call(op="open", url="file://" + page_path, width=width, height=height, downloads=p.downloads)
    p.settle()
    loads.append(p.eval("docview.page.firstScreenMs"))
    p.eval(WATCH_FRAMES)
    p.press("enter")  # past the section menu, where there is one
    for _ in range(10):
        p.eval("docview.page.paintedMs = null; docview.page.inputsBefore = docview.page.inputsGiven; 1")
        p.press("pgdn")
        downs.append(p.eval("docview.page.lastPresentMs - docview.page.lastInputMs"))
        p.call(op="wait", expr="typeof docview.page.paintedMs === 'number'")
        painted.append(p.eval("docview.page.paintedMs - docview.page.lastInputMs"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--viewer", action="append", help="a viewer page to measure (docview.html)")
    ap.add_argument("texts", nargs="*", default=["/usr/share/common-licenses/GPL-3"])
    args = ap.parse_args()
    docpack = os.path.join(args.build, "docpack")
    viewers = args.viewer or [os.path.join(args.build, "docview.html")]
    os.environ.setdefault("DOCVIEW_PAGE", viewers[0])
    os.environ.setdefault("DOCVIEW_LAYOUT", os.path.join(args.build, "generated", "layout.json"))
    with tempfile.TemporaryDirectory() as tmp:
        pages = []  # (document, [(viewer, page) ...])
        for source in [os.path.join(ROOT, "docs", "manual.dvs")] + args.texts:
            made = []
            for n, viewer in enumerate(viewers):
                out = os.path.join(tmp, "%d-%s.html" % (n, os.path.basename(source)))
                subprocess.run([docpack, source, "--html", "-o", out, "--viewer", viewer], check=True,
                               stderr=subprocess.DEVNULL)
                made.append((viewer, out))
            pages.append((source, made))
        print("| document | viewer | page bytes | window | load to first screen, ms (median / fastest) |"
              " page down, ms (median / fastest) | page down to the next frame, ms (median / fastest) |")
        print("|---|---|---|---|---|---|---|")
        # 25 rows at one and at two device pixels a dot.
        for source, made in pages:
            for width, height in ((800, 400), (1600, 800)):
                figures = {out: ([], [], []) for _, out in made}
                with Page() as p:
                    for _ in range(args.runs):
                        for _, out in made:
                            measure_once(p, out, width, height, *figures[out])
                for viewer, out in made:
                    loads, downs, painted = figures[out]
                    print("| %s | %s | %d | %dx%d | %.1f / %.1f | %.2f / %.2f | %.2f / %.2f |" % (
                        os.path.basename(source), viewer, os.path.getsize(out), width, height,
                        statistics.median(loads), min(loads), statistics.median(downs), min(downs),
                        statistics.median(painted), min(painted)))


if __name__ == "__main__":
    main()
