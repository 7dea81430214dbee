#!/usr/bin/env bash
# Installs what the build needs, builds Tradewick and the bench into build/ (or
# $TRADEWICK_BUILD_DIR) and runs the bench; arguments go to the bench (see bench/README.md).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRADEWICK_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
# Root runs the programs as the window tests' user, so their sandboxes stay on.
if [ "$(id -u)" = 0 ]; then
    "$root/tests/e2e/test_user.sh" make || echo "bench/run.sh: no test user; the programs run as root" >&2
fi
exec "$build/bench/tradewick-bench" "$@"
