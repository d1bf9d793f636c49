"""The page read by a screen reader, as Chromium's accessibility tree gives it: the screen that
takes the keys is an application; the page's lines are a region labelled with the lines it
shows, and a polite status says each new page (only the lines that came into view when it moved
by less); the section menu is a list box of its entries
in their order, the entry under the bar selected and announced; questions on the bottom row are
alerts; the help, the information screen and the menu's quit box are dialogs that hold their own
text and not the screen around them."""

import tempfile
import unittest

from page import Page, build_page, skip_unless_ready
from harness import Document


def document(chapters, lines_each=29):
    lines, starts, menu = ["Title page"], [], []
    for k in range(1, chapters + 1):
        starts.append(len(lines) + 1)
        menu.append("Chapter %d" % k)
        lines += ["Chapter %d" % k] + ["Line %d.%d" % (k, i) for i in range(1, lines_each + 1)]
    return Document(lines, section_starts=starts, menu=menu, title="Reading document",
                    info=["An information line", "And a second one"])


class Tree:
    """The accessibility tree as Chromium gives it to a screen reader."""

    def __init__(self, p):
        self.nodes = {n["id"]: n for n in p.call(op="ax")["nodes"]}

    def all(self, role, name=None):
        return [n for n in self.nodes.values()
                if not n["ignored"] and n["role"] == role and (name is None or n["name"] == name)]

    def one(self, role, name=None):
        found = self.all(role, name)
        if len(found) != 1:
            roles = sorted(set(n["role"] for n in self.nodes.values()))
            raise AssertionError("%d nodes %s %r among %s" % (len(found), role, name, roles))
        return found[0]

    def texts(self, node):
        """The texts a reader hears inside node, in order, each without its trailing blanks."""
        out = []
        for child in node["children"]:
            c = self.nodes.get(child)
            if c is None:
                continue
            if c["role"] == "StaticText" and not c["ignored"]:
                out.append(c["name"].rstrip())
            else:
                out += self.texts(c)
        return out

    def text(self, node):
        return "".join(self.texts(node))


def status(p):
    return p.eval("document.getElementById('announce').textContent").split("\n")


class PageReading(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        skip_unless_ready()
        cls.tmp = tempfile.TemporaryDirectory(prefix="dv-page-reading-")
        cls.page = build_page(document(4), cls.tmp.name)
        cls.long_menu = build_page(document(20, 5), cls.tmp.name, "long")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_the_pages_lines_are_a_region_announced_as_the_page_changes(self):
        with Page() as p:
            p.open(self.page, rows=25)
            p.press("enter")  # chapter 1 from the menu: lines 2 to 24
            screen = p.screen()
            region = Tree(p).one("region", "Page, lines 2 to 24 of 121")
            self.assertEqual(Tree(p).texts(region), [t.rstrip() for t in screen.texts[1:24] if t.strip()])
            self.assertEqual(status(p), ["Lines 2 to 24 of 121."] + [t.rstrip() for t in screen.texts[1:24]])
            # A page on (the page's last line stays, now as its first): the lines new on it.
            p.press("pgdn")
            Tree(p).one("region", "Page, lines 24 to 46 of 121")
            said = status(p)
            self.assertEqual(said[:3], ["Lines 24 to 46 of 121.", "Line 1.23", "Line 1.24"])
            self.assertEqual(len(said), 1 + 22)
            # A line on, a line back: only the line that came into view.
            p.press("down")
            self.assertEqual(status(p), ["Lines 25 to 47 of 121.", "Line 2.15"])
            p.press("up")
            self.assertEqual(status(p), ["Lines 24 to 46 of 121.", "Line 1.22"])
            # To the end: a whole page again.
            p.press("end")
            self.assertEqual(status(p)[0], "Lines 99 to 121 of 121.")
            self.assertEqual(len(status(p)), 1 + 23)
            # The status is the tree's polite live region, inside the screen that takes the keys:
            # an application, whose keys a screen reader passes on to it.
            tree = Tree(p)
            live = tree.one("status")
            self.assertEqual(live["properties"].get("live"), "polite")
            screen = tree.one("application", "Document viewer")
            self.assertEqual(screen["properties"].get("focused"), "true")
            self.assertIn(live["id"], screen["children"])

    def test_the_section_menu_is_a_list_box_of_its_entries(self):
        for page, count in ((self.page, 4), (self.long_menu, 20)):
            with Page() as p:
                p.open(page, rows=25)
                tree = Tree(p)
                listbox = tree.one("listbox", "Sections")
                options = tree.all("option")
                # Each entry once, with its place among them (two columns put them out of reading
                # order), the first under the bar.
                self.assertEqual(sorted(o["name"] for o in options),
                                 sorted("Chapter %d" % k for k in range(1, count + 1)))
                places = p.eval("[...document.querySelectorAll('[role=option]')].map(o => [Number(o.getAttribute("
                                "'aria-posinset')), o.getAttribute('aria-setsize'), o.textContent.trim()])")
                self.assertEqual(sorted(places), [[k, str(count), "Chapter %d" % k] for k in range(1, count + 1)])
                self.assertEqual([o["name"] for o in options if o["properties"].get("selected") == "true"],
                                 ["Chapter 1"])
                self.assertEqual(len(options), len([c for c in tree.nodes.values() if c["role"] == "option"]))
                self.assertIn(listbox["id"], [n["id"] for n in tree.all("listbox")])
                self.assertEqual(status(p), ["Section menu. Chapter 1, 1 of %d" % count])
                # The bar moves: the entry under it is selected, the list's active one, and said.
                p.press("down", "down")
                tree = Tree(p)
                self.assertEqual([o["name"] for o in tree.all("option") if o["properties"].get("selected") == "true"],
                                 ["Chapter 3"])
                self.assertEqual(p.eval("document.getElementById(document.getElementById('text-page')"
                                        ".getAttribute('aria-activedescendant')).textContent.trim()"), "Chapter 3")
                self.assertEqual(status(p), ["Chapter 3, 3 of %d" % count])
                # Chosen: the page again, no list.
                p.press("enter")
                self.assertEqual(Tree(p).all("listbox"), [])

    def test_questions_on_the_bottom_row_are_alerts(self):
        with Page() as p:
            p.open(self.page, rows=25)
            p.press("enter")
            self.assertEqual(Tree(p).all("alert"), [])
            for key, question in (("f", "Text to find:"), ("t", "<W>hole manuscript")):
                p.press(key)
                tree = Tree(p)
                self.assertIn(question, tree.text(tree.one("alert")), p.screen().dump())
                p.press("esc")
                self.assertEqual(Tree(p).all("alert"), [], p.screen().dump())
                Tree(p).one("region", "Page, lines 2 to 24 of 121")

    def test_help_information_and_the_quit_box_are_dialogs(self):
        with Page() as p:
            p.open(self.page, rows=25)
            p.press("enter")
            p.press("f1")
            tree = Tree(p)
            help_text = tree.text(tree.one("dialog", "Help"))
            self.assertIn("Help", help_text)
            self.assertIn("Press any key", help_text)
            self.assertEqual(tree.all("region"), [])
            p.press("esc", "i")
            tree = Tree(p)
            info = tree.texts(tree.one("dialog", "Information"))
            self.assertEqual([t.strip() for t in info if t.strip()], ["An information line", "And a second one"])
            self.assertEqual(status(p), ["Information. An information line", "And a second one"])
            p.press("esc")
            Tree(p).one("region", "Page, lines 2 to 24 of 121")
            # The menu's quit box, over the menu.
            p.press("m", "esc")
            tree = Tree(p)
            self.assertEqual(tree.text(tree.one("alertdialog", "Quit")).strip(), "Quit ? (Y/N)")
            p.press("n")
            Tree(p).one("listbox", "Sections")


if __name__ == "__main__":
    unittest.main()
