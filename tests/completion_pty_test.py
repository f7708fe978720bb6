#!/usr/bin/env python3
"""Completion in a real interactive bash on a pseudo-terminal.

Topic names full of shell syntax are completed by typing Tab; the line is
then turned into a printf of its words and run, so that what the shell
read is printed back. Each name must come back as it is, and nothing that
a name says may have run.

    completion_pty_test.py SCRIPT BIN_DIR
"""
import os
import pwd
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_session import Hung, PtySession, outcome  # noqa: E402

PROMPT = b"READY> "
END = b"\nEND\r\n"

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
    "user@host",
    "@deco",
    "e\x01nd",
]

# Names that share their beginning: Tab inserts what they have in common,
# which must end where a whole word does (not in a backslash or a quote).
SHARED = ["g*1", "g;2", "h\x01x", "h\x02y"]

# (what is typed before Tab, the word expected back)
CASES = [(name[0] if name[0] not in "`$~{!" else "\\" + name[0], name) for name in NAMES]
CASES += [
    ("std::v", "std::vector"),
    ("k=", "k=v"),
    ("user@h", "user@host"),
    ("\"o", "o*"),
    ("\"$", "$(touch${IFS}PWNED)"),
    ("'q", "q'uote"),
    ("\"b", "b\\slash"),
]
SHARED_CASES = [("g", "g"), ("h", "h")]
# Names that begin with a control character, alone in an index, so that
# nothing needs to be typed to reach them.
CONTROL_NAMES = ["\x01one", "\x01two"]

# An index file whose name holds characters at which bash's words break.
FILE_NAME = "x@y:z=w.idx"
FILE_COMMANDS = ["glosspeek", "glosslist", "glosslist -f", "gloss -f"]
FILE_CASES = [("my\\ dir/x@", "my dir/" + FILE_NAME)]
INDEX_FILE_CASES = [("--index=my\\ dir/x@", "--index=my dir/" + FILE_NAME),
                    ("-fmy\\ dir/x@", "-fmy dir/" + FILE_NAME)]

# An index named on the command line that is a FIFO: Tab offers nothing
# from it, and must not wait for a writer.
FIFO_COMMANDS = ["gloss -f my\\ dir/pipe.idx", "gloss --index=my\\ dir/pipe.idx",
                 "glosspeek my\\ dir/pipe.idx", "glosslist my\\ dir/pipe.idx"]
FIFO_CASES = [("z", "z")]

# The second index, named on the command line: its own name, and one that
# would be read as an option unless it follows --.
OTHER_NAMES = ["zeta", "-dash"]
OPTION_CASES = [("", "zeta"), ("-d", "-d")]
AFTER_DASHES_CASES = [("-", "-dash")]

# Programs whose help is on the index path, as "apps/NAME.idx" (vim also in
# "apps 2"), each with a topic of its own that begins like the others'; and
# a FIFO there, which gloss -w passes over without opening it.
APP_TOPICS = {"vim": "shared-vim", "q'app$(touch${IFS}APPWNED)": "shared-q", "o*": "only-o"}
APP_WEIRD = "q\\'app\\$\\(touch\\$\\{IFS\\}APPWNED\\)"  # as typed
# (what is typed after "gloss " before Tab, the word expected back); the
# option names as bash inserts them.
OPTION_NAME_CASES = [("--ap", "--app="), ("--so", "--sort="), ("--ig", "--ignore-case")]
APP_CASES = [
    ("--sort=r", "--sort=rank"),
    ("--sort n", "name"),
    ("-k --sort n", "name"),
    ("--color=al", "--color=always"),
    ("--color=n", "--color=never"),
    ("--app=v", "--app=vim"),
    ("--app v", "vim"),
    ("--app q", "q'app$(touch${IFS}APPWNED)"),
    ("--app=q", "--app=q'app$(touch${IFS}APPWNED)"),
    ("--app=o", "--app=o*"),
    ("sh", "shared-"),
    ("--app=vim sh", "shared-vim"),
    ("--app vim sh", "shared-vim"),
    ("--ap vim sh", "shared-vim"),
    ("--app " + APP_WEIRD + " sh", "shared-q"),
    ("--app=" + APP_WEIRD + " sh", "shared-q"),
    ("--sort name sh", "shared-"),
    ("--color sh", "shared-"),
]


def make_apps(work, bin_dir):
    """The folders of APP_TOPICS, as the index path for them."""
    folders = [os.path.join(work, "apps"), os.path.join(work, "apps 2")]
    for folder in folders:
        os.mkdir(folder)
    for app, topic in APP_TOPICS.items():
        with open(os.path.join(work, "app help"), "w") as help_file:
            help_file.write(": %s\nText.\n" % topic)
        for folder in folders[: 2 if app == "vim" else 1]:
            subprocess.run([os.path.join(bin_dir, "glossbind"), "-o",
                            os.path.join(folder, app + ".idx"), "app help"], cwd=work, check=True)
    os.mkfifo(os.path.join(folders[0], "pipe.idx"))
    return ":".join(folders)


def make_fixture(work, bin_dir):
    """A help file defining NAMES and SHARED, indexed as "my dir/my lib",
    OTHER_NAMES as "my dir/other lib" and as FILE_NAME, CONTROL_NAMES as
    "my dir/control lib", a FIFO "my dir/pipe.idx", and a file that the
    glob o* would reach."""
    os.mkdir(os.path.join(work, "my dir"))
    for index, names in (("my lib", NAMES + SHARED), ("other lib", OTHER_NAMES),
                         ("control lib", CONTROL_NAMES)):
        with open(os.path.join(work, "help"), "w") as help_file:
            help_file.writelines(": %s\nText.\n#\n\n" % name for name in names)
        subprocess.run([os.path.join(bin_dir, "glossbind"), "-o", "my dir/" + index, "help"],
                       cwd=work, check=True)
    shutil.copy(os.path.join(work, "my dir", "other lib"), os.path.join(work, "my dir", FILE_NAME))
    os.mkfifo(os.path.join(work, "my dir", "pipe.idx"))
    open(os.path.join(work, "oops"), "w").close()


def from_user_home(work):
    """The folder work written as ~user/..., from the home folder of the
    user who runs the test (not HOME, which the tests set to work)."""
    entry = pwd.getpwuid(os.getuid())
    home = os.path.realpath(entry.pw_dir)
    if not os.path.isdir(home):
        return None
    return "~%s/%s" % (entry.pw_name, os.path.relpath(os.path.realpath(work), home))


def index_commands(work):
    """Command lines that name "my dir/other lib" in every way that gloss
    and the viewers take an index."""
    other = "my\\ dir/other\\ lib"
    commands = ["gloss --index=" + other, "gloss -f" + other, "gloss -a -i -f ~/" + other,
                "gloss -aif'my dir/other lib'", "gloss --ind " + other, "glosslist ~/" + other]
    user_path = from_user_home(work)
    if user_path is None:
        print("skipped: ~user/ (the home folder of this user does not exist)")
    else:
        commands += ["gloss -f %s/%s" % (user_path, other), "glosspeek %s/%s" % (user_path, other)]
    return commands


def start_shell(argv, env, cwd, setup, prompt=None):
    """An interactive shell on a new terminal, once setup has run in it;
    with a prompt, nothing is typed before it shows."""
    shell = PtySession(argv, env, cwd)
    if prompt is not None:
        shell.read_to(prompt)
    # The empty line puts the marker at the start of a line, also after the
    # escapes that a configured fish writes there.
    shell.write(setup.encode() + b"; echo; echo EN''D\n")
    shell.read_to(END)
    return shell


def complete_each(start, label, commands, cases):
    """Types each case after each command, then Tab; the line is then made a
    printf (to its start), with a marker at its end that only the run prints
    whole. A shell left waiting for more input is a failure, and a new
    shell from start() takes the next case. Returns the number of names
    that did not come back as they are."""
    failures = 0
    shell = start()
    for command in commands:
        for typed, name in cases:
            keys = "%s %s\t\x05; echo EN\"\"D\x01printf '<%%s>\\n' \n" % (command, typed)
            try:
                shell.write(keys.encode())
                output = shell.read_to(END).decode(errors="replace")
            except Hung as hung:
                failures += 1
                print("FAIL: %s: %s after %r: %s" % (label, command, typed, hung))
                shell = start()
                continue
            expected = "<%s>" % name
            if expected not in output.replace("\r", "").split("\n"):
                failures += 1
                print("FAIL: %s: %s after %r: expected %r in %r"
                      % (label, command, typed, expected, output[-300:]))
    shell.write(b"exit\n")
    shell.finish()
    return failures


def effects_of_names(work):
    """The number of files that a name, had it run, would have made."""
    failures = 0
    for effect in ("PWNED", "BQ", "SEMI", "important", "APPWNED"):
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
        setup = "bind 'set bell-style none'; source '%s'" % script

        def start():
            return start_shell(["bash", "--norc", "--noprofile", "-i"], env, work, setup, PROMPT)

        lib = "my\\ dir/my\\ lib"
        commands = ["glosspeek " + lib, "glosspeek 'my dir/my lib'", "gloss -f " + lib]
        failures += complete_each(start, "bash", commands, CASES + SHARED_CASES)
        failures += complete_each(start, "bash", index_commands(work), [("z", "zeta")])
        failures += complete_each(start, "bash", FILE_COMMANDS, FILE_CASES)
        failures += complete_each(start, "bash", ["gloss"], INDEX_FILE_CASES)
        failures += complete_each(start, "bash", FIFO_COMMANDS, FIFO_CASES)
        other = "gloss -f my\\ dir/other\\ lib"
        failures += complete_each(start, "bash", [other], OPTION_CASES)
        failures += complete_each(start, "bash", ["gloss -f my\\ dir/control\\ lib"],
                                  [("", "\x01")])
        failures += complete_each(start, "bash", [other + " --", "glosspeek my\\ dir/other\\ lib"],
                                  AFTER_DASHES_CASES)
        # A FIFO among the indexes of the path is skipped, not waited for.
        on_path = os.path.join(work, "on path")
        os.mkdir(on_path)
        with open(os.path.join(on_path, "help"), "w") as help_file:
            help_file.write(": zebra\nText.\n")
        subprocess.run([os.path.join(bin_dir, "glossbind"), "-o", "a.idx", "help"], cwd=on_path,
                       check=True)
        os.mkfifo(os.path.join(on_path, "old.idx"))
        path_env = dict(env, GLOSSPATH=on_path)

        def start_on_path():
            return start_shell(["bash", "--norc", "--noprofile", "-i"], path_env, work, setup,
                               PROMPT)

        failures += complete_each(start_on_path, "bash, a FIFO on the path", ["gloss"],
                                  [("zeb", "zebra")])
        # --app, --sort and --color, with the programs of the path.
        apps_env = dict(env, GLOSSPATH=make_apps(work, bin_dir))

        def start_with_apps():
            return start_shell(["bash", "--norc", "--noprofile", "-i"], apps_env, work, setup,
                               PROMPT)

        failures += complete_each(start_with_apps, "bash, programs on the path", ["gloss"],
                                  OPTION_NAME_CASES + APP_CASES)
        failures += effects_of_names(work)
    finally:
        shutil.rmtree(work)
    return outcome(failures, "completion in an interactive shell")


if __name__ == "__main__":
    sys.exit(main())
