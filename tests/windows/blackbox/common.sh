# Sourced by the black-box tests: the Wine session of the Windows tests (the harness's prefix,
# server and display), the saver's settings file in that prefix, and watching the saver's
# windows and process from outside, as a user's input reaches it.
set -euo pipefail
blackbox=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
. "$blackbox/../harness/env.sh"
wine_env "${ORLIXSS_WINE_BUILD:-}"
wine_prefix_ready
if [ -z "${DISPLAY:-}" ]; then
    echo "no X display: the harness's Xvfb is not running" >&2
    exit 1
fi

work=$(mktemp -d)
saver_pid=
cleanup() {
    if [ -n "$saver_pid" ] && kill -0 "$saver_pid" 2>/dev/null; then
        # The Windows process, not just its launcher.
        wine taskkill /f /im orlixss.scr >/dev/null 2>&1 || true
        kill "$saver_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# %APPDATA%\ORLIXSS.INI of the prefix, as a Unix path.
settings_file() {
    local appdata
    appdata=$(wine cmd.exe /c echo %APPDATA% </dev/null 2>/dev/null | tr -d '\r\n')
    [ -n "$appdata" ] || fail "no APPDATA in the prefix"
    mkdir -p "$(winepath -u "$appdata")"
    echo "$(winepath -u "$appdata")/ORLIXSS.INI"
}

# start_saver SAVER.scr ARGUMENTS...: runs it in the background; saver_pid is the launcher's.
start_saver() {
    local scr=$1
    shift
    wine "$scr" "$@" </dev/null >"$work/saver.log" 2>&1 &
    saver_pid=$!
}

# wait_window NAME: the X window of that caption once it is mapped, within 20 s.
wait_window() {
    local window
    for _ in $(seq 200); do
        window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
        if [ -n "$window" ]; then
            echo "$window"
            return 0
        fi
        kill -0 "$saver_pid" 2>/dev/null || fail "the program ended before its window '$1' showed"
        sleep 0.1
    done
    fail "no window '$1' within 20 s"
}

# screen_sum: a checksum of the whole screen.
screen_sum() {
    import -window root -depth 8 rgb:- | md5sum | cut -d' ' -f1
}

# ticking: the screen changes within 300 ms, as the spinning cube's does every tick. A saver
# that closed shows no new frame; under Wine its window may stay on the screen until its
# process ends, about 2 s later.
ticking() {
    local before
    before=$(screen_sum)
    sleep 0.3
    [ "$(screen_sum)" != "$before" ]
}

# stops_within SECONDS: the screen stands still within that time.
stops_within() {
    local end=$(($(date +%s) + $1))
    while [ "$(date +%s)" -le "$end" ]; do
        ticking || return 0
    done
    return 1
}

# ends_within SECONDS: the saver's process ends in time (a program without a window manager
# takes about 2 s to end after its window closes, more on a busy machine); its exit status is
# in saver_status.
ends_within() {
    local steps=$(($1 * 10))
    for _ in $(seq "$steps"); do
        if ! kill -0 "$saver_pid" 2>/dev/null; then
            saver_status=0
            wait "$saver_pid" || saver_status=$?
            saver_pid=
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# still_running SECONDS: the saver's process is still there after that long.
still_running() {
    sleep "$1"
    kill -0 "$saver_pid" 2>/dev/null
}
