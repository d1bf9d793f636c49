"""scripts/install-deps.sh with stand-ins for id, sudo and apt-get on a PATH that holds nothing
else, so every checked command is missing: as root it runs apt-get itself; otherwise it shows the
exact command and runs it through sudo only after a yes on the terminal, and without a terminal
it fails with that command in its message."""

import os
import pty
import select
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "install-deps.sh")

STUBS = {
    "id": '#!/bin/sh\necho "$STUB_UID"\n',
    "apt-get": '#!/bin/sh\necho "apt-get $*" >> "$STUB_LOG"\n',
    "sudo": '#!/bin/sh\necho "sudo $*" >> "$STUB_LOG"\nexec "$@"\n',
}
# Stands for the first missing package in the command the script prints.
FIRST_PACKAGE = "cmake"


class InstallDeps(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.bin = os.path.join(self.dir.name, "bin")
        os.mkdir(self.bin)
        for name, text in STUBS.items():
            path = os.path.join(self.bin, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)
        # sh for the sudo stand-in's command; nothing else the script looks for.
        os.symlink("/bin/sh", os.path.join(self.bin, "sh"))
        self.log = os.path.join(self.dir.name, "log")

    def tearDown(self):
        self.dir.cleanup()

    def env(self, uid, path=None):
        return {"PATH": path or self.bin, "STUB_UID": str(uid), "STUB_LOG": self.log}

    def logged(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return f.read().splitlines()

    def run_without_terminal(self, uid, path=None):
        return subprocess.run(["/bin/bash", SCRIPT], env=self.env(uid, path), stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=60)

    def run_on_terminal(self, uid, answer):
        """Runs the script in a pseudo-terminal, answers its question; returns (status, output)."""
        pid, fd = pty.fork()
        if pid == 0:
            os.execve("/bin/bash", ["/bin/bash", SCRIPT], self.env(uid))
        output = b""
        answered = False
        while True:
            ready, _, _ = select.select([fd], [], [], 30)
            if not ready:
                os.kill(pid, 9)
                self.fail("no answer from the script: %r" % output)
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
            if not answered and b"[y/N]" in output:
                os.write(fd, answer + b"\r")
                answered = True
        _, status = os.waitpid(pid, 0)
        os.close(fd)
        return os.waitstatus_to_exitcode(status), output.decode(errors="replace")

    def test_root_runs_apt_get_itself(self):
        result = self.run_without_terminal(0)
        self.assertEqual(result.returncode, 0, result.stderr)
        log = self.logged()
        self.assertEqual(log[0], "apt-get update -qq")
        self.assertTrue(log[1].startswith("apt-get install -y -qq " + FIRST_PACKAGE), log)
        self.assertEqual(len(log), 2)

    def test_without_root_or_terminal_fails_with_the_command(self):
        result = self.run_without_terminal(1000)
        self.assertEqual(result.returncode, 1)
        self.assertIn("sudo sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "
                      + FIRST_PACKAGE, result.stderr)
        self.assertEqual(self.logged(), [])

    def test_asks_before_sudo(self):
        for answer, runs in ((b"n", False), (b"", False), (b"y", True)):
            with self.subTest(answer=answer):
                if os.path.exists(self.log):
                    os.remove(self.log)
                status, output = self.run_on_terminal(1000, answer)
                self.assertIn("sudo sh -c 'apt-get update", output)
                log = self.logged()
                if runs:
                    self.assertEqual(status, 0, output)
                    self.assertTrue(log[0].startswith("sudo sh -c apt-get update -qq"), log)
                    self.assertEqual(log[1], "apt-get update -qq")
                    self.assertTrue(log[2].startswith("apt-get install -y -qq " + FIRST_PACKAGE), log)
                else:
                    self.assertEqual(status, 1, output)
                    self.assertEqual(log, [])

    def test_nothing_missing_does_nothing(self):
        # This machine has everything the build needs: the real PATH behind the stand-ins.
        result = self.run_without_terminal(1000, self.bin + ":" + os.environ.get("PATH", "/usr/bin:/bin"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout + result.stderr, "")
        self.assertEqual(self.logged(), [])


if __name__ == "__main__":
    unittest.main()
