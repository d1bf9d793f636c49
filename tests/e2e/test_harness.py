"""The harness itself. Whatever the user's login shell, the process id it gives is the
program's own, so that a signal sent to it reaches the program and not a shell in between. And a
test process that ends abruptly (SIGTERM as from ctest's timeout, SIGINT as from Ctrl-C, SIGKILL)
leaves no tmux server and no program of its sessions running, nor their folders."""

import os
import select
import signal
import subprocess
import sys
import time
import unittest

from harness import Session, docview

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


# A test process of its own: one session with the program given, its screen up; then it says
# where the session is and waits to be killed.
TEST_PROCESS = r"""
import sys, time
from harness import Session
s = Session(rows=25)
s.run(sys.argv[1:])
s.wait_for(lambda screen: screen.text().strip() != "", what="the program's screen")
print(s.socket, s.dir, s.program_pid(), flush=True)
time.sleep(120)
"""

# A program that outlives the hang-up of its terminal and the request to end.
STUBBORN = r"""
import signal, time
signal.signal(signal.SIGHUP, signal.SIG_IGN)
signal.signal(signal.SIGTERM, signal.SIG_IGN)
print("still here", flush=True)
while True:
    time.sleep(1)
"""


def running(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
    except OSError:
        return False
    return stat[stat.rfind(")") + 2] not in "ZX"


def server_answers(socket):
    return subprocess.run(["tmux", "-S", socket, "list-sessions"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=20).returncode == 0


class LeavesNothingBehind(unittest.TestCase):
    def test_a_killed_test_process_leaves_no_server_and_no_program(self):
        cases = [
            (signal.SIGTERM, "docview", [docview()]),
            (signal.SIGINT, "docview", [docview()]),
            (signal.SIGKILL, "docview", [docview()]),
            (signal.SIGKILL, "a program that ignores SIGHUP and SIGTERM", [sys.executable, "-c", STUBBORN]),
        ]
        for sig, what, program in cases:
            with self.subTest(signal=sig.name, program=what):
                test = subprocess.Popen([sys.executable, "-c", TEST_PROCESS] + program,
                                        stdout=subprocess.PIPE, text=True)
                try:
                    ready, _, _ = select.select([test.stdout], [], [], 30)
                    self.assertTrue(ready, "the test process did not start its session")
                    socket, directory, pid = test.stdout.readline().split()
                    pid = int(pid)
                    self.assertTrue(running(pid) and server_answers(socket))
                    test.send_signal(sig)
                    test.wait(timeout=20)
                finally:
                    if test.poll() is None:
                        test.kill()
                        test.wait()
                    test.stdout.close()
                # What is left goes within moments; the deadline only guards against a hang.
                deadline = time.monotonic() + 10
                while time.monotonic() < deadline and (
                        running(pid) or server_answers(socket) or os.path.exists(directory)):
                    time.sleep(0.05)
                self.assertFalse(running(pid), "the program still runs")
                self.assertFalse(server_answers(socket), "the tmux server still runs")
                self.assertFalse(os.path.exists(directory), "the session's folder is still there")


if __name__ == "__main__":
    unittest.main()
