#!/bin/sh
# Renders every manual page and looks for one sentence of each that a
# word read as a macro (such as "No") would cut.
#   man_render_test.sh MANDOC MAN_DIR
mandoc=$1 dir=$2
failed=0
backspace=$(printf '\b')  # -Tascii draws bold and underline by overstriking
expect() {  # expect PAGE SENTENCE
  if ! "$mandoc" -Tascii "$dir/$1" | sed "s/.$backspace//g" | tr -s ' \t\n' '   ' | grep -qF "$2"; then
    echo "FAIL: $1 does not say: $2"
    failed=1
  fi
}
expect glossbind.1 'for example "No space left on device".'
expect glossbind.1 'for a list that fits in one call, `find . -name'
expect glosscheck.1 'gives the line glosscheck: File path: reason. on standard error;'
expect glosspeek.1 'fails with "File path: No such file or directory".'
expect glosslist.1 'status 1: no index, more than an index and a prefix'
expect gloss.1 'No help for word available.'
expect glosscheck.1 '0 when nothing was found, 1 when something was'
expect glosscheck.1 '"x" is already defined at a.hlp:12; this one is never shown'
expect glosscheck.1 'topic "a" shows the header of "b" (line 4): a second separator ends a topic'
expect gloss.5 'a path has at most 255 bytes.'
expect gloss.3 'It is "" when there was none, and valid until the next call in the thread.'
expect gloss.3 'A damaged index or a missing help file is a status, and the program goes on.'
[ $failed = 0 ] && echo "man pages: all passed"
exit $failed
