#!/usr/bin/env python3
"""Completion in interactive zsh and fish on a pseudo-terminal, with the
names full of shell syntax of the bash test: each name must come back as
it is when completed with Tab, and nothing that a name says may have run.

    completion_shells_test.py COMPLETION_DIR BIN_DIR SHELL...
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from completion_pty_test import (AFTER_DASHES_CASES, APP_CASES, CASES,  # noqa: E402
                                 FIFO_CASES, FIFO_COMMANDS, FILE_CASES, FILE_COMMANDS,
                                 INDEX_FILE_CASES, OPTION_CASES, SHARED_CASES, complete_each,
                                 effects_of_names, index_commands, make_apps, make_fixture,
                                 start_shell)
from pty_session import outcome  # noqa: E402

SETUP = {
    "zsh": (["zsh", "-f", "-i"], "fpath=(%s $fpath); autoload -U compinit; compinit -u -D"),
    "fish": (["fish", "--no-config", "-i"], "source %s/gloss.fish"),
}

# The long options, as each shell inserts them after "gloss ".
OPTION_NAME_CASES = {
    # zsh shows the "=" of --app= and --sort=, and takes it back at the next key.
    "zsh": [("--ap", "--app"), ("--so", "--sort"), ("--ig", "--ignore-case")],
    "fish": [("--ap", "--app"), ("--so", "--sort"), ("--ig", "--ignore-case")],
}


def main():
    completion_dir, bin_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    failures = 0
    work = tempfile.mkdtemp()
    try:
        make_fixture(work, bin_dir)
        env = {"PATH": bin_dir + ":/usr/bin:/bin", "TERM": "dumb", "HOME": work,
               "GLOSSPATH": os.path.join(work, "my dir", "my lib")}
        # Completion inside an open quote differs from shell to shell.
        cases = [(typed, name) for typed, name in CASES if not typed.startswith(("\"", "'"))]
        apps_env = dict(env, GLOSSPATH=make_apps(work, bin_dir))
        for shell_name in sys.argv[3:]:
            argv, setup = SETUP[shell_name]

            def start():
                return start_shell(argv, env, work, setup % completion_dir)

            failures += complete_each(start, shell_name, ("glosspeek my\\ dir/my\\ lib", "gloss"),
                                      cases + SHARED_CASES)
            failures += complete_each(start, shell_name, index_commands(work), [("z", "zeta")])
            failures += complete_each(start, shell_name, FILE_COMMANDS, FILE_CASES)
            # fish 3.6 completes no file glued to a short option (-fFILE).
            index_file_cases = [(typed, word) for typed, word in INDEX_FILE_CASES
                                if shell_name != "fish" or not typed.startswith("-f")]
            failures += complete_each(start, shell_name, ["gloss"], index_file_cases)
            failures += complete_each(start, shell_name, FIFO_COMMANDS, FIFO_CASES)
            other = "gloss -f my\\ dir/other\\ lib"
            failures += complete_each(start, shell_name, [other], OPTION_CASES)
            failures += complete_each(start, shell_name, ["gloss -f my\\ dir/control\\ lib"],
                                      [("", "\x01")])
            failures += complete_each(start, shell_name,
                                      [other + " --", "glosspeek my\\ dir/other\\ lib"],
                                      AFTER_DASHES_CASES)

            # --app, --sort and --color, with the programs of the path.
            def start_with_apps():
                return start_shell(argv, apps_env, work, setup % completion_dir)

            failures += complete_each(start_with_apps, shell_name + ", programs on the path",
                                      ["gloss"], OPTION_NAME_CASES[shell_name] + APP_CASES)
        failures += effects_of_names(work)
    finally:
        shutil.rmtree(work)
    return outcome(failures, "completion in %s" % " and ".join(sys.argv[3:]))


if __name__ == "__main__":
    sys.exit(main())
