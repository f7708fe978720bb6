#!/bin/sh
# The demo: index the bundled help file, then look things up in it, each
# step under the command line that it runs.
#   demo.sh BIN_DIR INDEX    (run from the source folder)
bin=$1 index=$2
export GLOSS_PAGER=cat  # the demo is read on the spot, not paged
step() {
  printf '\n$ %s\n' "$*"
  "$bin/$@" 2>&1
}
step glossbind -o "$index" examples/gloss.hlp
step glosslist "$index"
step glosspeek "$index" glossbind separators nosuchword
step gloss -f "$index" gloss
step gloss -f "$index" glosbind
step gloss -f "$index" -k index file
step gloss -f "$index" -w separators
exit 0
