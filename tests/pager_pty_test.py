#!/usr/bin/env python3
"""gloss and its pager, with standard output on a pseudo-terminal.

Recording pagers (shell commands that save what they read and the LESS
they were given) stand in for less; where less is installed, it is run
too, and quit with q as a reader does. On a terminal the topics go through
the pager; through a pipe they do not; a reader who quits early ends gloss
quietly with the status of what it found; Ctrl-C and Ctrl-\\ go to the
pager alone, and gloss waits for it, after a fatal error too; gloss -k
colours what it lists for the terminal and for the pager. Every run
has a deadline, so that a hang fails instead of stalling.

    pager_pty_test.py GLOSS GLOSSBIND
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_session import Hung, PtySession, outcome  # noqa: E402

failures = 0


def check(what, condition, detail=""):
    global failures
    if not condition:
        failures += 1
        print("FAIL: %s %s" % (what, detail))


def run_on_terminal(argv, env, cwd):
    """(exit status, what the terminal showed); "hung" for a run that
    passed its deadline."""
    try:
        status, shown = PtySession(argv, env, cwd, timeout=20).finish()
    except Hung as hung:
        return "hung", str(hung)
    return status, shown.decode(errors="replace")


def wait_for_file(path, content, timeout=20):
    """Whether the file comes to hold content (the pager has read all that
    gloss wrote) within the timeout."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with open(path) as f:
                if f.read() == content:
                    return True
        except OSError:
            pass
        time.sleep(0.01)
    return False


def wait_for_child(parent, name, timeout=20):
    """Whether a child process of parent comes to run the program name
    within the timeout."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for entry in os.listdir("/proc"):
            try:
                with open("/proc/%s/stat" % entry) as f:
                    stat = f.read()
            except OSError:
                continue
            # pid (comm) state ppid ...: comm may hold blanks, so split after it.
            comm = stat[stat.find("(") + 1:stat.rfind(")")]
            ppid = int(stat[stat.rfind(")") + 2:].split()[1])
            if ppid == parent and comm == name:
                return True
        time.sleep(0.01)
    return False


def with_env(base, **changes):
    env = dict(base)
    for name, value in changes.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def main():
    gloss, glossbind = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp()
    try:
        with open(os.path.join(work, "h"), "w") as help_file:
            help_file.write(": open\nOpens.\n#\n\n")
            help_file.write(": big\n" + "".join("line %d of big\n" % i for i in range(5000)) + "#\n\n")
            help_file.writelines(": t%d\n%s\n#\n\n" % (i, "x" * 70) for i in range(3000))
        subprocess.run([glossbind, "-o", "lib", "h"], cwd=work, check=True)
        with open(os.path.join(work, "g.hlp"), "w") as help_file:
            help_file.write(": gone\nIts help file goes.\n")
        subprocess.run([glossbind, "-o", "lost", "g.hlp"], cwd=work, check=True)
        os.remove(os.path.join(work, "g.hlp"))

        record = os.path.join(work, "record")
        marker = os.path.join(work, "marker")
        pager = 'cat > "%s"; printf %%s "${LESS-unset}" > "%s.less"' % (record, record)
        no_less = os.path.join(work, "no-less")  # a PATH without less
        os.mkdir(no_less)
        base = {"PATH": "/usr/bin:/bin", "HOME": work, "TERM": "xterm", "GLOSS_PAGER": pager}

        status, shown = run_on_terminal([gloss, "-f", "lib", "open"], base, work)
        check("paged: status", status == 0, status)
        check("paged: the pager got the topic", open(record).read() == "open\nOpens.\n")
        check("paged: nothing written past the pager", "Opens" not in shown, repr(shown))
        check("paged: LESS=FRX", open(record + ".less").read() == "FRX")

        status, _ = run_on_terminal([gloss, "-f", "lib", "open"], dict(base, LESS="-S"), work)
        check("a LESS of the user's own is kept", open(record + ".less").read() == "-S")

        os.remove(record)
        for changes in ({"GLOSS_PAGER": "cat"}, {"GLOSS_PAGER": ""},
                        {"GLOSS_PAGER": None, "PAGER": "cat"},
                        {"GLOSS_PAGER": None, "PATH": no_less}):
            status, shown = run_on_terminal([gloss, "-f", "lib", "open"], with_env(base, **changes), work)
            check("no pager for %r" % changes,
                  status == 0 and "Opens." in shown and not os.path.exists(record), repr(shown))

        # Without GLOSS_PAGER and PAGER, less is whatever PATH finds.
        fake_bin = os.path.join(work, "bin")
        os.mkdir(fake_bin)
        with open(os.path.join(fake_bin, "less"), "w") as fake:
            fake.write("#!/bin/sh\n/bin/cat > '%s'\n" % record)
        os.chmod(os.path.join(fake_bin, "less"), 0o755)
        status, shown = run_on_terminal([gloss, "-f", "lib", "open"],
                                        with_env(base, GLOSS_PAGER=None, PATH=fake_bin), work)
        check("less from PATH", status == 0 and open(record).read() == "open\nOpens.\n",
              "%r %r" % (status, shown))
        os.remove(record)

        piped = subprocess.run([gloss, "-f", "lib", "open"], cwd=work, env=base, capture_output=True)
        check("piped: no pager", piped.stdout == b"open\nOpens.\n" and not os.path.exists(record))

        # gloss -k colours for a terminal, as grep --color=auto does: the name
        # bold and each match red, through the pager too; not piped, nor with
        # NO_COLOR or TERM=dumb; --color=always and never as they say.
        plain_line = "open - Opens.\n"
        coloured = "\x1b[1mopen\x1b[m - \x1b[01;31mOpens\x1b[m.\n"
        search = [gloss, "-f", "lib", "-k", "opens"]
        status, shown = run_on_terminal(search, base, work)
        check("-k through the pager: coloured", status == 0 and open(record).read() == coloured,
              repr(open(record).read()))
        status, shown = run_on_terminal(search, with_env(base, GLOSS_PAGER="cat"), work)
        check("-k on the terminal: coloured", coloured.replace("\n", "\r\n") in shown, repr(shown))
        for changes in ({"NO_COLOR": "1"}, {"TERM": "dumb"}):
            run_on_terminal(search, with_env(base, **changes), work)
            check("-k with %r: plain" % changes, open(record).read() == plain_line)
        run_on_terminal(search + ["--color=never"], base, work)
        check("-k --color=never: plain", open(record).read() == plain_line)
        os.remove(record)
        for args, expected in (([], plain_line), (["--color=always"], coloured)):
            piped = subprocess.run(search + args, cwd=work, env=base, capture_output=True)
            check("-k piped %r" % args, piped.stdout == expected.encode(), repr(piped.stdout))

        # A pager that cannot run, or fails, is said: nothing is lost silently.
        for command in ("nosuchpager", "false", "kill -SEGV $$"):
            status, shown = run_on_terminal([gloss, "-f", "lib", "open"],
                                            with_env(base, GLOSS_PAGER=command), work)
            check("a failing pager %r: status 2" % command, status == 2, status)
            check("a failing pager %r: said" % command,
                  'gloss: the pager "%s" failed.' % command in shown, repr(shown))

        # A reader who quits at once: much output, a pager that reads a byte.
        # The status still tells what was found, of every word.
        words = ["t%d" % i for i in range(3000)]
        quitter = dict(base, GLOSS_PAGER="head -c 1 >/dev/null")
        for args, expected in ((words, 0), (["nope"] + words, 1), (words + ["nope"], 1)):
            status, shown = run_on_terminal([gloss, "-f", "lib"] + args, quitter, work)
            what = "quit early, %s ... %s" % (args[0], args[-1])
            check(what + ": status", status == expected, status)
            check(what + ": quietly", "gloss:" not in shown, repr(shown[:200]))

        status, shown = run_on_terminal([gloss, "-f", "lib", "nope", "open"], base, work)
        check("a word without help: status 1", status == 1, status)
        check("a word without help: said on the terminal", "No help for nope" in shown, repr(shown))
        check("a word without help: the rest paged", open(record).read() == "open\nOpens.\n")

        # Ctrl-C and Ctrl-\ while the pager runs: gloss ignores them and
        # waits; the pager gets them at their defaults (a trap works, and
        # without one the pager ends at once rather than after its sleep).
        for key, name in ((b"\x03", "Ctrl-C"), (b"\x1c", "Ctrl-\\")):
            for trap in (True, False):
                for stale in (marker, record):
                    if os.path.exists(stale):
                        os.remove(stale)
                # The pager becomes sleep itself: between cat and a sleep of
                # its own, the shell would take the key and leave the sleep
                # holding the terminal.
                pager_command = 'cat > "%s"; exec sleep 10' % record
                if trap:
                    pager_command = ("trap 'sleep 0.3; echo > \"%s\"; exit 0' INT QUIT; " % marker +
                                     'cat > "%s"; while :; do sleep 0.05; done' % record)
                session = PtySession([gloss, "-f", "lib", "open"],
                                     with_env(base, GLOSS_PAGER=pager_command), work, timeout=20)
                what = "%s %s a trap" % (name, "with" if trap else "without")
                check(what + ": paged", wait_for_file(record, "open\nOpens.\n"))
                if not trap:
                    check(what + ": the pager sleeps", wait_for_child(session.pid, "sleep"))
                # Timed from the key, not from the start: a busy machine may
                # take seconds to start gloss and its pager.
                started = time.monotonic()
                session.write(key)
                try:
                    status, shown = session.finish()
                except Hung as hung:
                    status, shown = "hung", str(hung)
                check(what + ": gloss lives on", status == 0, "%r %r" % (status, shown))
                if trap:
                    check(what + ": gloss waits for the pager", os.path.exists(marker))
                else:
                    check(what + ": the pager ends at once", time.monotonic() - started < 5)

        # A fatal error while the pager runs: the pager is waited for, then
        # the message is said.
        if os.path.exists(marker):
            os.remove(marker)
        slow = 'cat > "%s"; sleep 0.3; echo > "%s"' % (record, marker)
        status, shown = run_on_terminal([gloss, "-f", "lost", "gone"],
                                        with_env(base, GLOSS_PAGER=slow), work)
        check("fatal while paging: status 2", status == 2, status)
        check("fatal while paging: the pager waited for", os.path.exists(marker))
        check("fatal while paging: said",
              "gloss: lost names g.hlp, found neither beside it nor here." in shown, repr(shown))

        # less itself, quit with q during a long topic: no failure, and the
        # status of every word.
        if shutil.which("less", path="/usr/bin:/bin"):
            for args, expected in ((["big"], 0), (["nosuch", "big"], 1), (["big", "nosuch"], 1)):
                session = PtySession([gloss, "-f", "lib"] + args,
                                     with_env(base, GLOSS_PAGER=None, PAGER=None), work, timeout=20)
                what = "less quit with q: %s" % " ".join(args)
                try:
                    session.read_to(b"line 20 of big")
                    session.write(b"q")
                    status, shown = session.finish()
                    shown = shown.decode(errors="replace")
                except Hung as hung:
                    status, shown = "hung", str(hung)
                check(what + ": status", status == expected, "%r %r" % (status, shown[-300:]))
                check(what + ": no failure", "failed" not in shown, repr(shown[-300:]))
        else:
            print("skipped: the runs of less itself (less is not installed)")
    finally:
        shutil.rmtree(work)
    return outcome(failures, "pager on a terminal")


if __name__ == "__main__":
    sys.exit(main())
