#!/usr/bin/env bash
# Builds the Debian package and checks what it holds and what it says of itself.
# usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1
out=$(mktemp -d "${TMPDIR:-/tmp}/twk-package.XXXXXX")
trap 'rm -rf "$out"' EXIT

(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/tradewick_*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $6 $7 $8}')

fail=0
expect() {
    if ! grep -qxF -- "$1" <<<"$contents"; then
        echo "missing from the package: $1"
        fail=1
    fi
}
expect ./usr/lib/tradewick/tradewick
expect ./usr/lib/tradewick/twk.cat
expect ./usr/lib/tradewick/help.htm
expect './usr/bin/tradewick->../lib/tradewick/tradewick'
expect ./usr/share/applications/org.tradewick.Tradewick.desktop
expect ./usr/share/metainfo/org.tradewick.Tradewick.metainfo.xml
for size in 32x32 48x48 64x64 128x128 256x256; do
    expect "./usr/share/icons/hicolor/$size/apps/tradewick.png"
done

[ "$(dpkg-deb -f "$deb" Package)" = tradewick ] || { echo "wrong package name"; fail=1; }
version=$(dpkg-deb -f "$deb" Version)
depends=$(dpkg-deb -f "$deb" Depends)
grep -q libwebkit2gtk-4.1 <<<"$depends" || { echo "does not depend on WebKitGTK: $depends"; fail=1; }
grep -q libgtkmm-3.0 <<<"$depends" || { echo "does not depend on gtkmm: $depends"; fail=1; }

# The files desktops read are valid, and carry the program's version.
dpkg-deb -x "$deb" "$out/root"
desktop-file-validate "$out/root/usr/share/applications/org.tradewick.Tradewick.desktop" || fail=1
appstreamcli validate --no-net "$out/root/usr/share/metainfo/org.tradewick.Tradewick.metainfo.xml" \
    >"$out/appstream.log" 2>&1 || { cat "$out/appstream.log"; fail=1; }
grep -q "version=\"$version\"" "$out/root/usr/share/metainfo/org.tradewick.Tradewick.metainfo.xml" ||
    { echo "metainfo does not name version $version"; fail=1; }

[ $fail = 0 ] && echo "package $deb: ok ($version)"
exit $fail
