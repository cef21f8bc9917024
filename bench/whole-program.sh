#!/usr/bin/env bash
# Whole-program figures under Xvfb at 1280 x 800 with 999 flying stars:
#   CPU (user + sys) and peak resident memory of a running saver, from /usr/bin/time -v,
#   and the start-up time of orlixss-render --ticks 1, median of 10 runs.
# Usage: bench/whole-program.sh [seconds]   (default 60; run from the repository root)
# Environment: ORLIXSS_BIN (default build/bin).
set -euo pipefail

secs=${1:-60}
bin=${ORLIXSS_BIN:-build/bin}
for program in orlixss orlixss-render; do
    if [ ! -x "$bin/$program" ]; then
        echo "whole-program: $bin/$program not built" >&2
        exit 2
    fi
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/config" "$tmp/runtime"
chmod 700 "$tmp/runtime"
cat >"$tmp/config/ORLIXSS.INI" <<'INI'
[Orlix]
X=1
Y=2
Z=3
[Stars]
StarSpeed=3
Amount=999
Enabled=1
Fixed=0
Backwards=0
Rotation=2
INI

export XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime"
unset QT_QPA_PLATFORM

echo "saver: ${secs} s under Xvfb 1280x800, 999 flying stars"
xvfb-run -a -s "-screen 0 1280x800x24" \
    /usr/bin/time -v -o "$tmp/time.txt" timeout -s TERM "$secs" "$bin/orlixss" /S || true
user=$(awk -F': ' '/User time/ {print $2}' "$tmp/time.txt")
sys=$(awk -F': ' '/System time/ {print $2}' "$tmp/time.txt")
rss=$(awk -F': ' '/Maximum resident/ {print $2}' "$tmp/time.txt")
awk -v u="$user" -v s="$sys" -v t="$secs" -v r="$rss" 'BEGIN {
    printf "  user %.2f s, sys %.2f s: %.2f %% of one core\n", u, s, 100 * (u + s) / t
    printf "  peak resident memory %.1f MB\n", r / 1024
}'

echo "start-up: orlixss-render --ticks 1, 10 runs"
for i in $(seq 10); do
    start=$(date +%s%N)
    QT_QPA_PLATFORM=offscreen "$bin/orlixss-render" --ticks 1 --settings "$tmp/config/ORLIXSS.INI" \
        --seed 1 --out "$tmp/frame.png"
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
done | sort -n | awk '{ a[NR] = $1 } END { printf "  median %d ms (min %d, max %d)\n", (a[5] + a[6]) / 2, a[1], a[NR] }'
