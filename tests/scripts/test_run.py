"""scripts/run.sh with stand-ins for the build tools and the viewer: it builds, with the build's
progress shown, only when the dry run lists work for docview, and says "building" only then;
either way it starts the viewer with the arguments given and build/share on the path."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")

# What ninja's dry run prints when docview is up to date: a dry run cannot run the re-check of
# globbed folders, so it always lists that and the re-run of CMake it would bring.
UP_TO_DATE = ("ninja: Entering directory `build'\n"
              "[0/2] Re-checking globbed directories...\n"
              "[1/2] Re-running CMake...\n")
SOURCE_CHANGED = UP_TO_DATE + "[2/4] Building CXX object src/view/CMakeFiles/dv_view.dir/page.cpp.o\n"

STUBS = {
    "cmake": '#!/bin/sh\necho "cmake $*" >> "$STUB_LOG"\n',
    "ninja": '#!/bin/sh\necho "ninja $*" >> "$STUB_LOG"\nprintf "%s" "$STUB_PLAN"\n',
}


class RunScript(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        root = self.dir.name
        os.makedirs(os.path.join(root, "scripts"))
        shutil.copy(os.path.join(SCRIPTS, "run.sh"), os.path.join(root, "scripts"))
        self.stub(os.path.join(root, "scripts", "install-deps.sh"), "#!/bin/sh\nexit 0\n")
        os.makedirs(os.path.join(root, "build"))
        open(os.path.join(root, "build", "build.ninja"), "w").close()
        self.stub(os.path.join(root, "build", "docview"),
                  '#!/bin/sh\necho "viewer $* path=$PATH"\n')
        self.bin = os.path.join(root, "bin")
        os.mkdir(self.bin)
        for name, text in STUBS.items():
            self.stub(os.path.join(self.bin, name), text)
        self.log = os.path.join(root, "log")

    def tearDown(self):
        self.dir.cleanup()

    @staticmethod
    def stub(path, text):
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)

    def run_script(self, plan, *args):
        env = {"PATH": self.bin + ":/usr/bin:/bin", "STUB_LOG": self.log, "STUB_PLAN": plan}
        done = subprocess.run(["/bin/bash", os.path.join(self.dir.name, "scripts", "run.sh"), *args],
                              env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        with open(self.log) as f:
            return done, f.read().splitlines()

    def test_nothing_to_build_starts_the_viewer_at_once(self):
        done, calls = self.run_script(UP_TO_DATE, "4")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertNotIn("building", done.stderr)
        self.assertFalse([c for c in calls if "--build" in c], calls)
        self.assertTrue(done.stdout.startswith("viewer 4 path=" + os.path.join(self.dir.name, "build", "share")),
                        done.stdout)

    def test_work_for_docview_is_built_with_its_progress_shown(self):
        done, calls = self.run_script(SOURCE_CHANGED)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("run.sh: building docview", done.stderr)
        self.assertIn("cmake --build --preset default --target docview", calls)
        self.assertTrue(done.stdout.startswith("viewer "), done.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2 if "-v" in sys.argv else 1)
