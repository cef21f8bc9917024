#!/usr/bin/env bash
# Start-up of the saver and of the options dialog with a huge settings file of newlines only,
# under Xvfb: the time from launch until the window is mapped, and the peak resident memory of
# the run from /usr/bin/time -v. Not part of the suite: the file is hundreds of megabytes.
# Usage: bench/big-settings.sh [megabytes]   (default 200; run from the repository root)
# Environment: ORLIXSS_BIN (default build/bin), START_TIMEOUT (seconds, default 120).
set -euo pipefail

megabytes=${1:-200}
bin=${ORLIXSS_BIN:-build/bin}
if [ ! -x "$bin/orlixss" ]; then
    echo "big-settings: $bin/orlixss not built" >&2
    exit 2
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/config" "$tmp/runtime"
chmod 700 "$tmp/runtime"
head -c "$((megabytes * 1024 * 1024))" /dev/zero | tr '\0' '\n' >"$tmp/config/ORLIXSS.INI"
sum=$(md5sum <"$tmp/config/ORLIXSS.INI")
export XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime" TMPD="$tmp"
export PROGRAM="$bin/orlixss" TIMEOUT=${START_TIMEOUT:-120}
unset QT_QPA_PLATFORM

echo "big-settings: ${megabytes} MB of newlines in ORLIXSS.INI, $bin/orlixss under Xvfb 1280x800"
# One run per mode: the window's title tells when it is mapped; the run then ends by SIGTERM.
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    measure() { # label, window title, arguments...
        local label=$1 title=$2
        shift 2
        local start=$(date +%s%N) shown=""
        /usr/bin/time -v -o "$TMPD/time.txt" "$PROGRAM" "$@" 2>"$TMPD/stderr.txt" &
        local timer=$!
        while kill -0 "$timer" 2>/dev/null; do
            if xwininfo -name "$title" 2>/dev/null | grep -q IsViewable; then
                shown=$(date +%s%N)
                break
            fi
            if [ $((($(date +%s%N) - start) / 1000000000)) -ge "$TIMEOUT" ]; then
                break
            fi
            sleep 0.01
        done
        local child=$(pgrep -P "$timer" -x orlixss || true)
        [ -n "$child" ] && kill "$child" 2>/dev/null
        wait "$timer" 2>/dev/null || true
        local rss=$(awk -F": " "/Maximum resident set size/ { print \$2 }" "$TMPD/time.txt")
        local status=$(awk -F": " "/Exit status/ { print \$2 }" "$TMPD/time.txt")
        if [ -n "$shown" ]; then
            printf "  %-7s shown after %.2f s, peak RSS %.1f MB\n" "$label" \
                "$(awk -v d=$((shown - start)) "BEGIN { print d / 1e9 }")" \
                "$(awk -v r="$rss" "BEGIN { print r / 1024 }")"
        else
            printf "  %-7s no window (exit status %s), peak RSS %.1f MB: %s\n" "$label" "$status" \
                "$(awk -v r="${rss:-0}" "BEGIN { print r / 1024 }")" "$(tail -n 1 "$TMPD/stderr.txt")"
        fi
    }
    measure saver Form1 /S
    measure dialog "Options for Orlix Screen Saver"
'
if [ "$(md5sum <"$tmp/config/ORLIXSS.INI")" != "$sum" ]; then
    echo "big-settings: the settings file changed" >&2
    exit 1
fi
