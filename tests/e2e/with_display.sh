#!/usr/bin/env bash
# Runs one test program on a private X server with a window manager, in a throwaway home,
# so tests neither touch the user's files and display nor depend on them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# Root runs the tests as an unprivileged user (see test_user.sh): the X server, the window
# manager, the home and the program are then that user's, and the page engine keeps its
# sandbox as users have it. Whatever else the environment holds goes along.
if [ "$(id -u)" = 0 ] && [ -n "$("$here/test_user.sh" name)" ]; then
    program=$(command -v "${1:-}" || echo "${1:-}")
    if why=$("$here/test_user.sh" check "$program" "$here" "$PWD"); then
        user=$("$here/test_user.sh" name)
        exec "$here/test_user.sh" run env -u WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS \
            USER="$user" LOGNAME="$user" "$here/with_display.sh" "$@"
    fi
    echo "with_display.sh: running as root with the page engine's sandbox off: $why" >&2
fi

# A network of its own: the loopback the test's portal and the built program meet on is this
# run's alone, so the program's compiled-in port and every other is free whatever else runs on
# the machine (another test run, the demo portal, the bench). bubblewrap brings the loopback up;
# the page engine's own sandbox nests inside. Where no namespace can be made, the shared one.
if [ -z "${TWK_OWN_NETWORK:-}" ] &&
    bwrap --dev-bind / / --unshare-net --die-with-parent true >/dev/null 2>&1; then
    exec env TWK_OWN_NETWORK=1 bwrap --dev-bind / / --unshare-net --die-with-parent \
        "$here/with_display.sh" "$@"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/twk-e2e.XXXXXX")
xvfb_pid=""
wm_pid=""
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

mkdir -p "$scratch"/{home,config,data,cache,state,runtime}
chmod 700 "$scratch/runtime"
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
export XDG_CACHE_HOME="$scratch/cache" XDG_STATE_HOME="$scratch/state"
export XDG_RUNTIME_DIR="$scratch/runtime"
# The throwaway desktop has no system bus, where the print dialog's CUPS backend looks for
# printers (and warns that it found no bus): its GTK offers printing to a file alone.
mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
printf '[Settings]\ngtk-print-backends=file\n' >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
export GDK_BACKEND=x11 NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
# Sanitizer build: listing the tests runs none of them, so no leak check judges the listing.
case " $* " in
*" --gtest_list_tests "*)
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:fast_unwind_on_malloc=1"
    ;;
esac

# Root that stays root: the page engine's sandbox cannot start for it in a container.
if [ "$(id -u)" = 0 ]; then
    export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
fi

# No key repeat (-r): a test's key is pressed and released at once, yet on a loaded machine the
# server may not see the release before the repeat delay runs out and would type the key twice.
: >"$scratch/display"
"$here/x_server.sh" "$scratch/xvfb.log" -screen 0 1280x1024x24 -nolisten tcp -noreset -r \
    >"$scratch/display" 2>"$scratch/x_server.err" &
xvfb_pid=$!
display=""
for _ in $(seq 400); do
    grep -q $'\n' "$scratch/display" && display=$(tr -dc '0-9' <"$scratch/display") && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$scratch/x_server.err" >&2; exit 1; }
    sleep 0.05
done
[ -n "$display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"

openbox --sm-disable >"$scratch/wm.log" 2>&1 &
wm_pid=$!
# Let the window manager take the screen before the first window maps.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done

set +e
"$@"
status=$?
exit $status
