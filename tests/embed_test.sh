#!/usr/bin/env bash
# Builds examples/embed, a calculator REPL with "help WORD", against a
# staged install of this build, as authors do: with CMake's find_package
# (its help built, checked and installed by gloss_add_index), linked to
# the shared and to the static library, and with pkg-config (its help
# laid out by hand, as gloss(5) says). Each
# is installed into a prefix of its own and driven with the words of a
# table, hostile ones among them, then with its index damaged and gone.
#   embed_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A step's output is shown only when it fails.
quiet() { "$@" >"$work/log" 2>&1 || { cat "$work/log"; echo "failed: $*"; exit 1; }; }
stage=$work/stage
for component in Unspecified library development; do
  quiet cmake --install "$build" --prefix "$stage" --component $component
done
# The staged install is used where it stands: its own lists stay as they were.
rm -f "$build"/install_manifest_*.txt
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
export LD_LIBRARY_PATH=$stage/$libdir
# No help but the program's own is on the path.
export GLOSSPATH=$work/nowhere HOME=$work/nowhere XDG_DATA_HOME=$work/nowhere
export XDG_DATA_DIRS=$work/nowhere LANGUAGE= LC_ALL=C

# With find_package: calc, its index and the glosscheck test of its help.
quiet cmake -S "$source/examples/embed" -B "$work/cmake-build" -G Ninja \
  -DCMAKE_PREFIX_PATH="$stage" -DCMAKE_INSTALL_PREFIX="$work/cmake"
quiet cmake --build "$work/cmake-build"
quiet ctest --test-dir "$work/cmake-build" --output-on-failure
[ -f "$work/cmake-build/calc_help/gloss/calc.idx" ] || { echo "no index in the build tree"; exit 1; }
quiet cmake --install "$work/cmake-build"
# And linked statically, into a prefix of its own.
quiet cmake -S "$source/examples/embed" -B "$work/static-build" -G Ninja -DCALC_STATIC=ON \
  -DCMAKE_PREFIX_PATH="$stage" -DCMAKE_INSTALL_PREFIX="$work/static"
quiet cmake --build "$work/static-build"
quiet cmake --install "$work/static-build"
if ldd "$work/static/bin/calc" | grep -q libgloss; then echo "the static calc needs libgloss.so"; exit 1; fi

# With pkg-config: the same program, and its help indexed by hand.
PKG_CONFIG_PATH=$stage/$libdir/pkgconfig
export PKG_CONFIG_PATH
glossdir=$(pkg-config --variable=glossdir gloss)
[ "$glossdir" -ef "$stage/share/gloss" ] || { echo "glossdir is $glossdir"; exit 1; }
mkdir -p "$work/pc/bin" "$work/pc/share/gloss/calc"
# shellcheck disable=SC2046  # the flags are words
quiet cc -std=c11 -Wall -Wextra -Werror -pedantic -o "$work/pc/bin/calc" \
  "$source/examples/embed/calc.c" $(pkg-config --cflags --libs gloss) -lm
cp "$source"/examples/embed/help/*.hlp "$work/pc/share/gloss/calc/"
(cd "$work/pc/share/gloss" && "$stage/bin/glossbind" -o calc.idx calc/calc.hlp calc/functions.hlp)

# input line | what calc prints for it, each line ending in "/"
cases=(
  '6 * 7|42/'
  'help *|*/a * b multiplies two numbers. A "*" after help is this topic'"'"'s name,/never a pattern./'
  'help sqrt|sqrt/sqrt x gives the square root of x./'
  "help '\"quoted\"'|'\"quoted\"'/A topic whose name holds quotes, looked up as it is written./"
  'help sqr|No help for sqr. Did you mean: sqrt?/'
  'help qiut|No help for qiut. Did you mean: quit?/'
  'help $(x)|No help for $(x)./'
  'help $(echo INJECTED >&2)|No help for $(echo INJECTED >&2)./'
  'help ;rm -rf /|No help for ;rm -rf /./'
  'help *.hlp|No help for *.hlp./'
  'help|Topics: '"'"'"quoted"'"'"' * + - / help quit sqrt/'
)
failed=0
for prefix in cmake static pc; do
  for row in "${cases[@]}"; do
    input=${row%%|*} want=${row#*|}
    got=$(printf '%s\n' "$input" | "$work/$prefix/bin/calc" 2>&1 | tr '\n' /)
    if [ "$got" != "$want" ]; then
      printf 'FAIL (%s): %s\n  got:  %s\n  want: %s\n' "$prefix" "$input" "$got" "$want"
      failed=1
    fi
  done
  # A damaged index is a message, and calc goes on.
  index=$work/$prefix/share/gloss/calc.idx
  cp "$index" "$work/saved.idx"
  printf 'HELQ' | dd of="$index" conv=notrunc status=none
  got=$(printf 'help sqrt\n1 + 1\n' | "$work/$prefix/bin/calc" 2>&1)
  want="calc: no help: $index is no help index file
2"
  [ "$got" = "$want" ] || { printf 'FAIL (%s): damaged index gives\n%s\n' "$prefix" "$got"; failed=1; }
  # A help file gone is the reason a lookup gives.
  mv "$work/saved.idx" "$index"
  mv "$work/$prefix/share/gloss/calc/functions.hlp" "$work/functions.hlp"
  got=$(printf 'help sqrt\n' | "$work/$prefix/bin/calc" 2>&1)
  case $got in
  "calc: $work/$prefix/share/gloss/calc.idx names calc/functions.hlp, found neither beside it nor here (Input/output error)") ;;
  *) printf 'FAIL (%s): a missing help file gives\n%s\n' "$prefix" "$got"; failed=1 ;;
  esac
  mv "$work/functions.hlp" "$work/$prefix/share/gloss/calc/functions.hlp"
done
[ $failed = 0 ] && echo "embed: all passed"
exit $failed
