#!/usr/bin/env bash
# The saver (orlixss.scr /s) on a 3840 x 2160 screen at 192 DPI, watched from outside under
# Wine: each frame pixel is 2 x 2 screen pixels, and the screen halved is, byte for byte, a
# frame of the renderer's at 1920 x 1080 (the cube centred as there).
#
# It runs in a session of its own (an Xvfb of that size, a prefix of the build's kept for it,
# its wineserver), so that the shared session's screen and DPI stay as the other tests have
# them.
#
# Usage: saver-hidpi.sh ORLIXSS.scr ORLIXSS-RENDER
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")
. "$here/../harness/env.sh"
export ORLIXSS_WINE_PREFIX=${ORLIXSS_WINE_BUILD:?}/wine-prefix-hidpi
wine_env
mkdir -p "$WINE_HARNESS_STATE"
scr=$1
render=$2
[ -x "$render" ] || { echo "FAIL: no renderer at $render (build the Linux side first)" >&2; exit 1; }

xvfb_pid=
end_session() {
    wineserver -k 2>/dev/null || true
    timeout 10 wineserver -w 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}
trap end_session EXIT
rm -f "$WINE_HARNESS_STATE/display"
Xvfb -displayfd 3 -screen 0 3840x2160x24 -nolisten tcp 3>"$WINE_HARNESS_STATE/display" \
    </dev/null >"$WINE_HARNESS_STATE/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$WINE_HARNESS_STATE/display" ] && break
    sleep 0.1
done
DISPLAY=:$(tr -d '\n' <"$WINE_HARNESS_STATE/display")
export DISPLAY
mkdir -p "$WINEPREFIX"
wineserver -p
wine_prefix_ready
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f >/dev/null 2>&1

. "$here/common.sh"
trap 'cleanup; end_session' EXIT
settings=$(printf '[Orlix]\r\nX=3\r\nY=2\r\nZ=-1\r\n[Stars]\r\nEnabled=0\r\n')
printf '%s\r\n' "$settings" >"$(settings_file)"
printf '%s\r\n' "$settings" >"$work/settings.ini"

start_saver "$scr" /s
saver_window=$(wait_window Form1)
sleep 1
# Three screenshots, halved: one may catch a frame half presented.
for i in 1 2 3; do
    import -window root -depth 8 "rgb:$work/shot$i.rgb"
    convert -size 3840x2160 -depth 8 "rgb:$work/shot$i.rgb" -sample 1920x1080 "rgb:$work/half$i.rgb"
    convert -size 1920x1080 -depth 8 "rgb:$work/half$i.rgb" -sample 3840x2160 "rgb:$work/whole$i.rgb"
    sleep 0.05
done
seq 1 200 | xargs -P 6 -I{} sh -c '
    "$1" --size 1920x1080 --ticks {} --settings "$2" --out "$3/frame{}.png" 2>/dev/null &&
    convert "$3/frame{}.png" -depth 8 rgb:- | md5sum | sed "s/ .*/ {}/"; rm -f "$3/frame{}.png"' \
    sh "$render" "$work/settings.ini" "$work" >"$work/frames.txt"
matched=
for i in 1 2 3; do
    tick=$(awk -v wanted="$(md5sum <"$work/half$i.rgb" | cut -d' ' -f1)" \
        '$1 == wanted { print $2; exit }' "$work/frames.txt")
    if [ -n "$tick" ]; then
        cmp -s "$work/shot$i.rgb" "$work/whole$i.rgb" ||
            fail "the screen at tick $tick is not in 2 x 2 blocks"
        matched=$tick
        break
    fi
done
[ -n "$matched" ] || fail "no screenshot, halved, is a 1920 x 1080 frame of the saver's"
# The frame matched is the cube on black: most of it black, but not all.
total=$(wc -c <"$work/half$i.rgb")
black=$(LC_ALL=C tr -cd '\000' <"$work/half$i.rgb" | wc -c)
if [ "$black" -eq "$total" ] || [ $((black * 2)) -lt "$total" ]; then
    fail "the screen is not the cube on black ($black of $total bytes black)"
fi
xdotool windowfocus --sync "$saver_window" key x
stops_within 2 || fail "a key did not stop the saver"
ends_within 10 || fail "the saver did not end after a key stopped it"
echo "at 192 DPI on 3840 x 2160 the saver shows tick $matched's 1920 x 1080 frame in 2 x 2 blocks"
