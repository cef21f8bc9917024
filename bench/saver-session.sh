# shellcheck shell=bash
# Sourced by the whole-program scripts: a temporary home for one saver run under Xvfb, with the
# settings of the measurements (999 flying stars turning right, spin speeds 1, 2, 3).
# Sets tmp (removed on exit), XDG_CONFIG_HOME and XDG_RUNTIME_DIR, and leaves the saver to the
# window system of the session (no QT_QPA_PLATFORM). A script run inside xvfb-run (a plain sh,
# which drops exported functions) gets the sampling functions with eval "$SAMPLING_FUNCTIONS".
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/config" "$tmp/runtime"
chmod 700 "$tmp/runtime"

# Writes the saver's settings: saver_settings AMOUNT ENABLED FIXED (stars; 0 or 1 for the flags).
saver_settings() {
    cat >"$tmp/config/ORLIXSS.INI" <<INI
[Orlix]
X=1
Y=2
Z=3
[Stars]
StarSpeed=3
Amount=$1
Enabled=$2
Fixed=$3
Backwards=0
Rotation=2
INI
}
saver_settings 999 1 0
export XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime"
unset QT_QPA_PLATFORM

# CPU ticks (utime + stime) of a process so far; 0 once it is gone.
cpu_ticks() {
    awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0
}

# Whether a process still runs (a zombie has ended).
running() {
    local state
    state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) && [ -n "$state" ] && [ "$state" != Z ]
}

# Samples a program and the X server of $DISPLAY over a steady window after a warm-up:
# steady_sample PID WARM SECS prints "s0 s1 x0 x1 t0 t1 hwm hz": the program's and the server's
# ticks and the time in ns at both ends, the program's peak resident kB (VmHWM), ticks a second.
# Fails, printing nothing, when the program has ended before the window is over.
steady_sample() {
    local pid=$1 server s0 s1 x0 x1 t0 t1 hwm
    server=$(pgrep -a -x Xvfb | awk -v d="$DISPLAY" '$3 == d { print $1 }')
    sleep "$2"
    running "$pid" || return 1
    s0=$(cpu_ticks "$pid") x0=$(cpu_ticks "$server") t0=$(date +%s%N)
    sleep "$3"
    s1=$(cpu_ticks "$pid") x1=$(cpu_ticks "$server") t1=$(date +%s%N)
    hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) || hwm=""
    running "$pid" && [ -n "$hwm" ] || return 1
    echo "$s0 $s1 $x0 $x1 $t0 $t1 $hwm $(getconf CLK_TCK)"
}
SAMPLING_FUNCTIONS=$(declare -f cpu_ticks running steady_sample)
export SAMPLING_FUNCTIONS
