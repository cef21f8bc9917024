#!/usr/bin/env bash
# Memory growth of a running saver under Xvfb at 1280 x 800 with 999 flying stars: samples its
# resident size (VmRSS from /proc/PID/status) every 10 s and fails when it grows by more than
# the tolerance after the warm-up.
# Usage: bench/memory-growth.sh [seconds]   (default 600; run from the repository root)
# Environment: ORLIXSS_BIN (default build/bin), GROWTH_TOLERANCE_KB (default 1024),
#   WARMUP_SECONDS (default 30).
set -euo pipefail

secs=${1:-600}
bin=${ORLIXSS_BIN:-build/bin}
tolerance=${GROWTH_TOLERANCE_KB:-1024}
warmup=${WARMUP_SECONDS:-30}
interval=10
if [ ! -x "$bin/orlixss" ]; then
    echo "memory-growth: $bin/orlixss not built" >&2
    exit 2
fi
# shellcheck source=bench/saver-session.sh
source "$(dirname "$0")/saver-session.sh"

export SAVER="$bin/orlixss" SAMPLES="$tmp/samples" SECS="$secs" INTERVAL="$interval"

echo "memory growth: ${secs} s under Xvfb 1280x800, 999 flying stars, a sample every ${interval} s"
# The sampler runs inside the virtual server's session, beside the saver.
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$SAVER" /S &
    pid=$!
    for ((t = INTERVAL; t <= SECS; t += INTERVAL)); do
        sleep "$INTERVAL"
        rss=$(awk "/^VmRSS:/ {print \$2}" "/proc/$pid/status" 2>/dev/null) || rss=""
        if [ -z "$rss" ]; then
            echo "saver ended after ${t} s" >&2
            exit 1
        fi
        echo "$t $rss" >>"$SAMPLES"
    done
    kill "$pid"
    wait "$pid" || true
'

awk '{ printf "%s%d:%.1f", (NR > 1 ? " " : "  samples (s:MB) "), $1, $2 / 1024 } END { print "" }' "$tmp/samples"
awk -v warm="$warmup" -v tol="$tolerance" '
    { t[NR] = $1; r[NR] = $2 }
    END {
        if (NR < 2) { print "  too few samples"; exit 1 }
        max = 0; base = -1; basemax = 0
        for (i = 1; i <= NR; ++i) {
            if (r[i] > max) max = r[i]
            if (t[i] >= warm) {
                if (base < 0) base = r[i]
                if (r[i] > basemax) basemax = r[i]
            }
        }
        if (base < 0) base = r[NR]
        printf "  first %.1f MB, after warm-up (%d s) %.1f MB, last %.1f MB, max %.1f MB\n",
            r[1] / 1024, warm, base / 1024, r[NR] / 1024, max / 1024
        growth = basemax - base
        printf "  growth after warm-up %d kB (tolerance %d kB)\n", growth, tol
        if (growth > tol) { print "  FAIL: resident memory grows"; exit 1 }
        print "  ok"
    }' "$tmp/samples"
