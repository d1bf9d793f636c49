"""The harness itself, whatever the user's login shell: the process id it gives is the
program's own, so that a signal sent to it reaches the program and not a shell in between."""

import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Session  # noqa: E402

# Writes its own process id, shows that it runs, and waits to be signalled.
PROGRAM = r"""
import os, sys, time
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(os.getpid()))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
print("running", flush=True)
time.sleep(60)
"""

# Login shells as users have them: dash (which does not exec the last command of sh -c) and bash.
SHELLS = [path for path in ("/bin/sh", "/bin/dash", "/bin/bash") if os.path.exists(path)]


class ProgramPid(unittest.TestCase):
    def setUp(self):
        self.saved_shell = os.environ.get("SHELL")

    def tearDown(self):
        if self.saved_shell is None:
            os.environ.pop("SHELL", None)
        else:
            os.environ["SHELL"] = self.saved_shell

    def test_the_pid_is_the_programs_under_every_shell(self):
        for shell in SHELLS:
            with self.subTest(shell=shell), Session(rows=25) as s:
                os.environ["SHELL"] = shell
                own = s.path("own_pid")
                s.run([sys.executable, "-c", PROGRAM, own])
                s.wait_for_text("running")
                with open(own) as f:
                    self.assertEqual(s.program_pid(), int(f.read()))
                os.kill(s.program_pid(), signal.SIGTERM)
                self.assertEqual(s.wait_exit(), 128 + signal.SIGTERM)
                s.wait_for_text("PROMPT$")


if __name__ == "__main__":
    unittest.main()
