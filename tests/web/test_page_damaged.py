"""A damaged page says so: when its scripts, its module or its font cannot be read (a character
changed, the page cut short, an element gone, a font that is not one), the page shows a plain
message naming what is damaged and saying that the page must be made again, and it fetches
nothing in its place (no docview-web.wasm from beside it, no request at all but the page)."""

import importlib.util
import os
import re
import tempfile
import unittest
import zlib

from page import Page, build_page, skip_unless_ready
from harness import Document

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The page's own encoder, where the build makes the page.
_spec = importlib.util.spec_from_file_location("make_page", os.path.join(ROOT, "cmake", "make_page.py"))
make_page = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(make_page)

MESSAGE = ("(m => m && !m.hidden && m.textContent)(document.getElementById('message'))")


def element(name):
    return re.compile(r'(<script type="application/[a-z-]+" id="docview-%s">)([^<]*)(</script>)' % name)


def with_element(html, name, change):
    return element(name).sub(lambda m: m.group(1) + change(m.group(2)) + m.group(3), html, count=1)


class PageDamaged(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        skip_unless_ready()
        cls.tmp = tempfile.TemporaryDirectory(prefix="dv-page-damaged-")
        cls.page = build_page(Document(["Line %d" % i for i in range(1, 40)], title="Damaged"), cls.tmp.name)
        with open(cls.page, encoding="utf-8") as f:
            cls.html = f.read()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def damaged_page(self, name, html):
        path = os.path.join(self.tmp.name, name + ".html")
        with open(path, "w", encoding="utf-8") as f:
            f.write(html)
        return path

    def test_each_damage_is_named_on_the_page_and_nothing_is_fetched(self):
        def changed_digit(text):  # still page text, but not the bytes packed
            middle = len(text) // 2
            return text[:middle] + ("a" if text[middle] != "a" else "b") + text[middle + 1:]

        not_a_font = make_page.page_text(zlib.compress(b"not a console font" * 40))
        cases = [
            ("module-character", with_element(self.html, "wasm", lambda t: t[:100] + "\u00e9" + t[101:]),
             "viewer module"),
            ("module-digit", with_element(self.html, "wasm", changed_digit), "viewer module"),
            ("module-cut", with_element(self.html, "wasm", lambda t: t[:len(t) // 2]), "viewer module"),
            ("module-gone", element("wasm").sub("", self.html), "viewer module"),
            ("font-digit", with_element(self.html, "font", changed_digit), "font"),
            ("not-a-font", with_element(self.html, "font", lambda t: not_a_font), "font"),
            ("scripts-digit", with_element(self.html, "scripts", changed_digit), "scripts"),
        ]
        with Page() as p:
            p.call(op="watch")
            for name, html, what in cases:
                path = self.damaged_page(name, html)
                p.call(op="open_only", url="file://" + path, width=800, height=400)
                text = p.call(op="wait", expr=MESSAGE)["value"]
                self.assertEqual(text, "This page is damaged: its %s cannot be read."
                                       "The page must be made again (docpack --html) from the document." % what,
                                 name)
                self.assertEqual(p.eval("window.docview ? docview.page.presents : 0"), 0, name)
            watched = p.call(op="watched")
            pages = set("file://" + os.path.join(self.tmp.name, name + ".html") for name, _, _ in cases)
            # The watch sees requests (each page's own), and nothing else was asked for.
            self.assertEqual(pages, set(r["url"] for r in watched["requests"]) & pages)
            self.assertEqual([r["url"] for r in watched["requests"]
                              if r["url"] not in pages and not r["url"].startswith("data:")], [])
            self.assertEqual(watched["violations"], [])

    def test_the_whole_page_still_runs(self):
        with Page() as p:
            p.open(self.damaged_page("whole", self.html), rows=25)
            self.assertEqual(p.screen().row(2).rstrip(), "Line 1")
            self.assertIsNone(p.eval("docviewLoading.damage"))


if __name__ == "__main__":
    unittest.main()
