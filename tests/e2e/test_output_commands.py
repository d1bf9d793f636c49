"""T and P end to end: the whole document sent to a file named at the question, byte for byte,
and a FIFO refused at once; printed on a laser printer whose LPT1 goes to a file
(DOCVIEW_PRINTER), and through a command that can neither draw on the screen nor read from it."""

import os
import stat
import tempfile
import time
import unittest

from harness import Document, Session, build_document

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

    def test_send_to_a_fifo_is_refused_at_once(self):
        with Session() as s:
            self.start(s)
            fifo = s.path("fifo")
            os.mkfifo(fifo)
            s.send(b"t")
            s.wait_for_text("<W>hole manuscript")
            s.send(b"w")
            s.wait_for_text("Filename to send to:")
            s.send(fifo.encode() + b"\r")
            s.wait_for_text("Cannot create " + fifo + ".  Press any key.")
            s.send(b" ")
            s.wait_for(lambda scr: scr.row(25).startswith(" L:"), what="the status row again")
            s.send(b"q")
            self.assertEqual(s.wait_exit(), 0)
            self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))

    def print_whole_document(self, s):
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

    def expected_print(self):
        printed = [line for line in self.lines if not line.startswith("-C-")]
        body = b"".join(b"  " + line.replace("\x06", "\x1b(s5B").replace("\x05", "\x1b(s0B").encode("latin-1") + CRLF
                        for line in printed)
        header = b" " * 72 + b"1." + CRLF * 6
        return b"\x1b&l66P" + header + body + CRLF * (66 - 6 - len(printed))

    def test_print_to_a_file_target(self):
        with Session() as s:
            target = s.path("lpt1.prn")
            self.start(s, {"DOCVIEW_PRINTER": target})
            self.print_whole_document(s)
            s.send(b"q")
            self.assertEqual(s.wait_exit(), 0)
            with open(target, "rb") as f:
                data = f.read()
        self.assertEqual(data, self.expected_print())

    def test_a_print_command_cannot_reach_the_terminal(self):
        # It writes to /dev/tty and reads from it before it takes the job: neither reaches the
        # viewer's terminal, and the job prints all the same.
        with Session() as s:
            job = s.path("job.prn")
            command = '|sh -c "echo GARBAGE > /dev/tty; read x < /dev/tty; cat > %s.part; mv %s.part %s"' % (
                job, job, job)
            self.start(s, {"DOCVIEW_PRINTER": command})
            before = s.capture().lines()
            self.print_whole_document(s)
            deadline = time.monotonic() + 10
            while not os.path.exists(job) and time.monotonic() < deadline:
                time.sleep(0.03)
            after = s.settle()
            self.assertNotIn("GARBAGE", after.text())
            self.assertNotIn("Printer not ready", after.text())
            self.assertEqual(after.lines()[:24], before[:24])
            s.send(b"q")
            self.assertEqual(s.wait_exit(), 0)
            with open(job, "rb") as f:
                data = f.read()
        self.assertEqual(data, self.expected_print())


if __name__ == "__main__":
    unittest.main()
