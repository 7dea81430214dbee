#!/usr/bin/env bash
# The unprivileged user root runs the windowed tests as, so that the page engine keeps its
# sandbox as it does for everyone who is not root. TRADEWICK_TEST_USER names it (default
# tradewick-test); set empty, the tests stay root with the sandbox off.
#   test_user.sh name         prints the user's name (empty: none wanted)
#   test_user.sh make         makes it where missing (root only)
#   test_user.sh check PATH.. succeeds when the tests can run as it: it exists, bubblewrap
#                             starts for it and it can read every PATH; else prints why, in
#                             one line, and fails
#   test_user.sh run CMD...   runs CMD as it, in this environment (root only)
set -euo pipefail
user=${TRADEWICK_TEST_USER-tradewick-test}
command=${1:-}
shift || true

case $command in
name)
    echo "$user"
    exit 0
    ;;
make)
    [ -n "$user" ] || exit 0
    id -u "$user" >/dev/null 2>&1 && exit 0
    # Tests may make it at the same time; what counts is that it is there afterwards.
    useradd --system --user-group --no-create-home --home-dir /nonexistent \
        --shell /usr/sbin/nologin "$user" >/dev/null 2>&1 || id -u "$user" >/dev/null 2>&1 ||
        { echo "cannot make the user $user (useradd failed)"; exit 1; }
    exit 0
    ;;
check | run) ;;
*)
    echo "usage: test_user.sh name | make | check PATH... | run CMD..." >&2
    exit 2
    ;;
esac

[ -n "$user" ] || { echo "TRADEWICK_TEST_USER is empty"; exit 1; }
id -u "$user" >/dev/null 2>&1 || { echo "there is no user $user (scripts/test.sh makes it)"; exit 1; }
# By its ids, so any user given works whatever its group is called.
as_user=(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --init-groups --)

if [ "$command" = run ]; then
    exec "${as_user[@]}" "$@"
fi
if ! "${as_user[@]}" bwrap --ro-bind / / --unshare-all --die-with-parent true >/dev/null 2>&1; then
    echo "bubblewrap cannot start for $user here (no unprivileged user namespaces)"
    exit 1
fi
tmp=${TMPDIR:-/tmp}
"${as_user[@]}" test -w "$tmp" -a -x "$tmp" || { echo "$user cannot write to $tmp"; exit 1; }
for path in "$@"; do
    if [ -d "$path" ]; then
        "${as_user[@]}" test -r "$path" -a -x "$path" || { echo "$user cannot read $path"; exit 1; }
    else
        "${as_user[@]}" test -r "$path" || { echo "$user cannot read $path"; exit 1; }
    fi
done
