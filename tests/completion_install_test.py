#!/usr/bin/env python3
"""Completion switched on as the README says, after an install into a fresh
prefix: ~/.local, which bash-completion and fish search by themselves, and
another folder, named in XDG_DATA_DIRS or zsh's fpath. In each shell, Tab
must then complete a topic name, which only the installed scripts offer.

    completion_install_test.py CMAKE BUILD_DIR BASH_COMPLETION SHELL...

BASH_COMPLETION is the script of the bash-completion package, or "-"
where it is missing; bash then sources the installed script itself.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from completion_pty_test import PROMPT, complete_each, start_shell  # noqa: E402
from pty_session import Hung, outcome  # noqa: E402

CASES = [("uni", "unique-topic")]


def install(cmake, build_dir, prefix):
    # The unnamed component keeps the user's install_manifest.txt as it is.
    subprocess.run([cmake, "--install", build_dir, "--prefix", prefix,
                    "--component", "Unspecified"], check=True, stdout=subprocess.DEVNULL)


def setups(shell, prefix, home, bash_completion):
    """(what the shell runs first, what its environment adds) for a prefix,
    as the README says."""
    share = os.path.join(prefix, "share")
    system_dirs = "/usr/local/share:/usr/share"
    own_dirs = {} if prefix.startswith(home) else {"XDG_DATA_DIRS": share + ":" + system_dirs}
    if shell == "bash":
        if bash_completion == "-":
            return "source %s/bash-completion/completions/gloss" % share, {}
        return "source " + bash_completion, own_dirs
    if shell == "zsh":
        return ("fpath=(%s/zsh/vendor-completions $fpath); autoload -U compinit; compinit -u -D"
                % share, {})
    return "true", own_dirs


def main():
    cmake, build_dir, bash_completion = sys.argv[1:4]
    shells = sys.argv[4:]
    if bash_completion == "-":
        print("skipped: bash-completion (not installed); bash sources the script itself")
    failures = 0
    for in_home in (True, False):
        # A fresh home for each, so that the other install cannot be found.
        home = tempfile.mkdtemp()
        prefix = os.path.join(home, ".local") if in_home else tempfile.mkdtemp()
        try:
            failures += try_install(cmake, build_dir, bash_completion, shells, home, prefix)
        finally:
            shutil.rmtree(home)
            shutil.rmtree(prefix, ignore_errors=True)
    return outcome(failures, "completion after an install, in %s" % ", ".join(shells))


def try_install(cmake, build_dir, bash_completion, shells, home, prefix):
    """Installs into prefix and types Tab in each shell; returns the number
    of failures."""
    failures = 0
    with open(os.path.join(home, "help"), "w") as help_file:
        help_file.write(": unique-topic\nText.\n#\n\n")
    # Without this folder, fish's first start makes completions from every
    # manual page, in a process of its own that outlives the test.
    os.makedirs(os.path.join(home, ".local", "share", "fish", "generated_completions"))
    install(cmake, build_dir, prefix)
    subprocess.run([os.path.join(prefix, "bin", "glossbind"), "-o", "my.idx", "help"],
                   cwd=home, check=True)
    for shell in shells:
        setup, extra = setups(shell, prefix, home, bash_completion)
        env = dict(extra, PATH=os.path.join(prefix, "bin") + ":/usr/bin:/bin",
                   TERM="dumb", HOME=home, PS1=PROMPT.decode(), INPUTRC="/dev/null")
        argv = {"bash": ["bash", "--norc", "--noprofile", "-i"], "zsh": ["zsh", "-f", "-i"],
                "fish": ["fish", "-i"]}[shell]

        def start():
            return start_shell(argv, env, home, setup,
                               PROMPT if shell == "bash" else None)

        label = "%s, installed into %s" % (shell, prefix)
        try:
            failures += complete_each(start, label,
                                      ["glosspeek my.idx", "gloss -f my.idx"], CASES)
        except Hung as hung:
            failures += 1
            print("FAIL: %s: %s" % (label, hung))
    return failures


if __name__ == "__main__":
    sys.exit(main())
