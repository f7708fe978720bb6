#!/usr/bin/env bash
# The bash completion, called as bash calls it: COMP_LINE and COMP_POINT
# prepared, the function run, COMPREPLY compared.
#   completion_test.sh SCRIPT BIN_DIR
set -u
source "$1"
PATH=$2:$PATH
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
printf ': alpha\n: alps\n: beta\n' >help
glossbind -o lib help
printf ': gamma\n' >other-help
glossbind -o other other-help
export GLOSSPATH=$dir/lib

failures=0
expect() {  # expect "WHAT" "EXPECTED" FUNCTION LINE
  local what=$1 expected=$2 function=$3
  COMP_LINE=$4
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  # The word that readline replaces: these lines break at blanks only.
  "$function" "${COMP_LINE%% *}" "${COMP_LINE##* }"
  local actual
  actual=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  if [[ $actual != "$expected " && !($expected == "" && $actual == " ") ]]; then
    echo "FAIL: $what: expected '$expected', got '$actual'"
    failures=$((failures + 1))
  fi
}

expect "glossbind options" "-h -o" _glossbind "glossbind -"
expect "glossbind -o takes a file" "help lib other other-help" _glossbind "glossbind -o "
expect "glossbind files" "help" _glossbind "glossbind h"
expect "glossbind options end at the first file" "" _glossbind "glossbind help -"
expect "glosspeek index file" "lib" _glosspeek "glosspeek l"
expect "glosspeek topics" "alpha alps" _glosspeek "glosspeek lib al"
expect "glosspeek every topic" "alpha alps beta" _glosspeek "glosspeek lib "
expect "glosspeek later words too" "beta" _glosspeek "glosspeek lib alpha b"
expect "glosspeek with no such index" "" _glosspeek "glosspeek nosuch a"
expect "glosslist prefix" "beta" _glosslist "glosslist lib b"
expect "glosslist takes one prefix" "" _glosslist "glosslist lib b "
expect "glosslist options" "--files" _glosslist "glosslist --f"
expect "glosslist -f takes no prefix" "" _glosslist "glosslist -f lib "
expect "gloss options" "--ignore-case --index" _gloss "gloss --i"
expect "gloss -f takes a file" "help lib other other-help" _gloss "gloss -f "
expect "gloss topics of -f" "alpha alps" _gloss "gloss -f lib al"
expect "gloss topics of the path" "beta" _gloss "gloss alpha b"
expect "gloss after --" "alpha alps" _gloss "gloss -- al"
expect "gloss -fFILE takes a file" "-flib" _gloss "gloss -fl"
expect "gloss --index=FILE takes a file" "--index=lib" _gloss "gloss --index=l"
expect "gloss topics of -fFILE after other letters" "gamma" _gloss "gloss -aifother g"
expect "gloss topics of --index=FILE" "gamma" _gloss "gloss --index=other g"
expect "gloss topics of --ind FILE" "gamma" _gloss "gloss --ind other g"
expect "gloss --i=FILE is no index" "" _gloss "gloss --i=other g"
expect "gloss -f after -- is a word" "alpha alps" _gloss "gloss -- -f al"

if ((failures > 0)); then
  echo "$failures failed"
  exit 1
fi
echo "completion: all passed"
