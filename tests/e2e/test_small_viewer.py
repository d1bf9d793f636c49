"""The viewer that every document is packed into stays small: docview-bare carries no debug
information and no symbol table, whatever the build type, and a packed GPL-3 (a long licence
text) is under 1 MB. Sanitizer builds carry instrumented code many times the size, so there only
the absence of debug information is checked."""

import os
import struct
import subprocess
import tempfile
import unittest

from harness import docpack, docview

LICENCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docpack", "corpus", "text", "GPL-3")
LIMIT_BYTES = 1000 * 1000


def section_names(path):
    """The section names of a 64-bit little-endian ELF file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        raise AssertionError("%s is not a 64-bit little-endian ELF file" % path)
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)

    def header(i):
        return struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * shentsize)
    strtab = header(shstrndx)
    names = []
    for i in range(shnum):
        name_at = strtab[4] + header(i)[0]
        names.append(data[name_at:data.index(b"\0", name_at)].decode())
    return names


class SmallViewer(unittest.TestCase):
    def test_no_debug_information(self):
        for program in (os.environ["DOCVIEW_BARE"], docview()):
            with self.subTest(program=program):
                names = section_names(program)
                self.assertEqual([n for n in names if n.startswith(".debug") or n == ".symtab"], [])
                self.assertIn(".gnu_debuglink", names)  # the debug information waits beside it

    def test_a_packed_licence_is_under_a_megabyte(self):
        if os.environ.get("DOCVIEW_SANITIZE") in ("ON", "1", "TRUE"):
            self.skipTest("a sanitizer build")
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "gpl3")
            r = subprocess.run([docpack(), LICENCE, "-o", out], capture_output=True, text=True, timeout=60)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertLess(os.path.getsize(out), LIMIT_BYTES)


if __name__ == "__main__":
    unittest.main()
