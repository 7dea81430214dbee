#!/usr/bin/env bash
# Installs what is needed, builds and runs every test: once in the normal build, once more
# built with clang's AddressSanitizer and UndefinedBehaviorSanitizer, which also runs the fuzz
# target for a minute. Tests with windows run on private X servers of their own, so no
# display is needed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRADEWICK_BUILD_DIR:-$root/build}
sanitized=${TRADEWICK_SANITIZED_BUILD_DIR:-$root/build-sanitized}
jobs=$(nproc)

"$root/scripts/install-deps.sh"

echo "== Normal build"
"$root/scripts/build.sh"
(cd "$build" && ctest --output-on-failure --parallel "$jobs" --timeout 300)

echo "== Sanitizer build"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$sanitized" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTRADEWICK_SANITIZE=ON -DTRADEWICK_FUZZ=ON >/dev/null
cmake --build "$sanitized" --parallel "$jobs"
(cd "$sanitized" && ctest --output-on-failure --parallel "$jobs" --timeout 600)
