#!/usr/bin/env bash
# Starts an Xvfb of its own on a free display number and prints the number once the server takes
# connections; stays until it is asked to end (TERM, INT or HUP), then ends the server.
#   x_server.sh LOG XVFB-ARGUMENTS...
#
# The number is claimed with the X server's lock file, never with -displayfd: with -displayfd
# Xvfb takes no lock and claims a number by its abstract socket alone. A server that is ending
# closes that socket before it unlinks its socket file, so a new server can take the number in
# between and lose its file to the old one. The page engine's sandbox has a network namespace of
# its own, reaches the X server through that file only, and would not open the display. A server
# removes its lock file after its socket file, so a number claimed by lock is safe.
set -euo pipefail
log=${1:?usage: x_server.sh LOG XVFB-ARGUMENTS...}
shift

xvfb_pid=""
end() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    exit 0
}
trap end TERM INT HUP

# Start at a number of its own, so servers started together seldom try the same ones.
display=$((20 + RANDOM % 1000))
for _ in $(seq 100); do
    display=$((display + 1))
    Xvfb ":$display" "$@" >"$log" 2>&1 &
    xvfb_pid=$!
    # Ours once the lock file names our server and the server answers; taken by another when
    # our server gives up.
    while kill -0 "$xvfb_pid" 2>/dev/null; do
        if [ "$(tr -dc '0-9' <"/tmp/.X$display-lock" 2>/dev/null)" = "$xvfb_pid" ] &&
            xprop -display ":$display" -root >/dev/null 2>&1; then
            echo "$display"
            # Until asked to end, or the server ends by itself.
            wait "$xvfb_pid" || true
            exit 1
        fi
        sleep 0.02
    done
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
done
echo "x_server.sh: no free display number" >&2
cat "$log" >&2
exit 1
