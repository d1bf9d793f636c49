"""T and P end to end: the whole document sent to a file named at the question, byte for byte;
and printed on a laser printer whose LPT1 goes to a file (DOCVIEW_PRINTER)."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Document, Session, build_document  # noqa: E402

CRLF = b"\r\n"


class OutputCommands(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="dv-e2e-output-")
        cls.lines = ["Line %d" % i for i in range(1, 11)]
        cls.lines[2] = "\x06Bold\x05 words"
        cls.lines[5] = "-C-not for output"
        cls.viewer = build_document(Document(cls.lines, title="Output document", left_margin=2), cls.tmp.name)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def start(self, s, env=None):
        s.run([self.viewer], program_env=env or {})
        s.wait_for(lambda scr: scr.row(25).startswith(" L:"), what="the first page")

    def test_send_to_file(self):
        with Session() as s:
            self.start(s)
            name = s.path("out.txt")
            s.send(b"t")
            s.wait_for_text("<W>hole manuscript, <S>ection only, or s<C>reen only ? (or Esc) S")
            s.send(b"w")
            s.wait_for_text("Filename to send to:")
            s.send(name.encode() + b"\r")
            s.wait_for(lambda scr: scr.row(25).startswith(" L:"), what="the status row again")
            s.send(b"q")
            self.assertEqual(s.wait_exit(), 0)
            with open(name, "rb") as f:
                data = f.read()
        expected = CRLF + CRLF + b"".join(
            b"  " + line.replace("\x06", "<").replace("\x05", ">").encode("latin-1") + CRLF
            for line in self.lines if not line.startswith("-C-"))
        self.assertEqual(data, expected)

    def test_print_to_a_file_target(self):
        with Session() as s:
            target = s.path("lpt1.prn")
            self.start(s, {"DOCVIEW_PRINTER": target})
            s.send(b"p")
            s.wait_for_text("<H>ewlett Packard laser compatible or <E>pson dot matrix compatible ? E")
            s.send(b"h")
            s.wait_for_text("<W>hole manuscript")
            s.send(b"w")
            s.wait_for_text("Printing page length:")
            s.send(b"\r")
            s.wait_for_text("Pause after each page ? (Y/N) N")
            s.send(b"\r")
            s.wait_for_text("Use alternative line drawing characters ? (Y/N) N")
            s.send(b"\r")
            s.wait_for(lambda scr: scr.row(25).startswith(" L:"), what="the status row again")
            s.send(b"q")
            self.assertEqual(s.wait_exit(), 0)
            with open(target, "rb") as f:
                data = f.read()
        printed = [line for line in self.lines if not line.startswith("-C-")]
        body = b"".join(b"  " + line.replace("\x06", "\x1b(s5B").replace("\x05", "\x1b(s0B").encode("latin-1") + CRLF
                        for line in printed)
        header = b" " * 72 + b"1." + CRLF * 6
        expected = b"\x1b&l66P" + header + body + CRLF * (66 - 6 - len(printed))
        self.assertEqual(data, expected)


if __name__ == "__main__":
    unittest.main()
