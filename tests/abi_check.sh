#!/usr/bin/env bash
# Compares the ABI of libgloss.so.1 with that of 1.0, kept in
# lib/abi/libgloss.so.1.abi: a change that breaks callers (a function gone,
# a parameter or a field of gloss_topic changed) fails, and so does one
# that only adds, until the dump is written anew for the new version.
# Only what lib/include/gloss.h declares counts: the handle and the
# iterator are opaque there. The library must be built with debug
# information (RelWithDebInfo).
#   abi_check.sh LIBRARY SOURCE_DIR            compare
#   abi_check.sh LIBRARY SOURCE_DIR --write    write the dump anew (a new ABI)
set -uo pipefail
library=$1 source=$2
dump=$source/lib/abi/libgloss.so.1.abi
options=(--headers-dir "$source/lib/include" --drop-private-types --exported-interfaces-only)
if [ "${3:-}" = --write ]; then
  abidw "${options[@]}" --no-corpus-path --no-show-locs --out-file "$dump" "$library" || exit 1
  # The folders of the build that wrote it say nothing about the ABI.
  sed -i "s|$source/||g; s| comp-dir-path='[^']*'||" "$dump"
  exit 0
fi
# The library as built holds what the handle and the iterator are made of;
# against their declarations in the dump, that is no change.
abidiff --exported-interfaces-only "$dump" "$library"
status=$?
# abidiff's status is a set of bits: 1 an error, 2 a usage error, 4 a
# change, 8 a symbol gone. A struct that grows is only a change to it.
if ((status != 0)); then
  echo "abi: libgloss.so.1 is not the ABI of 1.0 (abidiff status $status)"
  exit 1
fi
echo "abi: the ABI of 1.0"
