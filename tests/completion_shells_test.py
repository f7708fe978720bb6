#!/usr/bin/env python3
"""Completion in interactive zsh and fish on a pseudo-terminal, with the
names full of shell syntax of the bash test: each name must come back as
it is when completed with Tab, and nothing that a name says may have run.

    completion_shells_test.py COMPLETION_DIR BIN_DIR SHELL...
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from completion_pty_test import CASES, NAMES, Shell  # noqa: E402

SETUP = {
    "zsh": (["zsh", "-f", "-i"],
            "fpath=(%(dir)s $fpath); autoload -U compinit; compinit -u -D; echo EN''D\n"),
    "fish": (["fish", "--no-config", "-i"],
             "source %(dir)s/gloss.fish; echo EN''D\n"),
}


def main():
    completion_dir, bin_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    failures = 0
    work = tempfile.mkdtemp()
    try:
        with open(os.path.join(work, "help"), "w") as help_file:
            help_file.writelines(": %s\nText.\n#\n\n" % name for name in NAMES)
        os.mkdir(os.path.join(work, "my dir"))
        subprocess.run([os.path.join(bin_dir, "glossbind"), "-o", "my dir/my lib", "help"],
                       cwd=work, check=True)
        open(os.path.join(work, "oops"), "w").close()
        env = {"PATH": bin_dir + ":/usr/bin:/bin", "TERM": "dumb", "HOME": work,
               "GLOSSPATH": os.path.join(work, "my dir", "my lib")}
        for shell_name in sys.argv[3:]:
            argv, setup = SETUP[shell_name]
            shell = Shell(env, work, argv, prompt=None)
            shell.run((setup % {"dir": completion_dir}).encode())
            for command in ("glosspeek my\\ dir/my\\ lib", "gloss"):
                for typed, name in CASES:
                    if typed.startswith(("\"", "'")):
                        continue  # completion inside quotes differs from shell to shell
                    keys = "%s %s\t\x05; echo EN\"\"D\x01printf '<%%s>\\n' \n"
                    output = shell.run((keys % (command, typed)).encode()).decode(errors="replace")
                    expected = "<%s>" % name
                    if expected not in output.replace("\r", "").split("\n"):
                        failures += 1
                        print("FAIL: %s: %s after %r: expected %r in %r"
                              % (shell_name, command, typed, expected, output[-300:]))
            shell.close()
        for effect in ("PWNED", "BQ", "SEMI", "important"):
            if os.path.exists(os.path.join(work, effect)):
                failures += 1
                print("FAIL: completing a name made the file %s" % effect)
    finally:
        shutil.rmtree(work)
    if failures:
        print("%d failed" % failures)
        return 1
    print("completion in %s: all passed" % " and ".join(sys.argv[3:]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
