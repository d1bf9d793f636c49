"""The page is locked down and small: its Content-Security-Policy lets nothing in but its own two
scripts (by hash), its style (by hash), the WebAssembly it compiles and its data: icon, and a whole
session under it reports no violation and makes no request but the page itself; the page is at
most 250 KB whatever the document, the fullest ones included (the module and the font are carried
compressed)."""

import base64
import hashlib
import os
import random
import re
import subprocess
import tempfile
import unittest

from page import Page, build_page, skip_unless_ready
from harness import Document, docpack

MAX_PAGE_BYTES = 250 * 1000


def source_hash(text):
    return "'sha256-%s'" % base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode("ascii")


def largest_page(tmp, name, lines, extra):
    """The page of the longest head of `lines` that docpack takes (the document areas full),
    found by halving; returns its path."""
    source, out = os.path.join(tmp, name + ".txt"), os.path.join(tmp, name + ".html")

    def build(count):
        with open(source, "w", encoding="utf-8") as f:
            f.write("\n".join(lines[:count]) + "\n")
        return subprocess.run([docpack(), source, "--from", "text", "--html", "-o", out] + extra,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

    low, high = 1, len(lines)
    assert not build(high), "the fixture is too short to fill the areas"
    while low < high:
        middle = (low + high + 1) // 2
        if build(middle):
            low = middle
        else:
            high = middle - 1
    assert build(low)
    return out


class PageLocked(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        skip_unless_ready()
        cls.tmp = tempfile.TemporaryDirectory(prefix="dv-page-locked-")
        doc = Document(["Line %d of the locked page" % i for i in range(1, 200)], title="Locked",
                       section_starts=[1, 80], menu=["First", "Second"])
        cls.page = build_page(doc, cls.tmp.name)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_the_policy_names_the_pages_own_scripts_and_style_and_nothing_else(self):
        with open(self.page, encoding="utf-8") as f:
            html = f.read()
        policy = re.search(r'<meta http-equiv="Content-Security-Policy" content="([^"]*)">', html).group(1)
        directives = dict((d.split()[0], d.split()[1:]) for d in policy.split("; "))
        self.assertEqual(directives["default-src"], ["'none'"])
        self.assertEqual(directives["img-src"], ["data:"])
        self.assertEqual(directives["base-uri"], ["'none'"])
        self.assertNotIn("connect-src", directives)
        self.assertEqual(sorted(directives["script-src"])[-1], "'wasm-unsafe-eval'")
        scripts = [d for d in directives["script-src"] if d.startswith("'sha256-")]
        self.assertEqual(len(scripts), len(directives["script-src"]) - 1)
        # The one script in the markup is named; the others are carried and named too (the
        # session below runs them).
        inline = re.findall(r"<script>(.*?)</script>", html, re.S)
        self.assertEqual(len(inline), 1)
        self.assertIn(source_hash(inline[0]), scripts)
        self.assertGreater(len(scripts), 1)
        style = re.search(r"<style>(.*?)</style>", html, re.S).group(1)
        self.assertEqual(directives["style-src"], [source_hash(style)])
        self.assertNotIn("unsafe-inline", policy)

    def test_a_whole_session_keeps_to_the_policy_and_asks_for_nothing(self):
        with Page() as p:
            p.call(op="watch")
            p.open(self.page, rows=25)
            # The menu, a section, paging, a search, the help, the information screen, a resize.
            p.press("enter", "pgdn", "f", "locked", "enter", "f1", "esc", "i", "esc", "end")
            p.resize(30)
            self.assertIn("Line 199", " ".join(p.screen().texts))
            self.assertEqual(p.eval("document.querySelector('link[rel=icon]').href.slice(0, 5)"), "data:")
            watched = p.call(op="watched")
            self.assertEqual(watched["violations"], [])
            url = "file://" + os.path.abspath(self.page)
            asked = [r["url"] for r in watched["requests"]
                     if r["url"] != url and not r["url"].startswith("data:")]
            self.assertEqual(asked, [])

    def test_the_page_is_at_most_250_kb_for_any_document(self):
        rng = random.Random(23)
        licences = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docpack", "corpus", "LICENSES")
        words = []
        for name in sorted(os.listdir(licences)):
            with open(os.path.join(licences, name), encoding="utf-8", errors="replace") as f:
                words += f.read().split()
        prose = [" ".join(rng.choice(words) for _ in range(12)) for _ in range(4000)]
        # The worst text for compression: characters drawn at random from all that code page
        # 437 shows, each line a new draw; and a help text of the same, as long as may be.
        glyphs = [bytes([b]).decode("cp437") for b in range(0x20, 0x100) if b != 0x7F]
        noise = ["".join(rng.choice(glyphs) for _ in range(76)) for _ in range(2000)]
        help_path = os.path.join(self.tmp.name, "help.txt")
        with open(help_path, "w", encoding="cp437", newline="\r\n") as f:
            f.write("\n".join(line[:70] for line in noise[:113]) + "\n")
        small = os.path.join(self.tmp.name, "small.dvs")
        with open(small, "w", encoding="utf-8") as f:
            f.write("@title Small\nOne line.\n")
        manual = os.path.join(self.tmp.name, "manual.html")
        subprocess.run([docpack(), os.path.join(os.path.dirname(__file__), "..", "..", "docs", "manual.dvs"),
                        "--html", "-o", manual], check=True)
        subprocess.run([docpack(), small, "--html", "-o", small + ".html"], check=True)
        pages = {
            "the bare page": os.environ["DOCVIEW_PAGE"],
            "a one-line document": small + ".html",
            "the manual": manual,
            "the areas full of prose": largest_page(self.tmp.name, "prose", prose, []),
            "the areas full of noise, and the help": largest_page(self.tmp.name, "noise", noise,
                                                                  ["--help-file", help_path]),
        }
        sizes = dict((what, os.path.getsize(path)) for what, path in pages.items())
        for what, size in sizes.items():
            self.assertLessEqual(size, MAX_PAGE_BYTES, "%s: %d bytes (%s)" % (what, size, sizes))


if __name__ == "__main__":
    unittest.main()
