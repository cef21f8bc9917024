#!/usr/bin/env bash
# The saver as the system runs it (orlixss.scr /s), watched from outside under Wine: it covers
# the screen with the cube on black, ticks at the old system timer's 18.2 Hz, and ends on a
# key, a button and a horizontal move of 6 pixels, but not on one of 5 nor on a vertical one.
#
# The pace is read from the screen itself: with the stars off a frame depends on the tick
# alone, so two screenshots some seconds apart are matched byte for byte against the frames of
# the renderer (the same frames at the screen's size), which gives the tick each shows.
#
# Usage: saver.sh ORLIXSS.scr ORLIXSS-RENDER
. "$(dirname "$(readlink -f "$0")")/common.sh"
scr=$1
render=$2
[ -x "$render" ] || fail "no renderer at $render (build the Linux side first)"

settings=$(printf '[Orlix]\r\nX=3\r\nY=2\r\nZ=-1\r\n[Stars]\r\nEnabled=0\r\n')
printf '%s\r\n' "$settings" >"$(settings_file)"
printf '%s\r\n' "$settings" >"$work/settings.ini"

read -r width height < <(xdpyinfo | awk '/dimensions:/ { split($2, size, "x"); print size[1], size[2] }')
start_x=$((width / 2))
start_y=$((height / 2))

# The saver from the cursor's start position, up and drawing.
run_saver() {
    xdotool mousemove "$start_x" "$start_y"
    start_saver "$scr" /s
    saver_window=$(wait_window Form1)
    sleep 0.5
}

# shot NAME: the whole screen as raw RGB in NAME.rgb; prints the time it was taken, in ms.
shot() {
    local before after
    before=$(date +%s%N)
    import -window root -depth 8 "rgb:$work/$1.rgb"
    after=$(date +%s%N)
    echo $(((before + after) / 2000000))
}

# shots NAME: three screenshots 50 ms apart (one may catch a frame half presented); prints
# their times.
shots() {
    local times=
    for i in 1 2 3; do
        times="$times $(shot "$1$i")"
        sleep 0.05
    done
    echo "$times"
}

# The renderer's frames of ticks 1 to LAST, as "md5 tick" lines in frames.txt.
render_frames() {
    seq 1 "$1" | xargs -P 6 -I{} sh -c '
        "$1" --size "$2" --ticks {} --settings "$3" --out "$4/frame{}.png" 2>/dev/null &&
        convert "$4/frame{}.png" -depth 8 rgb:- | md5sum | sed "s/ .*/ {}/"; rm -f "$4/frame{}.png"' \
        sh "$render" "${width}x$height" "$work/settings.ini" "$work" >"$work/frames.txt"
}

# tick_of NAME TIMES: the first of the shots NAME whose screen is, byte for byte, a frame of the
# renderer's, as "tick time number"; nothing when none is.
tick_of() {
    local name=$1 i=0 tick
    shift
    for time in $1; do
        i=$((i + 1))
        tick=$(awk -v wanted="$(md5sum <"$work/$name$i.rgb" | cut -d' ' -f1)" \
            '$1 == wanted { print $2; exit }' "$work/frames.txt")
        if [ -n "$tick" ]; then
            echo "$tick $time $i"
            return 0
        fi
    done
}

# 1. The cover, the cube and the pace; then a key ends it. The frames are drawn afterwards, so
# that the renderer does not take the saver's time.
run_saver
first_times=$(shots first)
sleep 4
second_times=$(shots second)
render_frames 220
read -r first_tick first_time first_shot < <(tick_of first "$first_times") ||
    fail "the screen is no frame of the saver's (not covered, or not the cube on black)"
read -r second_tick second_time _ < <(tick_of second "$second_times") ||
    fail "the later screen is no frame of the saver's, or more than 220 ticks from its start"
millihertz=$(((second_tick - first_tick) * 1000000 / (second_time - first_time)))
echo "ticks $first_tick -> $second_tick in $((second_time - first_time)) ms: $((millihertz / 1000)).$(printf %03d $((millihertz % 1000))) Hz"
if [ "$millihertz" -lt 17000 ] || [ "$millihertz" -gt 19000 ]; then
    fail "the saver ticks at $millihertz mHz, not 18 +- 1 Hz"
fi
# The frame matched is the cube on black: most of the screen black, but not all of it.
total=$(wc -c <"$work/first$first_shot.rgb")
black=$(LC_ALL=C tr -cd '\000' <"$work/first$first_shot.rgb" | wc -c)
if [ "$black" -eq "$total" ] || [ $((black * 2)) -lt "$total" ]; then
    fail "the screen is not the cube on black ($black of $total bytes black)"
fi
xdotool windowfocus --sync "$saver_window" key x
stops_within 2 || fail "a key did not stop the saver"
ends_within 10 || fail "the saver did not end after a key stopped it"

# 2. A button.
run_saver
xdotool click 1
stops_within 2 || fail "a button did not stop the saver"
ends_within 10 || fail "the saver did not end after a button stopped it"

# 3. A vertical move and a horizontal one of 5 pixels leave it running; one more pixel ends it.
run_saver
xdotool mousemove "$start_x" $((start_y + 60))
xdotool mousemove $((start_x + 5)) "$start_y"
sleep 1
still_running 0 && ticking || fail "a move of 5 pixels (or a vertical one) ended the saver"
xdotool mousemove $((start_x + 6)) "$start_y"
stops_within 2 || fail "a move of 6 pixels did not stop the saver"
ends_within 10 || fail "the saver did not end after a move of 6 pixels stopped it"
echo "the saver covers, draws, keeps its pace and ends as it should"
