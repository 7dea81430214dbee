#!/usr/bin/env bash
# Runs one test program on a private headless Wayland compositor (weston), in a throwaway home,
# as with_display.sh does on X: the windows meet a Wayland desktop, with no X server anywhere.
# Weston's kiosk shell, not its desktop shell: in headless mode the desktop shell dropped a
# client that maximizes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# Root runs the tests as an unprivileged user (see test_user.sh): the compositor, the home and
# the program are then that user's, and the page engine keeps its sandbox as users have it.
if [ "$(id -u)" = 0 ] && [ -n "$("$here/test_user.sh" name)" ]; then
    program=$(command -v "${1:-}" || echo "${1:-}")
    if why=$("$here/test_user.sh" check "$program" "$here" "$PWD"); then
        user=$("$here/test_user.sh" name)
        exec "$here/test_user.sh" run env -u WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS \
            USER="$user" LOGNAME="$user" "$here/with_wayland.sh" "$@"
    fi
    echo "with_wayland.sh: running as root with the page engine's sandbox off: $why" >&2
fi

# A network of its own: the loopback the test's portal and the built program meet on is this
# run's alone, so the program's compiled-in port and every other is free whatever else runs on
# the machine (another test run, the demo portal, the bench). bubblewrap brings the loopback up;
# the page engine's own sandbox nests inside. Where no namespace can be made, the shared one.
if [ -z "${TWK_OWN_NETWORK:-}" ] &&
    bwrap --dev-bind / / --unshare-net --die-with-parent true >/dev/null 2>&1; then
    exec env TWK_OWN_NETWORK=1 bwrap --dev-bind / / --unshare-net --die-with-parent \
        "$here/with_wayland.sh" "$@"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/twk-e2e.XXXXXX")
weston_pid=""
cleanup() {
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

mkdir -p "$scratch"/{home,config,data,cache,state,runtime}
# The compositor refuses a runtime directory others may enter.
chmod 700 "$scratch/runtime"
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
export XDG_CACHE_HOME="$scratch/cache" XDG_STATE_HOME="$scratch/state"
export XDG_RUNTIME_DIR="$scratch/runtime"
# The throwaway desktop has no system bus, where the print dialog's CUPS backend looks for
# printers (and warns that it found no bus): its GTK offers printing to a file alone.
mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
printf '[Settings]\ngtk-print-backends=file\n' >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
export GDK_BACKEND=wayland NO_AT_BRIDGE=1
unset DISPLAY WAYLAND_DISPLAY WAYLAND_SOCKET DBUS_SESSION_BUS_ADDRESS
case " $* " in
*" --gtest_list_tests "*)
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:fast_unwind_on_malloc=1"
    ;;
esac

if [ "$(id -u)" = 0 ]; then
    export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
fi

socket=wayland-twk
# The compositor is not ours to check for leaks.
ASAN_OPTIONS= LSAN_OPTIONS= weston --backend=headless-backend.so --shell=kiosk-shell.so \
    --use-pixman --no-config --idle-time=0 --width=1280 --height=1024 --socket="$socket" \
    --log="$scratch/weston.log" >/dev/null 2>&1 &
weston_pid=$!
for _ in $(seq 200); do
    [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
    kill -0 "$weston_pid" 2>/dev/null || { cat "$scratch/weston.log" >&2; exit 1; }
    sleep 0.05
done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || { echo "weston did not start" >&2; exit 1; }
export WAYLAND_DISPLAY="$socket"

set +e
"$@"
status=$?
exit $status
