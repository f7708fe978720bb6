#!/usr/bin/env bash
# Installs the build into a fresh prefix and runs the installed programs
# on the installed example.
#   install_test.sh BUILD_DIR MAINTAINER
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
# Each component by its name, as the packages take them: the install then
# writes its list to install_manifest_<component>.txt, so that the list of
# the user's own install (install_manifest.txt) stays as it was.
manifests=()
for component in Unspecified library development; do
  cmake --install "$1" --prefix "$prefix" --component $component >/dev/null
  manifests+=("$(cd "$1" && pwd)/install_manifest_$component.txt")
done
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$1/CMakeCache.txt")

for file in bin/gloss bin/glossbind bin/glosscheck bin/glosspeek bin/glosslist \
  share/man/man1/gloss.1.gz share/man/man1/glossbind.1.gz share/man/man1/glosscheck.1.gz \
  share/man/man1/glosspeek.1.gz share/man/man1/glosslist.1.gz share/man/man5/gloss.5.gz \
  share/doc/gloss/copyright share/doc/gloss/changelog.gz \
  share/gloss/gloss/gloss.hlp share/gloss/gloss.idx share/bash-completion/completions/glosspeek \
  share/zsh/vendor-completions/_gloss share/fish/vendor_completions.d/glosspeek.fish \
  include/gloss.h "$libdir/libgloss.so.1" "$libdir/libgloss.so" "$libdir/libgloss.a" \
  "$libdir/pkgconfig/gloss.pc" "$libdir/cmake/gloss/glossConfig.cmake" \
  "$libdir/cmake/gloss/GlossAddIndex.cmake" share/man/man3/gloss.3.gz; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done

# The changelog is signed by the maintainer that the build was configured with.
zcat "$prefix/share/doc/gloss/changelog.gz" | grep -qF -- " -- $2  " ||
  { echo "the changelog does not name the maintainer $2"; exit 1; }

# The installed help names its file relative to itself, and every name in
# it begins with "gloss", so that it shadows no application's topic.
cd "$prefix/share/gloss"
[ "$("$prefix/bin/glosspeek" gloss.idx glossbind-o | head -n 1)" = glossbind-o ]
[ "$("$prefix/bin/glosslist" gloss.idx glossp)" = glosspeek ]
[ "$("$prefix/bin/glosslist" -f gloss.idx)" = gloss/gloss.hlp ]
not_gloss=$("$prefix/bin/glosslist" gloss.idx | grep -v '^gloss' || true)
[ -z "$not_gloss" ] || { echo "installed names that do not begin with gloss: $not_gloss"; exit 1; }
"$prefix/bin/glossbind" -o "$prefix/again.idx" gloss/gloss.hlp
"$prefix/bin/glosscheck" gloss/gloss.hlp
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
for manifest in "${manifests[@]}"; do xargs rm <"$manifest"; done
left=$(find "$prefix" -type f)
[ -z "$left" ] || { echo "left after the uninstall: $left"; exit 1; }
echo "install: all passed"
