#!/usr/bin/env bash
# Installs the build into a fresh prefix and runs the installed programs
# on the installed example.
#   install_test.sh BUILD_DIR MAINTAINER
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
# Everything is in the one unnamed component; naming it makes the install
# write its list to install_manifest_Unspecified.txt, so that the list of
# the user's own install (install_manifest.txt) stays as it was.
cmake --install "$1" --prefix "$prefix" --component Unspecified >/dev/null
manifest=$(cd "$1" && pwd)/install_manifest_Unspecified.txt

for file in bin/gloss bin/glossbind bin/glosscheck bin/glosspeek bin/glosslist \
  share/man/man1/gloss.1.gz share/man/man1/glossbind.1.gz share/man/man1/glosscheck.1.gz \
  share/man/man1/glosspeek.1.gz share/man/man1/glosslist.1.gz share/man/man5/gloss.5.gz \
  share/doc/gloss/copyright share/doc/gloss/changelog.gz \
  share/gloss/gloss.hlp share/gloss/gloss.idx share/bash-completion/completions/glosspeek \
  share/zsh/vendor-completions/_gloss share/fish/vendor_completions.d/glosspeek.fish; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done

# The changelog is signed by the maintainer that the build was configured with.
zcat "$prefix/share/doc/gloss/changelog.gz" | grep -qF -- " -- $2  " ||
  { echo "the changelog does not name the maintainer $2"; exit 1; }

cd "$prefix/share/gloss"
[ "$("$prefix/bin/glosspeek" gloss.idx -o | head -n 1)" = "-o" ]
[ "$("$prefix/bin/glosslist" gloss.idx glossp)" = glosspeek ]
"$prefix/bin/glossbind" -o "$prefix/again.idx" gloss.hlp
"$prefix/bin/glosscheck" gloss.hlp
cmp "$prefix/again.idx" gloss.idx
# gloss finds the installed example beside its own folder, from anywhere.
cd /
empty=$(mktemp -d)
[ "$(env -u GLOSSPATH HOME="$empty" XDG_DATA_HOME="$empty" XDG_DATA_DIRS="$empty" \
  "$prefix/bin/gloss" glossbind | head -n 1)" = glossbind ]
rmdir "$empty"

# The uninstall of the README removes every file that the install wrote.
cd "$prefix"
rm again.idx
xargs rm <"$manifest"
left=$(find "$prefix" -type f)
[ -z "$left" ] || { echo "left after the uninstall: $left"; exit 1; }
echo "install: all passed"
