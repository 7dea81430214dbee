#!/usr/bin/env bash
# Installs the Debian 12 packages Tradewick needs to build, run and test. Asks apt only for
# what is missing, so a machine that has everything needs no network.
set -euo pipefail

packages=(
    g++ cmake pkg-config make
    libgtkmm-3.0-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libglib2.0-dev-bin libx11-dev
    libgtest-dev openssl glib-networking
    xvfb xauth openbox x11-utils xdotool wmctrl fonts-dejavu-core bubblewrap passwd util-linux
    weston
    clang-14 libclang-rt-14-dev clang-format-14 valgrind
    dpkg-dev desktop-file-utils appstream
    at-spi2-core dbus-daemon python3-pyatspi gir1.2-atspi-2.0 libjson-glib-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" != 0 ]; then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
