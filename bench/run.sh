#!/usr/bin/env bash
# Installs what the build needs, builds Tradewick and the bench into build/ (or
# $TRADEWICK_BUILD_DIR) and runs the bench; arguments go to the bench (see bench/README.md).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRADEWICK_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec "$build/bench/tradewick-bench" "$@"
