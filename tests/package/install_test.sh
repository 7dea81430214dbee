#!/usr/bin/env bash
# Installs the build into a throwaway prefix, as the README's install command does, and checks
# the program directory, its link, the desktop entry and the icons are where desktops look.
# Not a windowed test: it runs as whoever runs ctest, since installing records its manifest in
# the build tree.
# usage: install_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1
build=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/twk-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix/root" >"$prefix/install.log" 2>&1 ||
    { cat "$prefix/install.log"; exit 1; }
root=$prefix/root

fail=0
for file in lib/tradewick/tradewick lib/tradewick/twk.cat lib/tradewick/help.htm \
    share/applications/org.tradewick.Tradewick.desktop \
    share/metainfo/org.tradewick.Tradewick.metainfo.xml \
    share/icons/hicolor/32x32/apps/tradewick.png share/icons/hicolor/256x256/apps/tradewick.png; do
    if [ ! -f "$root/$file" ] || [ -L "$root/$file" ]; then
        echo "not installed: $file"
        fail=1
    fi
done
# bin/tradewick is a relative link, so the program finds the files beside it wherever it lies.
if [ ! -L "$root/bin/tradewick" ]; then
    echo "bin/tradewick is not a symbolic link"
    fail=1
else
    target=$(readlink "$root/bin/tradewick")
    [ "$target" = ../lib/tradewick/tradewick ] || { echo "bin/tradewick -> $target"; fail=1; }
    [ "$root/bin/tradewick" -ef "$root/lib/tradewick/tradewick" ] ||
        { echo "bin/tradewick does not reach the program"; fail=1; }
fi
grep -q '^Exec=tradewick' "$root/share/applications/org.tradewick.Tradewick.desktop" 2>/dev/null ||
    { echo "the desktop entry does not start tradewick"; fail=1; }

[ $fail = 0 ] && echo "install into $root: ok"
exit $fail
