#!/usr/bin/env bash
# Installs what is needed, builds and runs every test. Tests with windows run on private
# X servers of their own, so no display is needed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRADEWICK_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
