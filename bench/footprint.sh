#!/usr/bin/env bash
# The footprint of orlixss, each program alone in a fresh Xvfb at each screen size, as Markdown
# tables; every figure is the median with its range (lowest–highest) over the repetitions:
#   - peak resident memory (VmHWM) of the saver standalone (/S) and hosted (--root in
#     XSCREENSAVER_WINDOW, the server's root), of the options dialog, and of XScreenSaver's galaxy;
#   - the time from the map of the saver's window to the first non-black pixel of the cube at the
#     screen's centre on the server (stars off), and from galaxy's map to its first non-black
#     pixel, over FIRST_RUNS fresh starts; and from the launch to the map;
#   - the options dialog's cost (no arguments: the dialog and its live preview), the program's
#     CPU and the X server's, beside the stars-off saver's in the same repetition, and the
#     preview's frames a second;
#   - the per-tick ratio: the saver's own CPU per tick with 999 flying stars in the steady state
#     (its ticks counted as the frames it shows on the server, after the window) against
#     orlixss-render's per-tick CPU for the same settings and size.
# With BASE_BIN set, the two builds alternate run by run (the order turns each repetition), and
# each figure is given for both, so a change shows against the build before it.
# Usage: bench/footprint.sh   (run from the repository root; `bash scripts/setup bench` installs
#   galaxy; pin it with `taskset -c 10-14` on a shared machine)
# Environment: SECS (steady window, default 30), REPS (default 3), WARMUP_SECONDS (default 5),
#   SIZES (default "1280x800 3840x2160"), FIRST_RUNS (default 10), ORLIXSS_BIN (default
#   build/bin), BASE_BIN (a second build's bin folder, default none), PROBE (default
#   build/bin/orlixss-probe), PEERS_DIR (default /usr/libexec/xscreensaver), RENDER_TICKS
#   (default 5000), RENDER_RUNS (default 5), RAW (a file to keep the raw figures in, a line a
#   run), TICK_HZ (the saver's ticks a second where its frames cannot be counted on the server;
#   default 1000/55, its timer).
# Example: SECS=10 REPS=3 BASE_BIN=../main/build/bin taskset -c 10-14 bash bench/footprint.sh
# shellcheck disable=SC2016 # the awk expressions stay in single quotes
set -euo pipefail

secs=${SECS:-30}
reps=${REPS:-3}
warm=${WARMUP_SECONDS:-5}
first_runs=${FIRST_RUNS:-10}
render_ticks=${RENDER_TICKS:-5000}
render_runs=${RENDER_RUNS:-5}
tick_hz=${TICK_HZ:-$(awk 'BEGIN { print 1000 / 55 }')}
read -r -a sizes <<<"${SIZES:-1280x800 3840x2160}"
builds=("${ORLIXSS_BIN:-build/bin}")
[ -z "${BASE_BIN:-}" ] || builds+=("$BASE_BIN")
probe=${PROBE:-build/bin/orlixss-probe}
galaxy=${PEERS_DIR:-/usr/libexec/xscreensaver}/galaxy

fail() {
    echo "footprint: $*" >&2
    exit 2
}
for number in "$secs" "$reps" "$first_runs" "$render_ticks" "$render_runs"; do
    [[ $number =~ ^[1-9][0-9]*$ ]] || fail "SECS, REPS, FIRST_RUNS, RENDER_TICKS and RENDER_RUNS are whole numbers above 0"
done
[[ $warm =~ ^[0-9]+$ ]] || fail "WARMUP_SECONDS is a whole number"
for size in "${sizes[@]}"; do
    [[ $size =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || fail "size '$size' is not WIDTHxHEIGHT"
done
for tool in Xvfb xwininfo mkfifo awk sort pgrep; do
    command -v "$tool" >/dev/null || fail "$tool is missing (bash scripts/setup)"
done
[ -x "$galaxy" ] || fail "$galaxy is missing (bash scripts/setup bench)"
[ -x "$probe" ] || fail "$probe is not built (make build)"
for bin in "${builds[@]}"; do
    for program in orlixss orlixss-render; do
        [ -x "$bin/$program" ] || fail "$bin/$program is not built"
    done
done
# shellcheck source=bench/saver-session.sh
source "$(dirname "$0")/saver-session.sh"
results="$tmp/results"
: >"$results"

# The build of a run, as its index in builds: the order of the two turns with each repetition.
build_of() { # REP INDEX
    echo $((($1 + $2) % ${#builds[@]}))
}

# --- The first cube: launch, map, first non-black pixel; a fresh server each start. ---
# Stars off, so only the cube can light the screen's centre.
first_frame() { # SIZE PROGRAM BUILD PROBE-OPTIONS... -- COMMAND...
    local size=$1 program=$2 build=$3 figures
    shift 3
    server_start "$size" || return 0
    figures=$("$probe" first-frame "$@" 2>>"$tmp/programs.log") || figures=""
    server_stop
    if [ -n "$figures" ]; then
        echo "first $size $program $build $figures" >>"$results"
    fi
    [ "$build" = - ] || program=${builds[$build]}/$program
    echo "footprint: first frame $size $program: ${figures:-n/a} (launch → map, map → pixel ms)" >&2
    [ -n "$figures" ] || tail -n 5 "$tmp/programs.log" >&2
}
saver_settings 999 0 0
for ((run = 0; run < first_runs; ++run)); do
    for size in "${sizes[@]}"; do
        for ((b = 0; b < ${#builds[@]}; ++b)); do
            build=$(build_of "$run" "$b")
            first_frame "$size" orlixss "$build" --centre 64 -- "${builds[$build]}/orlixss" /S
        done
        # galaxy's stars are anywhere in its window: every 16th row of it is read
        first_frame "$size" galaxy - --window-rows 16 -- "$galaxy"
    done
done

# --- The steady state: CPU and peak memory over SECS after the warm-up. ---
# Runs a row in a fresh server and appends "steady REP SIZE ROW BUILD app-ns x-ns window-ns kB
# rate", BUILD the index in builds (- for galaxy), rate the frames a second seen on the server
# after the window for the saver with stars and the dialog (- for the others).
steady() { # REP SIZE ROW BUILD
    local rep=$1 size=$2 row=$3 build=$4 bin=- figures rate=- status=n/a
    [ "$build" = - ] || bin=${builds[$build]}
    case $row in
    off | dialog) saver_settings 999 0 0 ;;
    *) saver_settings 999 1 0 ;;
    esac
    server_start "$size" || return 0
    case $row in
    off | flying) program_start "$bin/orlixss" /S ;;
    hosted)
        program_start env XSCREENSAVER_WINDOW="$(xwininfo -root | awk '/Window id:/ { print $4 }')" \
            "$bin/orlixss" --root
        ;;
    dialog) program_start "$bin/orlixss" ;;
    galaxy) program_start "$galaxy" -root ;;
    esac
    # Not in a subshell: a Ctrl-C during its sleep then ends the script, not just the sample.
    steady_sample "$program_pid" "$warm" "$secs" >"$tmp/figures" || : >"$tmp/figures"
    figures=$(<"$tmp/figures")
    # The frame count reads the screen, which costs the server: only after the window.
    case $row in
    flying) rate=$("$probe" frames --centre 256 2>>"$tmp/programs.log") || rate=- ;;
    dialog) rate=$("$probe" frames --window 2>>"$tmp/programs.log") || rate=- ;;
    esac
    program_stop
    server_stop
    if [ -n "$figures" ]; then
        echo "$figures" | awk -v head="steady $rep $size $row $build" -v rate="${rate%% *}" \
            '{ print head, $2 - $1, $4 - $3, $6 - $5, $7, rate }' >>"$results"
        status="sampled"
    fi
    [ "$bin" = - ] || row+=" $bin"
    echo "footprint: repetition $((rep + 1)) $size $row: $status" >&2
    [ -n "$figures" ] || tail -n 5 "$tmp/programs.log" >&2
}

# orlixss-render's CPU per tick in µs: the difference of runs of 100 and 100 + RENDER_TICKS
# ticks, so that its start and the writing of the picture drop out; the median of RENDER_RUNS
# runs of each, since a run now and then spends a few hundred ms more in the kernel (fresh huge
# pages). Appends "render REP SIZE flying BUILD µs".
render() { # REP SIZE BUILD
    local bin=${builds[$3]} ticks cpu i
    saver_settings 999 1 0
    : >"$tmp/render"
    for ((i = 0; i < render_runs; ++i)); do
        for ticks in 100 $((100 + render_ticks)); do
            cpu=$(QT_QPA_PLATFORM=offscreen "$probe" cpu -- "$bin/orlixss-render" --size "$2" \
                --ticks "$ticks" --settings "$tmp/config/ORLIXSS.INI" --seed 1 \
                --out "$tmp/frame.png" 2>>"$tmp/programs.log") || return 0
            echo "$ticks $cpu" >>"$tmp/render"
        done
    done
    awk -v head="render $1 $2 flying $3" -v n="$render_ticks" '
        function median(a, k,    i, j, t) {
            for (i = 2; i <= k; ++i) for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
            return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
        }
        $1 == 100 { s[++ns] = $2 }
        $1 != 100 { l[++nl] = $2 }
        END { print head, (median(l, nl) - median(s, ns)) / n }
    ' "$tmp/render" >>"$results"
}

rows=(flying hosted off dialog)
runs=$((reps * ${#sizes[@]} * (${#rows[@]} * ${#builds[@]} + 1)))
echo "footprint: $runs runs of $((warm + secs)) s (warm-up $warm s), one server at a time" >&2
# Repetitions outermost, so a slow spell on the machine touches every cell alike.
for ((rep = 0; rep < reps; ++rep)); do
    for size in "${sizes[@]}"; do
        for row in "${rows[@]}"; do
            for ((b = 0; b < ${#builds[@]}; ++b)); do
                build=$(build_of "$rep" "$b")
                steady "$rep" "$size" "$row" "$build"
                [ "$row" != flying ] || render "$rep" "$size" "$build"
            done
        done
        steady "$rep" "$size" galaxy -
    done
done

[ -z "${RAW:-}" ] || cp "$results" "$RAW"

# --- The tables. ---
# "median (lowest–highest)" of the numbers on standard input, n/a when there are none.
summary() {
    sort -g | awk '
        function f(x) { return sprintf(x < 10 ? "%.2f" : x < 100 ? "%.1f" : "%.0f", x) }
        { v[NR] = $1 }
        END {
            if (NR == 0) { print "n/a"; exit }
            m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            print NR == 1 ? f(m) : f(m) " (" f(v[1]) "–" f(v[NR]) ")"
        }'
}

# The fields of the results' lines, for the EXPRESSIONs below: steady: $2 repetition, $6 app ns,
# $7 server ns, $8 window ns, $9 kB, $10 frames a second (or -); first: $5 launch → map ms,
# $6 map → pixel ms; render: $6 µs a tick. BUILD is an index in builds, or - for galaxy.
percent='100 * $6 / $8'
server_percent='100 * $7 / $8'
both_percent='100 * ($6 + $7) / $8'
megabytes='$9 / 1024'
# CPU over the window ÷ its ticks: the frames seen on the server, else TICK_HZ
per_tick='$6 / 1e3 / ($8 / 1e9 * ($10 == "-" ? hz : $10))'

# The figures of one cell: values SIZE KIND KEY BUILD EXPRESSION (KEY: the row, or the program
# of a first frame); a "-" from the expression is no figure.
values() {
    awk -v size="$1" -v kind="$2" -v key="$3" -v build="$4" -v hz="$tick_hz" "
        \$1 != kind { next }
        kind == \"first\" && \$2 == size && \$3 == key && \$4 == build ||
        kind != \"first\" && \$3 == size && \$4 == key && \$5 == build {
            v = $5
            if (v != \"-\") print v
        }
    " "$results" | summary
}

# The pairwise ratio of two steady rows' EXPRESSION, each pair from one repetition.
ratio() { # SIZE ROW-A ROW-B BUILD EXPRESSION
    awk -v size="$1" -v a="$2" -v b="$3" -v build="$4" "
        \$1 == \"steady\" && \$3 == size && \$5 == build && \$4 == a { x[\$2] = $5 }
        \$1 == \"steady\" && \$3 == size && \$5 == build && \$4 == b { y[\$2] = $5 }
        END { for (r in x) if (r in y && y[r] > 0) print x[r] / y[r] }
    " "$results" | summary
}

# The peak memory at the largest size ÷ at the smallest, each pair from one repetition.
growth() { # ROW BUILD
    awk -v first="${sizes[0]}" -v last="${sizes[-1]}" -v row="$1" -v build="$2" '
        $1 == "steady" && $4 == row && $5 == build && $3 == first { x[$2] = $9 }
        $1 == "steady" && $4 == row && $5 == build && $3 == last { y[$2] = $9 }
        END { for (r in y) if (r in x && x[r] > 0) print y[r] / x[r] }
    ' "$results" | summary
}

# The saver's CPU per tick against the renderer's, each pair from one repetition.
tick_ratio() { # SIZE BUILD
    awk -v size="$1" -v build="$2" -v hz="$tick_hz" "
        \$1 == \"steady\" && \$3 == size && \$5 == build && \$4 == \"flying\" { s[\$2] = $per_tick }
        \$1 == \"render\" && \$3 == size && \$5 == build { r[\$2] = \$6 }
        END { for (k in s) if (k in r && r[k] > 0) print s[k] / r[k] }
    " "$results" | summary
}

# The head of a table, a column a size, and the EXTRA column's name if there is one.
header() { # FIRST-COLUMN [EXTRA]
    local line="| $1 |" rule="|---|" size
    for size in "${sizes[@]}"; do
        line+=" ${size/x/ × } |"
        rule+="---:|"
    done
    if [ -n "${2:-}" ]; then
        line+=" $2 |"
        rule+="---:|"
    fi
    echo "$line"
    echo "$rule"
}

# A table row, a cell for each size from FUNCTION SIZE ARGUMENTS...: row LABEL FUNCTION
# ARGUMENTS...; with EXTRA set, a last cell from running it.
row() {
    local label=$1 line size
    shift
    line="| $label |"
    for size in "${sizes[@]}"; do
        line+=" $("$1" "$size" "${@:2}") |"
    done
    if [ -n "${extra:-}" ]; then
        line+=" $(eval "$extra") |"
    fi
    echo "$line"
}

# The rows of one figure for each build: rows LABEL FUNCTION ARGUMENTS..., where BUILD among
# the arguments stands for the build's index; the build's folder is named when there are two.
rows_for_builds() {
    local label=$1 build arguments argument
    shift
    for ((build = 0; build < ${#builds[@]}; ++build)); do
        arguments=()
        for argument in "$@"; do
            arguments+=("${argument/#BUILD/$build}")
        done
        if [ ${#builds[@]} -gt 1 ]; then
            row "$label, \`${builds[$build]}\`" "${arguments[@]}"
        else
            row "$label" "${arguments[@]}"
        fi
    done
}

echo "Each program alone in a fresh Xvfb, over ${secs} s after a ${warm} s warm-up; median" \
    "(lowest–highest) of ${reps}."
echo
grow=""
if [ ${#sizes[@]} -gt 1 ]; then
    grow="${sizes[-1]/x/ × } ÷ ${sizes[0]/x/ × }"
fi
echo "Peak resident memory (VmHWM), MB:"
echo
header program "$grow"
for memory_row in flying hosted dialog; do
    case $memory_row in
    flying) label="orlixss /S, 999 flying stars" ;;
    hosted) label="orlixss --root (hosted), 999 flying stars" ;;
    dialog) label="options dialog" ;;
    esac
    for ((b = 0; b < ${#builds[@]}; ++b)); do
        extra=${grow:+growth $memory_row $b}
        name=$label
        [ ${#builds[@]} -eq 1 ] || name+=", \`${builds[$b]}\`"
        row "$name" values steady "$memory_row" "$b" "$megabytes"
    done
done
extra=${grow:+growth galaxy -}
row "XScreenSaver \`galaxy\` (-root)" values steady galaxy - "$megabytes"
extra=""
echo
echo "The first frame, ms, median (lowest–highest) of ${first_runs} fresh starts: map to the first" \
    "non-black pixel (orlixss: of the cube at the screen's centre, stars off; galaxy: anywhere in" \
    "its window), and launch to map:"
echo
header program
rows_for_builds "orlixss /S, map → cube" values first orlixss BUILD '$6'
row "XScreenSaver \`galaxy\`, map → first pixel" values first galaxy - '$6'
rows_for_builds "orlixss /S, launch → map" values first orlixss BUILD '$5'
row "XScreenSaver \`galaxy\`, launch → map" values first galaxy - '$5'
echo
echo "The options dialog (no arguments, with its live preview) beside the saver with stars off" \
    "(both with stars off), % of one core, and the preview's frames a second on the server:"
echo
header program
rows_for_builds "options dialog, app" values steady dialog BUILD "$percent"
rows_for_builds "options dialog, X server" values steady dialog BUILD "$server_percent"
rows_for_builds "options dialog, app + X" values steady dialog BUILD "$both_percent"
rows_for_builds "orlixss /S, stars off, app + X" values steady off BUILD "$both_percent"
rows_for_builds "dialog ÷ stars-off saver (app + X)" ratio dialog off BUILD '$6 + $7'
rows_for_builds "preview, frames a second" values steady dialog BUILD '$10'
echo
echo "CPU per tick with 999 flying stars, µs: the saver's own in the steady state (its CPU over" \
    "the window ÷ its ticks, counted as the frames a second seen on the server after the window)" \
    "against orlixss-render's (the difference of runs of 100 and $((100 + render_ticks)) ticks):"
echo
header program
rows_for_builds "orlixss /S" values steady flying BUILD "$per_tick"
rows_for_builds "orlixss-render" values render flying BUILD '$6'
rows_for_builds "saver ÷ renderer" tick_ratio BUILD
rows_for_builds "orlixss /S, frames a second" values steady flying BUILD '$10'
