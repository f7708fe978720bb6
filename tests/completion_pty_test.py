#!/usr/bin/env python3
"""Completion in a real interactive bash on a pseudo-terminal.

Topic names full of shell syntax are completed by typing Tab; the line is
then turned into a printf of its words and run, so that what the shell
read is printed back. Each name must come back as it is, and nothing that
a name says may have run.

    completion_pty_test.py SCRIPT BIN_DIR
"""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time

PROMPT = b"READY> "

# Each name has a first character of its own, so that typing it and Tab
# completes that name alone.
NAMES = [
    "o*",
    "a>important",
    "$(touch${IFS}PWNED)",
    "`touch${IFS}BQ`",
    "c;touch${IFS}SEMI",
    "p|cat",
    "m&x",
    "q'uote",
    'd"q',
    "b\\slash",
    "{x,y}",
    "~root",
    "std::vector",
    "k=v",
    "!bang",
]

# (what is typed before Tab, the word expected back)
CASES = [(name[0] if name[0] not in "`$~{!" else "\\" + name[0], name) for name in NAMES]
CASES += [
    ("std::v", "std::vector"),
    ("k=", "k=v"),
    ("\"o", "o*"),
    ("\"$", "$(touch${IFS}PWNED)"),
    ("'q", "q'uote"),
    ("\"b", "b\\slash"),
]


class Shell:
    """An interactive shell on a new terminal; bash unless argv says else.
    With a prompt, waits for it before anything is typed."""

    def __init__(self, env, cwd, argv=("bash", "--norc", "--noprofile", "-i"), prompt=PROMPT):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.execvpe(argv[0], list(argv), env)
        if prompt is not None:
            self.read_to(prompt)

    def read_to(self, marker, timeout=10):
        data = b""
        deadline = time.time() + timeout
        while marker not in data and time.time() < deadline:
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if ready:
                try:
                    data += os.read(self.fd, 65536)
                except OSError:
                    break
        return data

    def run(self, keys, marker=b"\nEND\r\n"):
        os.write(self.fd, keys)
        return self.read_to(marker)

    def close(self):
        os.write(self.fd, b"exit\n")
        os.waitpid(self.pid, 0)


def make_fixture(work, bin_dir):
    """A help file defining NAMES, indexed as "my dir/my lib", and a file
    that the glob o* would reach."""
    with open(os.path.join(work, "help"), "w") as help_file:
        help_file.writelines(": %s\nText.\n#\n\n" % name for name in NAMES)
    os.mkdir(os.path.join(work, "my dir"))
    subprocess.run([os.path.join(bin_dir, "glossbind"), "-o", "my dir/my lib", "help"],
                   cwd=work, check=True)
    open(os.path.join(work, "oops"), "w").close()


def complete_each(shell, label, commands, cases):
    """Types each case after each command, then Tab; the line is then made a
    printf (to its start), with a marker at its end that only the run prints
    whole. Returns the number of names that did not come back as they are."""
    failures = 0
    for command in commands:
        for typed, name in cases:
            keys = "%s %s\t\x05; echo EN\"\"D\x01printf '<%%s>\\n' \n"
            output = shell.run((keys % (command, typed)).encode()).decode(errors="replace")
            expected = "<%s>" % name
            if expected not in output.replace("\r", "").split("\n"):
                failures += 1
                print("FAIL: %s: %s after %r: expected %r in %r"
                      % (label, command, typed, expected, output[-300:]))
    return failures


def effects_of_names(work):
    """The number of files that a name, had it run, would have made."""
    failures = 0
    for effect in ("PWNED", "BQ", "SEMI", "important"):
        if os.path.exists(os.path.join(work, effect)):
            failures += 1
            print("FAIL: completing a name made the file %s" % effect)
    return failures


def main():
    script, bin_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp()
    failures = 0
    try:
        make_fixture(work, bin_dir)
        env = {"PATH": bin_dir + ":/usr/bin:/bin", "PS1": PROMPT.decode(), "TERM": "dumb",
               "HOME": work, "INPUTRC": "/dev/null"}
        shell = Shell(env, work)
        shell.run(b"bind 'set bell-style none'; source '%s'; echo EN''D\n" % script.encode())
        commands = ["glosspeek %s" % index for index in ("my\\ dir/my\\ lib", "'my dir/my lib'")]
        commands.append("gloss -f my\\ dir/my\\ lib")
        failures += complete_each(shell, "bash", commands, CASES)
        shell.close()
        failures += effects_of_names(work)
    finally:
        shutil.rmtree(work)
    if failures:
        print("%d failed" % failures)
        return 1
    print("completion in an interactive shell: all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
