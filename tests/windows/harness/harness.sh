#!/usr/bin/env bash
# The Wine session that the Windows tests share, as CTest's setup and cleanup fixtures:
#
#   harness.sh start BUILD IDLE.exe
#                            an Xvfb display of its own, a persistent wineserver on the build's
#                            prefix (made once, then kept), and the idle Wine program (Idle.cpp),
#                            so that each test's program starts warm and Wine keeps its desktop
#                            between programs
#   harness.sh stop BUILD    ends all of them; the prefix stays for the next run
#
# A guardian process holds the idle program's input open and watches the process that started
# the session (CTest): when that ends without the cleanup (an interrupted run), the guardian
# ends the session itself, and after an hour at most in any case. A start also ends whatever an
# earlier, interrupted run left behind.
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")
. "$here/env.sh"

if [ $# -lt 2 ] || { [ "$1" = start ] && [ $# -lt 3 ]; }; then
    echo "usage: harness.sh start BUILD IDLE.exe | stop BUILD" >&2
    exit 2
fi
command=$1
wine_env "$2"
state=$WINE_HARNESS_STATE
mkdir -p "$state"
lifetime=${ORLIXSS_WINE_HARNESS_LIFETIME:-3600}

# The command line of a live process, or nothing.
command_of() {
    tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null || true
}

# Whether the process runs: a zombie has ended, whenever its parent collects it.
running() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}

# Ends the process recorded in FILE if it still runs and is what was recorded (a pid may have
# been reused since an interrupted run), its process group with it.
end_recorded() {
    local file=$state/$1 expected=$2 pid
    [ -s "$file" ] || return 0
    pid=$(cat "$file")
    if [[ "$(command_of "$pid")" == *"$expected"* ]]; then
        kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 30); do
            running "$pid" || break
            sleep 0.1
        done
        kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -f "$file"
}

teardown() {
    end_recorded guardian.pid "harness.sh guard"
    if [ -d "$WINEPREFIX" ]; then
        # Ends every Wine process of the prefix (the idle program, the desktop, services and any
        # test program left running) and the server itself.
        wineserver -k 2>/dev/null || true
        timeout 10 wineserver -w 2>/dev/null || true
    fi
    end_recorded xvfb.pid Xvfb
    rm -f "$state/display" "$state/idle.fifo"
}

case $command in
start)
    # Whatever an interrupted run left: its guardian, its server and programs, its display.
    (
        flock 8
        teardown
    ) 8>"$state/session.lock"
    started=$(date +%s%N)

    # Xvfb picks the first free display itself; a stale lock file of a dead server is no
    # obstacle to it.
    rm -f "$state/display.new"
    setsid Xvfb -displayfd 4 -screen 0 1280x800x24 -noreset -nolisten tcp \
        4>"$state/display.new" </dev/null >"$state/xvfb.log" 2>&1 &
    echo $! >"$state/xvfb.pid"
    for _ in $(seq 100); do
        [ -s "$state/display.new" ] && break
        sleep 0.1
    done
    if [ ! -s "$state/display.new" ]; then
        echo "wine harness: Xvfb did not start:" >&2
        cat "$state/xvfb.log" >&2
        teardown
        exit 1
    fi
    echo ":$(tr -d '\n' <"$state/display.new")" >"$state/display"
    rm -f "$state/display.new"
    DISPLAY=$(cat "$state/display")
    export DISPLAY

    mkdir -p "$WINEPREFIX"
    # The server forks into the background once it listens; without a timeout it stays until
    # it is killed.
    setsid wineserver -p </dev/null >"$state/wineserver.log" 2>&1
    if ! wine_prefix_ready; then
        teardown
        exit 1
    fi

    # The guardian holds the idle program's input (read-write, so that neither open waits for
    # the other) and ends the session when CTest goes.
    rm -f "$state/idle.fifo"
    mkfifo "$state/idle.fifo"
    setsid "$here/harness.sh" guard "$ORLIXSS_WINE_BUILD" "$PPID" "$lifetime" \
        </dev/null >"$state/guardian.log" 2>&1 &
    echo $! >"$state/guardian.pid"
    for _ in $(seq 50); do
        [ -f "$state/guardian.ready" ] && break
        sleep 0.1
    done
    rm -f "$state/guardian.ready"
    rm -f "$state/idle.log"
    setsid wine "$3" <"$state/idle.fifo" >"$state/idle.log" 2>&1 &
    for _ in $(seq 300); do
        grep -q ready "$state/idle.log" 2>/dev/null && break
        sleep 0.1
    done
    if ! grep -q ready "$state/idle.log" 2>/dev/null; then
        echo "wine harness: the idle program did not start:" >&2
        cat "$state/idle.log" >&2
        teardown
        exit 1
    fi
    elapsed=$((($(date +%s%N) - started) / 1000000))
    printf 'wine harness: display %s, prefix %s, ready in %d.%03d s\n' "$DISPLAY" "$WINEPREFIX" \
        $((elapsed / 1000)) $((elapsed % 1000))
    ;;
guard)
    # harness.sh guard BUILD WATCHED LIFETIME (started by start)
    watched=$3
    exec 3<>"$state/idle.fifo"
    touch "$state/guardian.ready"
    deadline=$(($(date +%s) + $4))
    while running "$watched" && [ "$(date +%s)" -lt "$deadline" ]; do
        sleep 1
    done
    echo "wine harness: $(running "$watched" && echo "lifetime over" ||
        echo "process $watched ended without the cleanup"), ending the session"
    exec 3>&-
    rm -f "$state/guardian.pid"
    teardown
    ;;
stop)
    (
        flock 8
        teardown
    ) 8>"$state/session.lock"
    echo "wine harness: stopped"
    ;;
*)
    echo "usage: harness.sh start BUILD IDLE.exe | stop BUILD" >&2
    exit 2
    ;;
esac
