#!/usr/bin/env python3
"""The page in headless Chromium, measured: its size, the time from the start of loading to the
first screen drawn, and the time of a page down (from the key event to the screen drawn after
it). Each figure is the median and the fastest of several runs, for the manual and for a plain
text (GPL-3 by default).

    PYTHONPATH=tests/pylib bench/page_timing.py [--build build] [--runs 7] [TEXT...]
"""
import argparse
import os
import statistics
import subprocess
import tempfile

from page import Page  # tests/pylib, on PYTHONPATH

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def measure(page_path, runs, width, height):
    loads, downs = [], []
    with Page() as p:
        for _ in range(runs):
            p.call(op="open", url="file://" + page_path, width=width, height=height, downloads=p.downloads)
            p.settle()
            loads.append(p.eval("docview.page.firstScreenMs"))
            p.press("enter")  # past the section menu, where there is one
            for _ in range(10):
                p.press("pgdn")
                downs.append(p.eval("docview.page.lastPresentMs - docview.page.lastInputMs"))
    return loads, downs


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("texts", nargs="*", default=["/usr/share/common-licenses/GPL-3"])
    args = ap.parse_args()
    docpack = os.path.join(args.build, "docpack")
    os.environ.setdefault("DOCVIEW_PAGE", os.path.join(args.build, "docview.html"))
    os.environ.setdefault("DOCVIEW_LAYOUT", os.path.join(args.build, "generated", "layout.json"))
    with tempfile.TemporaryDirectory() as tmp:
        pages = []
        for source in [os.path.join(ROOT, "docs", "manual.dvs")] + args.texts:
            out = os.path.join(tmp, os.path.basename(source) + ".html")
            subprocess.run([docpack, source, "--html", "-o", out], check=True)
            pages.append((source, out))
        print("| document | page bytes | window | load to first screen, ms (median / fastest) |"
              " page down, ms (median / fastest) |")
        print("|---|---|---|---|---|")
        # 25 rows at one and at two device pixels a dot.
        for source, out in pages:
            for width, height in ((800, 400), (1600, 800)):
                loads, downs = measure(out, args.runs, width, height)
                print("| %s | %d | %dx%d | %.1f / %.1f | %.2f / %.2f |" % (
                    os.path.basename(source), os.path.getsize(out), width, height, statistics.median(loads),
                    min(loads), statistics.median(downs), min(downs)))


if __name__ == "__main__":
    main()
