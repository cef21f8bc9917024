# shellcheck shell=bash
# Sourced by the whole-program scripts: a temporary home for one saver run under Xvfb, with the
# settings of the measurements (999 flying stars turning right, spin speeds 1, 2, 3).
# Sets tmp (removed on exit), XDG_CONFIG_HOME and XDG_RUNTIME_DIR, and leaves the saver to the
# window system of the session (no QT_QPA_PLATFORM) and to no session bus. A script run inside
# xvfb-run (a plain sh, which drops exported functions) gets the sampling functions with
# eval "$SAMPLING_FUNCTIONS"; a script that runs its own servers uses server_start and
# program_start, whose processes end with the script, Ctrl-C included.
tmp=$(mktemp -d)
server_pid="" program_pid=""
session_end() {
    program_stop
    server_stop
    rm -rf "$tmp"
}
trap session_end EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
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
unset QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS

# Starts a fresh Xvfb of the given size (WIDTHxHEIGHT) with a black root on the first free display
# number, which the server itself picks and reports (-displayfd), so parallel runs cannot clash.
# Sets DISPLAY and server_pid (also exported as SERVER_PID for steady_sample); fails when the
# server does not come up within 10 s.
server_start() {
    local number=""
    server_stop
    rm -f "$tmp/displayfd"
    mkfifo "$tmp/displayfd"
    Xvfb -displayfd 3 -screen 0 "${1}x24" -br -nolisten tcp 3>"$tmp/displayfd" \
        >>"$tmp/server.log" 2>&1 &
    server_pid=$!
    read -r -t 10 number <"$tmp/displayfd" || true
    if [[ ! $number =~ ^[0-9]+$ ]]; then
        echo "session: Xvfb did not start (see below)" >&2
        tail -n 5 "$tmp/server.log" >&2
        server_stop
        return 1
    fi
    export DISPLAY=":$number" SERVER_PID=$server_pid
}

server_stop() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
        server_pid=""
    fi
}

# Starts a program in the background with its output in $tmp/programs.log; sets program_pid.
program_start() {
    program_stop
    "$@" >>"$tmp/programs.log" 2>&1 &
    program_pid=$!
}

# Ends the program started last: SIGTERM, and SIGKILL when it is still there after 5 s.
program_stop() {
    local i
    if [ -n "$program_pid" ]; then
        kill "$program_pid" 2>/dev/null || true
        for ((i = 0; i < 50; ++i)); do
            running "$program_pid" || break
            sleep 0.1
        done
        kill -KILL "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
        program_pid=""
    fi
}

# CPU time (utime + stime) of a process so far in ns, the sum over its threads of the scheduler's
# exact runtime (/proc/PID/stat counts in 10 ms ticks, too coarse for a saver at 1 % over 10 s);
# 0 once it is gone.
cpu_ns() {
    cat "/proc/$1/task/"*/schedstat 2>/dev/null | awk '{ ns += $1 } END { printf "%.0f\n", ns }'
}

# Whether a process still runs (a zombie has ended).
running() {
    local state
    state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) && [ -n "$state" ] && [ "$state" != Z ]
}

# Samples a program and the X server of $DISPLAY over a steady window after a warm-up:
# steady_sample PID WARM SECS prints "s0 s1 x0 x1 t0 t1 hwm hz": the program's and the server's
# CPU in ns and the time in ns at both ends, the program's peak resident kB (VmHWM), and the CPU
# figures' units a second (1e9). The server is SERVER_PID, or else the Xvfb whose first argument
# is $DISPLAY (as xvfb-run starts it).
# Fails, printing nothing, when the program has ended before the window is over.
steady_sample() {
    local pid=$1 server=${SERVER_PID:-} s0 s1 x0 x1 t0 t1 hwm
    [ -n "$server" ] || server=$(pgrep -a -x Xvfb | awk -v d="$DISPLAY" '$3 == d { print $1 }')
    sleep "$2"
    running "$pid" || return 1
    s0=$(cpu_ns "$pid") x0=$(cpu_ns "$server") t0=$(date +%s%N)
    sleep "$3"
    s1=$(cpu_ns "$pid") x1=$(cpu_ns "$server") t1=$(date +%s%N)
    hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) || hwm=""
    running "$pid" && [ -n "$hwm" ] || return 1
    echo "$s0 $s1 $x0 $x1 $t0 $t1 $hwm 1000000000"
}
SAMPLING_FUNCTIONS=$(declare -f cpu_ns running steady_sample)
export SAMPLING_FUNCTIONS
