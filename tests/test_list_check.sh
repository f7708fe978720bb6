#!/usr/bin/env bash
# Fails when a line of a list of googletest filter patterns (such as
# big_endian_tests) names no test of the program, so that a test renamed or
# removed cannot silently drop out of a run that selects by the list.
#
#   test_list_check.sh PROGRAM LIST
set -euo pipefail
program=$1 list=$2
status=0
while read -r pattern; do
  case $pattern in '' | '#'*) continue ;; esac
  # grep reads it all: one that stopped at the first test would leave the
  # program to die of SIGPIPE, which pipefail counts as no test.
  if ! "$program" --gtest_list_tests --gtest_filter="${pattern#-}" | grep '^  ' >/dev/null; then
    echo "$(basename "$list"): '$pattern' names no test of $(basename "$program")"
    status=1
  fi
done <"$list"
exit "$status"
