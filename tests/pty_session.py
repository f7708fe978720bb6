"""A program on a new pseudo-terminal, for the tests that type at one.

Every wait has a deadline: a program that hangs, or a shell left waiting
for the end of a quote, raises Hung with what the terminal showed, and is
killed, so that the test fails at once instead of stalling the test run.

    session = PtySession(argv, env, cwd)
    session.write(b"keys")
    shown = session.read_to(b"marker")
    status, rest = session.finish()
"""
import os
import pty
import select
import signal
import time


class Hung(Exception):
    """A wait that passed its deadline; the message holds what was shown."""


class PtySession:
    """argv run in cwd with env, all three standard streams on a new
    terminal that it controls."""

    def __init__(self, argv, env, cwd, timeout=10):
        self.timeout = timeout
        self.status = None
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.chdir(cwd)
                os.execvpe(argv[0], list(argv), env)
            finally:
                os._exit(127)

    def write(self, keys):
        os.write(self.fd, keys)

    def _read(self, done, what):
        """Reads until done(shown) or the end of the output; raises Hung
        after the timeout."""
        shown = b""
        deadline = time.monotonic() + self.timeout
        while not done(shown):
            left = deadline - time.monotonic()
            if left <= 0:
                self.kill()
                raise Hung("no %s within %gs; the terminal showed %r"
                           % (what, self.timeout, shown[-400:]))
            ready, _, _ = select.select([self.fd], [], [], left)
            if not ready:
                continue
            try:
                data = os.read(self.fd, 65536)
            except OSError:  # EIO: every end of the terminal closed
                data = b""
            if not data:
                return shown, True
            shown += data
        return shown, False

    def read_to(self, marker):
        """What the terminal shows up to and with marker."""
        shown, ended = self._read(lambda shown: marker in shown, repr(marker))
        if ended:
            raise Hung("the program ended before %r; the terminal showed %r"
                       % (marker, shown[-400:]))
        return shown

    def finish(self):
        """Waits for the program to end; returns its exit status and what
        the terminal showed until then."""
        shown, _ = self._read(lambda shown: False, "end of the program")
        deadline = time.monotonic() + self.timeout
        while self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
            elif time.monotonic() > deadline:
                self.kill()
                raise Hung("the program did not exit within %gs" % self.timeout)
            else:
                time.sleep(0.01)
        self._close()
        return self.status, shown

    def kill(self):
        """Ends the program and everything it started on its terminal."""
        if self.status is not None:
            return
        try:
            os.killpg(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        _, status = os.waitpid(self.pid, 0)
        self.status = os.waitstatus_to_exitcode(status)
        self._close()

    def _close(self):
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1


def outcome(failures, what):
    """The exit status of a test script that counted its failures: prints
    how many failed, or that all of what passed."""
    if failures:
        print("%d failed" % failures)
        return 1
    print("%s: all passed" % what)
    return 0
