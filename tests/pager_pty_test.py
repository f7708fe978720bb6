#!/usr/bin/env python3
"""gloss and its pager, with standard output on a pseudo-terminal.

A recording pager (a shell command that saves what it reads and the LESS
it was given) stands in for less. On a terminal the topics go through it;
through a pipe they do not; a reader who quits early ends gloss quietly.

    pager_pty_test.py GLOSS GLOSSBIND
"""
import os
import pty
import shutil
import subprocess
import sys
import tempfile

failures = 0


def check(what, condition, detail=""):
    global failures
    if not condition:
        failures += 1
        print("FAIL: %s %s" % (what, detail))


def run_on_terminal(argv, env, cwd):
    """Runs argv with all three standard streams on a new terminal; returns
    (status, what the terminal showed)."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execve(argv[0], argv, env)
    shown = b""
    while True:
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        if not data:
            break
        shown += data
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status), shown.decode(errors="replace")


def main():
    gloss, glossbind = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp()
    try:
        with open(os.path.join(work, "h"), "w") as help_file:
            help_file.write(": open\nOpens.\n#\n\n")
            help_file.writelines(": t%d\n%s\n#\n\n" % (i, "x" * 70) for i in range(3000))
        subprocess.run([glossbind, "-o", "lib", "h"], cwd=work, check=True)
        record = os.path.join(work, "record")
        pager = 'cat > "%s"; printf %%s "${LESS-unset}" > "%s.less"' % (record, record)
        base = {"PATH": "/usr/bin:/bin", "HOME": work, "GLOSS_PAGER": pager}

        status, shown = run_on_terminal([gloss, "-f", "lib", "open"], base, work)
        check("paged: status", status == 0, status)
        check("paged: the pager got the topic", open(record).read() == "open\nOpens.\n")
        check("paged: nothing written past the pager", "Opens" not in shown, repr(shown))
        check("paged: LESS=FRX", open(record + ".less").read() == "FRX")

        status, _ = run_on_terminal([gloss, "-f", "lib", "open"], dict(base, LESS="-S"), work)
        check("a LESS of the user's own is kept", open(record + ".less").read() == "-S")

        os.remove(record)
        for env in ({"GLOSS_PAGER": "cat"}, {"GLOSS_PAGER": ""}, {"GLOSS_PAGER": None, "PAGER": "cat"}):
            run_env = dict(base)
            for name, value in env.items():
                if value is None:
                    run_env.pop(name, None)
                else:
                    run_env[name] = value
            status, shown = run_on_terminal([gloss, "-f", "lib", "open"], run_env, work)
            check("no pager for %r" % env, "Opens." in shown and not os.path.exists(record), repr(shown))

        piped = subprocess.run([gloss, "-f", "lib", "open"], cwd=work, env=base, capture_output=True)
        check("piped: no pager", piped.stdout == b"open\nOpens.\n" and not os.path.exists(record))

        # A reader who quits at once: much output, a pager that reads a byte.
        words = ["t%d" % i for i in range(3000)]
        quitter = dict(base, GLOSS_PAGER="head -c 1 >/dev/null")
        status, shown = run_on_terminal([gloss, "-f", "lib"] + words, quitter, work)
        check("quit early: status", status == 0, status)
        check("quit early: quietly", shown.strip() == "", repr(shown[:200]))

        status, shown = run_on_terminal([gloss, "-f", "lib", "nope", "open"], base, work)
        check("a word without help: status 1", status == 1, status)
        check("a word without help: said on the terminal", "No help for nope" in shown, repr(shown))
        check("a word without help: the rest paged", open(record).read() == "open\nOpens.\n")
    finally:
        shutil.rmtree(work)
    if failures:
        print("%d failed" % failures)
        return 1
    print("pager on a terminal: all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
