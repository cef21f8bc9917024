#!/usr/bin/env bash
# Whole-program cost of orlixss beside two peers from XScreenSaver, each program alone in a fresh
# Xvfb at each screen size: the program's CPU plus the X server's over a steady window after a
# warm-up, in % of one core, the median of the repetitions, as a Markdown table (rows =
# programs, columns = sizes), the same for the program's own share, and the peak resident memory
# of orlixss at each size.
# Usage: bench/compare.sh   (run from the repository root; `bash scripts/setup bench` installs
#   the peers, and a missing one shows as n/a)
# Environment: SECS (steady window, default 30), REPS (default 3), WARMUP_SECONDS (default 5),
#   SIZES (default "1280x800 1920x1080 2560x1440 3840x2160"),
#   ROWS (default "off 200 999 fixed noshm hosted galaxy rubik"),
#   ORLIXSS_BIN (default build/bin), PEERS_DIR (default /usr/libexec/xscreensaver).
# Example: SECS=5 REPS=1 SIZES=1280x800 ROWS="999 galaxy" bash bench/compare.sh
set -euo pipefail

secs=${SECS:-30}
reps=${REPS:-3}
warm=${WARMUP_SECONDS:-5}
read -r -a sizes <<<"${SIZES:-1280x800 1920x1080 2560x1440 3840x2160}"
read -r -a rows <<<"${ROWS:-off 200 999 fixed noshm hosted galaxy rubik}"
bin=${ORLIXSS_BIN:-build/bin}
peers=${PEERS_DIR:-/usr/libexec/xscreensaver}
if [ ! -x "$bin/orlixss" ]; then
    echo "compare: $bin/orlixss not built" >&2
    exit 2
fi
for size in "${sizes[@]}"; do
    if [[ ! $size =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]]; then
        echo "compare: size '$size' is not WIDTHxHEIGHT" >&2
        exit 2
    fi
done
# shellcheck source=bench/saver-session.sh
source "$(dirname "$0")/saver-session.sh"

label() {
    case $1 in
    off) echo "orlixss, stars off" ;;
    200) echo "orlixss, 200 flying stars" ;;
    999) echo "orlixss, 999 flying stars" ;;
    fixed) echo "orlixss, 999 fixed stars" ;;
    noshm) echo "orlixss, 999 flying, no shared memory (\`QT_XCB_NO_MITSHM=1\`)" ;;
    hosted) echo "orlixss, 999 flying, hosted (\`--root\` in \`XSCREENSAVER_WINDOW\`)" ;;
    galaxy) echo "XScreenSaver \`galaxy\` (2D)" ;;
    rubik) echo "XScreenSaver \`rubik\` (GL)" ;;
    *) return 1 ;;
    esac
}
for row in "${rows[@]}"; do
    label "$row" >/dev/null || {
        echo "compare: unknown row '$row' (off 200 999 fixed noshm hosted galaxy rubik)" >&2
        exit 2
    }
done

# Sets the settings of a row, its command line in cmd and in hosted whether the server's root
# window is to be its host; fails for a peer that is not installed.
prepare() {
    hosted=""
    case $1 in
    off) saver_settings 999 0 0 ;;
    200) saver_settings 200 1 0 ;;
    fixed) saver_settings 999 1 1 ;;
    *) saver_settings 999 1 0 ;;
    esac
    case $1 in
    noshm) cmd=(env QT_XCB_NO_MITSHM=1 "$bin/orlixss" /S) ;;
    hosted) cmd=("$bin/orlixss" --root) hosted=1 ;;
    galaxy | rubik) cmd=("$peers/$1" -root) && [ -x "${cmd[0]}" ] ;;
    *) cmd=("$bin/orlixss" /S) ;;
    esac
}

# One run of cmd in a fresh server of the given size: prints "percent app% hwm", or nothing when
# the program ended before the window was over.
export WARM="$warm" SECS="$secs" LOG="$tmp/programs.log"
measure() {
    local figures
    figures=$(HOSTED_ON_ROOT=$hosted xvfb-run -a -s "-screen 0 $1x24" bash -c '
        eval "$SAMPLING_FUNCTIONS"
        if [ -n "${HOSTED_ON_ROOT:-}" ]; then
            XSCREENSAVER_WINDOW=$(xwininfo -root | awk "/Window id:/ { print \$4 }")
            export XSCREENSAVER_WINDOW
        fi
        "$@" >>"$LOG" 2>&1 &
        pid=$!
        steady_sample "$pid" "$WARM" "$SECS"
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        true
    ' measure "${cmd[@]}") || true
    [ -n "$figures" ] || return 0
    echo "$figures" | awk '{
        window = ($6 - $5) / 1e9
        app = 100 * ($2 - $1) / $8 / window
        printf "%.3f %.3f %d\n", app + 100 * ($4 - $3) / $8 / window, app, $7
    }'
}

# Median of the numbers on standard input, n/a when there are none.
median() {
    sort -g | awk '{ v[NR] = $1 } END {
        if (NR == 0) { print "n/a"; exit }
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf(m < 10 ? "%.2f\n" : "%.1f\n", m)
    }'
}

results="$tmp/results"
: >"$results"
runs=$((reps * ${#sizes[@]} * ${#rows[@]}))
run=0
echo "compare: $runs runs of $((warm + secs)) s (warm-up $warm s), one server at a time" >&2
# Repetitions outermost, so a slow spell on the machine touches every cell alike.
for ((rep = 1; rep <= reps; ++rep)); do
    for size in "${sizes[@]}"; do
        for row in "${rows[@]}"; do
            run=$((run + 1))
            figures=""
            if prepare "$row"; then
                figures=$(measure "$size")
            fi
            echo "compare: $run/$runs $size $row: ${figures:-n/a} (total % app % VmHWM kB)" >&2
            [ -z "$figures" ] || echo "$size $row $figures" >>"$results"
        done
    done
done

# Prints the table of one figure: table COLUMN (3 = app + server, 4 = the program alone).
table() {
    local header="| program |" rule="|---|" line row size
    for size in "${sizes[@]}"; do
        header+=" ${size/x/ × } |"
        rule+="---:|"
    done
    echo "$header"
    echo "$rule"
    for row in "${rows[@]}"; do
        line="| $(label "$row") |"
        for size in "${sizes[@]}"; do
            line+=" $(awk -v s="$size" -v r="$row" -v c="$1" '$1 == s && $2 == r { print $c }' \
                "$results" | median) |"
        done
        echo "$line"
    done
}

echo "Each program alone in a fresh Xvfb, app + X server CPU in % of one core over ${secs} s after a" \
    "${warm} s warm-up, median of ${reps}:"
echo
table 3
echo
echo "Of which the program itself:"
echo
table 4
echo
line="Peak resident memory of orlixss (VmHWM, highest of its runs):"
for size in "${sizes[@]}"; do
    line+=" ${size/x/ × } $(awk -v s="$size" '$1 == s && $2 !~ /^(galaxy|rubik)$/ && $5 > m { m = $5 }
        END { print m ? sprintf("%.1f MB", m / 1024) : "n/a" }' "$results");"
done
echo "${line%;}."
