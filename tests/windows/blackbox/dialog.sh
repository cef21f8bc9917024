#!/usr/bin/env bash
# The options dialog as the system's settings open it (orlixss.scr /c), driven from outside
# under Wine: it shows at its size, and OK writes %APPDATA%\ORLIXSS.INI with the settings,
# keeping the lines of another program byte for byte; a UTF-16 file stays UTF-16.
#
# Usage: dialog.sh ORLIXSS.scr
. "$(dirname "$(readlink -f "$0")")/common.sh"
scr=$1
ini=$(settings_file)
# Blanks, a tab and a comment another program wrote, around a setting of ours.
printf '[Other]\r\n  Name = Some  value\t\r\n; kept\r\n[Orlix]\r\nX=4\r\n' >"$ini"

# Opens the dialog and presses OK.
open_and_press_ok() {
    start_saver "$scr" /c
    window=$(wait_window "Options for Orlix Screen Saver")
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # The dialog's client area is 361 x 385; whatever frame Wine draws around it is even at the
    # sides and bottom, the caption above.
    client_width=361
    client_height=385
    [ "$WIDTH" -ge "$client_width" ] && [ "$HEIGHT" -ge "$client_height" ] ||
        fail "the dialog's window is ${WIDTH}x$HEIGHT, smaller than its client area"
    border=$(((WIDTH - client_width) / 2))
    left=$((X + border))
    top=$((Y + HEIGHT - client_height - border))
    sleep 0.5
    still_running 0 || fail "the dialog ended by itself"

    # OK is at (8, 344) of the client, 89 x 33.
    xdotool mousemove $((left + 8 + 44)) $((top + 344 + 16)) click 1
    ends_within 10 || fail "OK did not end the dialog"
    [ "$saver_status" -eq 0 ] || fail "the dialog ended with status $saver_status"
}

open_and_press_ok

expected_head=$(printf '[Other]\r\n  Name = Some  value\t\r\n; kept\r\n[Orlix]\r\nX=4\r\n')
head -c ${#expected_head} "$ini" | cmp -s - <(printf '%s' "$expected_head") ||
    fail "the lines before ours were not kept byte for byte: $(od -c "$ini" | head -n 8)"
for key in Y=1 Z=1; do
    grep -q "^$key"$'\r'"\$" "$ini" || fail "OK wrote no $key: $(cat -A "$ini")"
done
grep -q '^\[Stars\]'$'\r''$' "$ini" || fail "OK wrote no [Stars] section: $(cat -A "$ini")"
echo "the dialog shows, and OK writes the settings beside the foreign lines"

# A UTF-16 LE file, as Notepad and PowerShell write it: the dialog shows its values (OK writes
# them back unchanged, not the defaults), and the file stays UTF-16 with its foreign lines.
utf16() { printf "$1" | iconv -f UTF-8 -t UTF-16LE; }
foreign='; caf\xc3\xa9 \xe2\x98\x83\r\n[Orlix]\r\nX=-7\r\n'
{ printf '\xff\xfe'; utf16 "$foreign"; utf16 '[Stars]\r\nAmount=700\r\n'; } >"$ini"
open_and_press_ok
[ "$(head -c 2 "$ini" | od -An -tx1 | tr -d ' ')" = fffe ] || fail "the mark is gone: $(od -c "$ini" | head)"
text=$(tail -c +3 "$ini" | iconv -f UTF-16LE -t UTF-8) || fail "no longer UTF-16: $(od -c "$ini" | head)"
cmp -s <(head -c $((2 + $(utf16 "$foreign" | wc -c))) "$ini") <(printf '\xff\xfe'; utf16 "$foreign") ||
    fail "the lines before ours were not kept byte for byte: $(od -c "$ini" | head -n 8)"
for line in X=-7 Y=1 Z=1 '\[Stars\]' Amount=700 Enabled=0 Rotation=0; do
    grep -q "^$line"$'\r'"\$" <<<"$text" || fail "no $line in the UTF-16 file: $(cat -A <<<"$text")"
done
echo "a UTF-16 file is read, and OK keeps it UTF-16 with its foreign lines"
