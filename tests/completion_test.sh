#!/usr/bin/env bash
# The bash completion, called as bash calls it: COMP_LINE and COMP_POINT
# prepared, the function run, COMPREPLY compared.
#   completion_test.sh SCRIPT BIN_DIR
set -u
source "$1"
PATH=$2:$PATH
dir=$(mktemp -d)
# The indexes of programs, apart, so that the file lists below stay short.
apps=$(mktemp -d)
trap 'rm -rf "$dir" "$apps"' EXIT
cd "$dir"
printf ': alpha\n: alps\n: beta\n' >help
glossbind -o lib help
printf ': gamma\n' >other-help
glossbind -o other other-help
# The help of two programs, vim in two folders of the path.
mkdir "$apps/one" "$apps/two"
printf ': vimrc\n: viminfo\n' >"$apps/vim-help"
glossbind -o "$apps/one/vim.idx" "$apps/vim-help"
glossbind -o "$apps/two/vim.idx" "$apps/vim-help"
printf ': emacs-lisp\n' >"$apps/emacs-help"
glossbind -o "$apps/one/emacs.idx" "$apps/emacs-help"
export GLOSSPATH=$dir/lib:$apps/one:$apps/two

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
expect "gloss long options with a value" "--search --sort=" _gloss "gloss --s"
expect "gloss --color, alone or with a value" "--color --color=" _gloss "gloss --c"
expect "gloss --sort= values" "--sort=name --sort=rank" _gloss "gloss --sort="
expect "gloss --sort value in the next word" "rank" _gloss "gloss --sort r"
expect "gloss --so is --sort" "name" _gloss "gloss --so n"
expect "gloss --color= values" "--color=always --color=auto" _gloss "gloss --color=a"
expect "gloss --color takes no next word" "alpha alps" _gloss "gloss --color al"
expect "gloss --app= programs of the path, each once" "--app=emacs --app=vim" _gloss "gloss --app="
expect "gloss --app program in the next word" "vim" _gloss "gloss -k --app v"
expect "gloss topics of --app=NAME" "viminfo vimrc" _gloss "gloss --app=vim "
expect "gloss topics of --app NAME" "emacs-lisp" _gloss "gloss --app emacs "
expect "gloss topics of --ap NAME" "viminfo vimrc" _gloss "gloss --ap vim "
expect "gloss topics after --sort NAME" "viminfo vimrc" _gloss "gloss -k --sort name vim"
expect "gloss --app after -- is a word" "emacs-lisp" _gloss "gloss -- --app vim e"

if ((failures > 0)); then
  echo "$failures failed"
  exit 1
fi
echo "completion: all passed"
