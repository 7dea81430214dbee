#!/usr/bin/env bash
# Installs what is needed, builds and runs every test: once in the normal build, once more
# built with clang's AddressSanitizer and UndefinedBehaviorSanitizer, which also runs the fuzz
# target for a minute. Tests with windows run on private X servers of their own, and a set of
# them on private Wayland compositors too, so no display is needed; started by root, they run
# as an unprivileged user.
#
#   scripts/test.sh           everything, as CI runs it
#   scripts/test.sh --quick   for daily work: the normal build's unit and end-to-end tests only
set -euo pipefail
quick=false
case ${1:-} in
"") ;;
--quick) quick=true ;;
*)
    echo "usage: scripts/test.sh [--quick]" >&2
    exit 2
    ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRADEWICK_BUILD_DIR:-$root/build}
sanitized=${TRADEWICK_SANITIZED_BUILD_DIR:-$root/build-sanitized}
jobs=$(nproc)

"$root/scripts/install-deps.sh"

echo "== Normal build"
"$root/scripts/build.sh" -DTRADEWICK_WERROR=ON

# Root runs the windowed tests as an unprivileged user, with the page engine's sandbox on as
# users have it (tests/e2e/test_user.sh); where that cannot be, as root with the sandbox off.
if [ "$(id -u)" = 0 ]; then
    test_user="$root/tests/e2e/test_user.sh"
    readable=("$root/tests/e2e/with_display.sh" "$root/tests/e2e/with_wayland.sh"
        "$build/tests/e2e/e2e_tests" "$build/tests/e2e/wayland_tests")
    if ! $quick; then
        mkdir -p "$sanitized"
        readable+=("$sanitized")
    fi
    if why=$("$test_user" make) && why=$("$test_user" check "${readable[@]}"); then
        echo "Windowed tests: as the user $("$test_user" name), with the page engine's sandbox on"
    else
        echo "Windowed tests: as root with the page engine's sandbox off, because $why"
        export TRADEWICK_TEST_USER=
    fi
fi
if $quick; then
    (cd "$build" &&
        ctest --output-on-failure --parallel "$jobs" --timeout 300 -R '^(unit|e2e|wayland)\.')
    exit 0
fi
(cd "$build" && ctest --output-on-failure --parallel "$jobs" --timeout 300)

echo "== Sanitizer build"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$sanitized" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTRADEWICK_SANITIZE=ON -DTRADEWICK_FUZZ=ON -DTRADEWICK_WERROR=ON >/dev/null
cmake --build "$sanitized" --parallel "$jobs"
(cd "$sanitized" && ctest --output-on-failure --parallel "$jobs" --timeout 600)
