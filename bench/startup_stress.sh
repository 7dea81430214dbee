#!/usr/bin/env bash
# Start-up stress: many cold starts of the built program, each on an X server of its own, a few
# at a time. Each start runs until its window is mapped and shows the start page, then the
# window is closed as a user closes it (through the window manager, as a task bar does) and the
# program must end with status 0. Prints what went wrong how often, and "N passed, N failed" last.
# Ends with status 0 when every start passed, 1 when one failed, 77 when the portal's port stays
# taken. See bench/README.md.
set -euo pipefail

# A network of its own, as each windowed test has (tests/e2e/with_display.sh): the portal's port
# is this run's alone, and every start, on a display of its own, meets the portal in it.
if [ -z "${TWK_OWN_NETWORK:-}" ] &&
    bwrap --dev-bind / / --unshare-net --die-with-parent true >/dev/null 2>&1; then
    exec env TWK_OWN_NETWORK=1 bwrap --dev-bind / / --unshare-net --die-with-parent "$0" "$@"
fi

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

usage() {
    cat >&2 <<'EOF'
usage: bench/startup_stress.sh [--build DIR] [--starts N] [--jobs N] [--program FILE]
                               [--portal FILE] [--port N] [--title TEXT] [--close key|wm]
                               [--keep-logs DIR]
  --build DIR     the build to take the program, the portal and its port from (default: build)
  --starts N      cold starts in all (default 400)
  --jobs N        starts running at once (default 4)
  --program FILE  the program to start (default: DIR/bin/tradewick)
  --portal FILE   the portal server (default: DIR/portal/tradewick-portal)
  --port N        the portal port compiled into the program (default: read from DIR)
  --title TEXT    the start page's title (default: the sample portal's)
  --close HOW     wm: asks the window manager, as a task bar's Close does (default);
                  key: Alt+F4
  --keep-logs DIR keeps the output of every failed start there
EOF
    exit 2
}

# ---- one start, on the X server with_display.sh made ---------------------------------------
# Prints one line "start ..." with what was seen, then the program's error output, indented.

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# True while the process runs (a zombie has ended).
running() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat:0:1}" != Z ]
}

# Closes the window as a user does: the Close of a task bar, which asks the window manager
# (_NET_CLOSE_WINDOW), or Alt+F4, the window manager's Close key. Either way the window manager
# sends the program WM_DELETE_WINDOW. The key, typed through XTEST, is lost now and then by the
# time it reaches the window manager (a bare GTK window with a web view loses it as often), so it
# is not the default.
close_window() {
    case $1 in
    key) timeout 10 xdotool windowactivate --sync "$2" key alt+F4 >/dev/null 2>&1 ;;
    wm) timeout 10 wmctrl -i -c "$2" >/dev/null 2>&1 ;;
    esac
}

one_start() {
    local program=$1 title=$2 close=$3
    local err pid win="" mapped=0 page=0 ended=0 status=0 sanitizer=0
    local t0 t_map=0 t_page=0 deadline close_rc=-
    err=$(mktemp "${TMPDIR:-/tmp}/twk-stress-err.XXXXXX")
    t0=$(now_ms)
    "$program" </dev/null >/dev/null 2>"$err" &
    pid=$!

    # The window is mapped: a viewable top-level window of the process.
    deadline=$((t0 + 60000))
    while running "$pid" && [ "$(now_ms)" -lt "$deadline" ]; do
        win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
        if [ -n "$win" ]; then
            mapped=1
            t_map=$(($(now_ms) - t0))
            break
        fi
        sleep 0.05
    done

    # The start page was asked for and shown: the window takes its title.
    if [ "$mapped" = 1 ]; then
        deadline=$(($(now_ms) + 60000))
        while running "$pid" && [ "$(now_ms)" -lt "$deadline" ]; do
            if [ "$(xdotool getwindowname "$win" 2>/dev/null || true)" = "$title" ]; then
                page=1
                t_page=$(($(now_ms) - t0))
                break
            fi
            sleep 0.05
        done
    fi

    # Closed as a user closes it, then given 20 s to end.
    if running "$pid"; then
        if [ -n "$win" ]; then
            close_window "$close" "$win" && close_rc=0 || close_rc=$?
        fi
        deadline=$(($(now_ms) + 20000))
        while running "$pid" && [ "$(now_ms)" -lt "$deadline" ]; do
            sleep 0.05
        done
    fi
    running "$pid" || ended=1
    local still_shown=0 stacks="" seen="" second_close=-
    if running "$pid"; then
        # Whether the close was taken at all: what the window manager had active and focused
        # then, and whether a second close, as a user would try, ends the program.
        if [ -n "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true)" ]; then
            still_shown=1
            seen="window=$win active=$(xdotool getactivewindow 2>/dev/null || echo -)"
            seen+=" focus=$(xdotool getwindowfocus 2>/dev/null || echo -)"
            seen+=" name=$(xdotool getwindowname "$win" 2>/dev/null | tr ' ' _ || echo -)"
            close_window "$close" "$win" || true
            second_close=0
            deadline=$(($(now_ms) + 10000))
            while running "$pid" && [ "$(now_ms)" -lt "$deadline" ]; do
                sleep 0.05
            done
            running "$pid" || second_close=1
        fi
    fi
    if running "$pid"; then
        # Where the program is stuck.
        if command -v gdb >/dev/null; then
            # The main thread first: the one that should have taken the close.
            stacks=$(timeout 60 gdb -p "$pid" -batch -ex 'thread apply 1 bt' \
                -ex 'thread apply all bt' 2>&1 | grep -E '^(Thread|#)' | head -n 400 || true)
        fi
        kill -KILL "$pid" 2>/dev/null || true
    fi
    { wait "$pid" && status=0 || status=$?; } 2>/dev/null

    # In the sanitizer build a crash is a report and exit status 1, not a signal.
    if grep -q -E '^(==[0-9]+==ERROR: (Address|Leak|Undefined)Sanitizer|.*runtime error: )' "$err"; then
        sanitizer=1
    fi
    echo "start status=$status mapped=$mapped page=$page ended=$ended sanitizer=$sanitizer" \
        "map_ms=$t_map page_ms=$t_page still_shown=$still_shown close_rc=$close_rc" \
        "second_close=$second_close"
    [ -z "$seen" ] || echo "    at the close: $seen"
    sed 's/^/    /' "$err" | tail -n 40
    [ -z "$stacks" ] || printf '    stacks of the program still running:\n%s\n' "$stacks"
    rm -f "$err"
}

if [ "${1:-}" = --one ]; then
    shift
    one_start "$@"
    exit 0
fi

# ---- the driver --------------------------------------------------------------------------

build="$root/build"
starts=400
jobs=4
program="" portal="" port="" keep_logs=""
title="Tradewick Market - Home"
close=wm
while [ $# -gt 0 ]; do
    case $1 in
    --build) build=$2 ;;
    --starts) starts=$2 ;;
    --jobs) jobs=$2 ;;
    --program) program=$2 ;;
    --portal) portal=$2 ;;
    --port) port=$2 ;;
    --title) title=$2 ;;
    --close) close=$2 ;;
    --keep-logs) keep_logs=$2 ;;
    *) usage ;;
    esac
    [ $# -ge 2 ] || usage
    shift 2
done
[[ $starts =~ ^[1-9][0-9]*$ && $jobs =~ ^[1-9][0-9]*$ && $close =~ ^(key|wm)$ ]] || usage
program=${program:-$build/bin/tradewick}
portal=${portal:-$build/portal/tradewick-portal}
if [ -z "$port" ]; then
    base=$(sed -n 's/^TRADEWICK_PORTAL_BASE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
    port=$(sed -n 's|^http://127\.0\.0\.1:\([0-9]*\)$|\1|p' <<<"$base")
    [ -n "$port" ] || {
        echo "cannot tell the program's portal port from $build (give --port)" >&2
        exit 2
    }
fi
for f in "$program" "$portal"; do
    [ -x "$f" ] || {
        echo "not found: $f (build first)" >&2
        exit 2
    }
done
program=$(realpath -s "$program")
with_display="$root/tests/e2e/with_display.sh"
self="$here/startup_stress.sh"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/twk-stress.XXXXXX")
portal_pid=""
declare -A live=()  # the starts running now, by process id; each leads a process group
cleanup() {
    local p
    for p in "${!live[@]}"; do
        kill -TERM -- "-$p" 2>/dev/null
    done
    [ -n "$portal_pid" ] && kill "$portal_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The portal on the address compiled into the program; its log counts the start pages asked for.
# Another program may hold the port for a while: up to a minute, then the stress cannot run.
port_wait_end=$(($(now_ms) + 60000))
while :; do
    "$portal" --port "$port" >"$scratch/portal.log" 2>"$scratch/portal.err" &
    portal_pid=$!
    while running "$portal_pid" && ! grep -q '^listening on' "$scratch/portal.log"; do
        sleep 0.05
    done
    grep -q '^listening on' "$scratch/portal.log" && break
    wait "$portal_pid" 2>/dev/null || true
    portal_pid=""
    if [ "$(now_ms)" -ge "$port_wait_end" ]; then
        echo "the portal did not start on port $port, so the stress cannot run:" >&2
        cat "$scratch/portal.err" >&2
        exit 77
    fi
    sleep 1
done

echo "Starting $program $starts times, $jobs at a time, each on an X server of its own" \
    "($(id -un), portal on port $port, closed by $close)"
begin=$(now_ms)
wait_for_one() {
    local done_pid=""
    wait -n -p done_pid "${!live[@]}" || true
    if [ -n "$done_pid" ]; then
        unset "live[$done_pid]"
    else
        live=()
    fi
}
for i in $(seq "$starts"); do
    while [ ${#live[@]} -ge "$jobs" ]; do
        wait_for_one
    done
    # A session of its own, so an interrupted stress ends the start with all it started.
    setsid "$with_display" "$self" --one "$program" "$title" "$close" >"$scratch/$i.log" 2>&1 \
        </dev/null &
    live[$!]=1
done
while [ ${#live[@]} -gt 0 ]; do
    wait_for_one
done
elapsed_s=$((($(now_ms) - begin) / 1000))

# ---- counts --------------------------------------------------------------------------------

passed=0 failed=0 crashed=0 sanitizer=0 unmapped=0 no_page=0 hung=0 still_shown=0 second_closes=0 no_result=0
declare -A statuses=() signals=()
map_times=() page_times=()
failed_logs=()
for i in $(seq "$starts"); do
    line=$(grep -m 1 '^start ' "$scratch/$i.log" || true)
    if [ -z "$line" ]; then
        no_result=$((no_result + 1))
        failed=$((failed + 1))
        failed_logs+=("$i")
        continue
    fi
    declare -A r=()
    for field in ${line#start }; do
        r[${field%%=*}]=${field#*=}
    done
    statuses[${r[status]}]=$((${statuses[${r[status]}]:-0} + 1))
    ok=1
    if [ "${r[status]}" -gt 128 ] && [ "${r[ended]}" = 1 ]; then
        sig=$((r[status] - 128))
        signals[$sig]=$((${signals[$sig]:-0} + 1))
        crashed=$((crashed + 1))
        ok=0
    fi
    [ "${r[sanitizer]}" = 1 ] && { sanitizer=$((sanitizer + 1)); ok=0; }
    [ "${r[mapped]}" = 1 ] || { unmapped=$((unmapped + 1)); ok=0; }
    [ "${r[mapped]}" = 1 ] && [ "${r[page]}" != 1 ] && { no_page=$((no_page + 1)); ok=0; }
    [ "${r[ended]}" = 1 ] || { hung=$((hung + 1)); ok=0; }
    [ "${r[still_shown]}" = 1 ] && still_shown=$((still_shown + 1))
    [ "${r[second_close]}" = 1 ] && second_closes=$((second_closes + 1))
    [ "${r[status]}" = 0 ] || ok=0
    [ "${r[mapped]}" = 1 ] && map_times+=("${r[map_ms]}")
    [ "${r[page]}" = 1 ] && page_times+=("${r[page_ms]}")
    unset r
    if [ "$ok" = 1 ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        failed_logs+=("$i")
    fi
done

median() {
    [ $# -gt 0 ] || { echo "-"; return; }
    printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"
}
index_requests=$(grep -c '^/adv/index.htm$' "$scratch/portal.log" || true)

echo "starts: $starts in ${elapsed_s} s"
echo "crashes (ended by a signal): $crashed"
for sig in "${!signals[@]}"; do
    echo "  signal $sig ($(kill -l "$sig" 2>/dev/null || echo '?')): ${signals[$sig]}"
done
echo "sanitizer reports: $sanitizer"
echo "exit statuses:"
for s in $(printf '%s\n' "${!statuses[@]}" | sort -n); do
    echo "  $s: ${statuses[$s]}"
done
echo "window never mapped: $unmapped"
echo "window mapped, start page never shown: $no_page"
echo "still running 20 s after the window was closed: $hung, of them with the window still" \
    "shown: $still_shown, ended by a second close: $second_closes"
echo "no result (the X server or window manager did not start): $no_result"
echo "start page requests at the portal: $index_requests"
echo "median time to the window mapped: $(median "${map_times[@]}") ms," \
    "to the start page shown: $(median "${page_times[@]}") ms"
if [ ${#failed_logs[@]} -gt 0 ]; then
    if [ -n "$keep_logs" ]; then
        mkdir -p "$keep_logs"
        for i in "${failed_logs[@]}"; do
            cp "$scratch/$i.log" "$keep_logs/start-$i.log"
        done
        echo "the failed starts' output is in $keep_logs"
    fi
    for i in "${failed_logs[@]:0:3}"; do
        echo "-- start $i:"
        head -n 60 "$scratch/$i.log"
    done
fi
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
