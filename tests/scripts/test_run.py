"""scripts/run.sh with stand-ins for cmake and the viewer: the build's progress shows, under a
line saying that docview is being built, only when the build does work; an up-to-date build
prints nothing; a failed build stops the script before the viewer; the viewer starts with the
arguments given and build/share on the path."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")

# What the build prints when docview is up to date, and when a source has changed.
UP_TO_DATE = "ninja: no work to do.\n"
SOURCE_CHANGED = ("[1/2] Building CXX object src/view/CMakeFiles/dv_view.dir/page.cpp.o\n"
                  "[2/2] Linking CXX executable docview\n")

# cmake prints the build's output for --build (and fails when told to); configuring is silent.
CMAKE = """#!/bin/sh
echo "cmake $*" >> "$STUB_LOG"
case "$*" in *--build*) printf "%s" "$STUB_BUILD_OUTPUT"; exit "${STUB_BUILD_STATUS:-0}";; esac
"""


class RunScript(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        root = self.dir.name
        os.makedirs(os.path.join(root, "scripts"))
        shutil.copy(os.path.join(SCRIPTS, "run.sh"), os.path.join(root, "scripts"))
        self.stub(os.path.join(root, "scripts", "install-deps.sh"), "#!/bin/sh\nexit 0\n")
        os.makedirs(os.path.join(root, "build"))
        open(os.path.join(root, "build", "build.ninja"), "w").close()
        self.stub(os.path.join(root, "build", "docview"), '#!/bin/sh\necho "viewer $* path=$PATH"\n')
        self.bin = os.path.join(root, "bin")
        os.mkdir(self.bin)
        self.stub(os.path.join(self.bin, "cmake"), CMAKE)
        self.log = os.path.join(root, "log")

    def tearDown(self):
        self.dir.cleanup()

    @staticmethod
    def stub(path, text):
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)

    def run_script(self, build_output, *args, status=0):
        env = {"PATH": self.bin + ":/usr/bin:/bin", "STUB_LOG": self.log, "STUB_BUILD_OUTPUT": build_output,
               "STUB_BUILD_STATUS": str(status)}
        return subprocess.run(["/bin/bash", os.path.join(self.dir.name, "scripts", "run.sh"), *args], env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)

    def test_an_up_to_date_build_prints_nothing_and_the_viewer_starts(self):
        done = self.run_script(UP_TO_DATE, "4")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, "")
        self.assertTrue(done.stdout.startswith("viewer 4 path=" + os.path.join(self.dir.name, "build", "share")),
                        done.stdout)

    def test_work_shows_its_progress_under_one_line_saying_so(self):
        done = self.run_script(SOURCE_CHANGED)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr.splitlines(),
                         ["run.sh: building docview"] + SOURCE_CHANGED.splitlines())
        self.assertTrue(done.stdout.startswith("viewer "), done.stdout)

    def test_a_failed_build_stops_before_the_viewer(self):
        done = self.run_script(SOURCE_CHANGED + "FAILED: docview\n", status=1)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("FAILED: docview", done.stderr)
        self.assertNotIn("viewer", done.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2 if "-v" in sys.argv else 1)
