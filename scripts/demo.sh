#!/usr/bin/env bash
# Installs what is needed, builds, starts the sample portal on 127.0.0.1:8642 and opens
# Tradewick on it. Closing Tradewick's window stops the portal.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRADEWICK_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: start the demo from a desktop session." >&2
    exit 1
fi

"$build/portal/tradewick-portal" --port 8642 --quiet &
portal=$!
trap 'kill $portal 2>/dev/null || true; wait $portal 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    (exec 3<>/dev/tcp/127.0.0.1/8642) 2>/dev/null && break
    kill -0 $portal 2>/dev/null || { echo "The sample portal did not start." >&2; exit 1; }
    sleep 0.1
done

if [ "$(id -u)" = 0 ]; then
    # The page engine's sandbox cannot start for root (containers, CI machines). A desktop user
    # is never root, and then the sandbox stays on.
    echo "Running as root: starting the page engine without its sandbox." >&2
    export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
fi
"$build/bin/tradewick"
