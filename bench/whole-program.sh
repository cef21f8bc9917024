#!/usr/bin/env bash
# Whole-program figures under Xvfb at 1280 x 800 with 999 flying stars:
#   CPU (user + sys) of a running saver over the whole run and in the steady state after a
#   warm-up, the X server's CPU meanwhile, peak resident memory, and the start-up time of
#   orlixss-render --ticks 1, median of 10 runs.
# Usage: bench/whole-program.sh [seconds]   (default 60; run from the repository root)
# Environment: ORLIXSS_BIN (default build/bin), WARMUP_SECONDS (default 5).
set -euo pipefail

secs=${1:-60}
bin=${ORLIXSS_BIN:-build/bin}
for program in orlixss orlixss-render; do
    if [ ! -x "$bin/$program" ]; then
        echo "whole-program: $bin/$program not built" >&2
        exit 2
    fi
done
# shellcheck source=bench/saver-session.sh
source "$(dirname "$0")/saver-session.sh"

warm=${WARMUP_SECONDS:-5}
if [ "$secs" -le "$warm" ]; then
    echo "whole-program: run longer than the ${warm} s warm-up" >&2
    exit 2
fi
echo "saver: ${secs} s under Xvfb 1280x800, 999 flying stars (steady state after ${warm} s)"
# The saver runs under /usr/bin/time -v, which gives user + sys and the peak resident size of
# the whole run. The samples are taken inside the virtual server's session: CPU from
# /proc/PID/stat (utime + stime) at the end of the warm-up and of the run, peak resident
# memory (VmHWM), and the server's own CPU over the same window, since presenting costs it too.
export SAVER="$bin/orlixss" SECS="$secs" WARM="$warm" OUT="$tmp/figures.txt" TIMES="$tmp/time.txt"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    eval "$SAMPLING_FUNCTIONS"
    /usr/bin/time -v -o "$TIMES" "$SAVER" /S &
    timer=$!
    pid=""
    for i in $(seq 100); do
        pid=$(pgrep -P "$timer" -x orlixss || true)
        [ -n "$pid" ] && break
        sleep 0.01
    done
    steady_sample "$pid" "$WARM" $((SECS - WARM)) >"$OUT" || echo "whole-program: the saver ended early" >&2
    kill "$pid"
    wait "$timer" || true
'
[ -s "$tmp/figures.txt" ] || exit 1
read -r s0 s1 x0 x1 t0 t1 hwm hz <"$tmp/figures.txt"
awk -v s0="$s0" -v s1="$s1" -v x0="$x0" -v x1="$x1" -v t0="$t0" -v t1="$t1" -v r="$hwm" \
    -v hz="$hz" -v secs="$secs" 'BEGIN {
    window = (t1 - t0) / 1e9
    printf "  whole run incl. start-up: %.2f s CPU: %.2f %% of one core\n", s1 / hz, 100 * s1 / hz / secs
    printf "  steady state (%.0f s): %.2f %% of one core; Xvfb %.2f %%\n", window,
        100 * (s1 - s0) / hz / window, 100 * (x1 - x0) / hz / window
    printf "  peak resident memory %.1f MB\n", r / 1024
}'
# user + sys of the whole run, start-up included, over the run's wall-clock time
awk -F': ' '
    /User time \(seconds\)/ { user = $2 }
    /System time \(seconds\)/ { sys = $2 }
    /Maximum resident set size/ { rss = $2 }
    /Elapsed \(wall clock\)/ { n = split($2, part, ":"); wall = 0; for (i = 1; i <= n; i++) wall = wall * 60 + part[i] }
    END {
        if (wall <= 0) { print "  /usr/bin/time -v: no figures"; exit 1 }
        printf "  /usr/bin/time -v, whole run: user %.2f s + sys %.2f s over %.1f s = %.2f %% of one core; max RSS %.1f MB\n",
            user, sys, wall, 100 * (user + sys) / wall, rss / 1024
    }' "$tmp/time.txt"

echo "start-up: orlixss-render --ticks 1, 10 runs"
for i in $(seq 10); do
    start=$(date +%s%N)
    QT_QPA_PLATFORM=offscreen "$bin/orlixss-render" --ticks 1 --settings "$tmp/config/ORLIXSS.INI" \
        --seed 1 --out "$tmp/frame.png"
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
done | sort -n | awk '{ a[NR] = $1 } END { printf "  median %d ms (min %d, max %d)\n", (a[5] + a[6]) / 2, a[1], a[NR] }'
