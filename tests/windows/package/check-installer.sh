#!/usr/bin/env bash
# check-installer.sh BUILD VERSION IDLE.exe: makes the installer and runs it under Wine, silently.
# It puts the saver into System32, where the screen-saver settings list it, with an uninstall
# entry of the right size, and makes it the current screen saver only when asked (/CURRENT). An
# install that cannot write a file ends with status 2 and changes nothing; a saver held by a
# running copy is replaced when Windows restarts (status 3010). The uninstaller takes the saver,
# its folder and entry away, and the current screen saver only when it is this one.
set -euo pipefail
build=$1
version=$2
idle=$3
here=$(dirname "$(readlink -f "$0")")
. "$here/packages.sh"
. "$ORLIXSS_WINE_HARNESS/env.sh"
wine_env "$build"

system32=$WINEPREFIX/drive_c/windows/system32
saver_path=$system32/orlixss.scr
folder="$WINEPREFIX/drive_c/Program Files/Orlix Screen Saver"
desktop='HKCU\Control Panel\Desktop'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orlixss'
session_manager='HKLM\System\CurrentControlSet\Control\Session Manager'
other='C:\windows\system32\other.scr'

value_of() { # KEY NAME: the value's data, or nothing when it is missing
    { wine reg query "$1" /v "$2" 2>/dev/null || true; } | tr -d '\r' |
        sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
set_value() { # KEY NAME DATA, or KEY NAME to delete it
    if [ $# -eq 3 ]; then
        wine reg add "$1" /v "$2" /d "$3" /f >/dev/null
    else
        wine reg delete "$1" /v "$2" /f >/dev/null 2>&1 || true
    fi
}

# What an install may change: the saver and its neighbour, the program folder, the uninstall
# entry and the current screen saver.
snapshot() {
    if [ -d "$saver_path" ]; then
        echo "saver: a folder"
    elif [ -f "$saver_path" ]; then
        echo "saver: $(md5sum <"$saver_path")"
    else
        echo "saver: none"
    fi
    if [ -e "$saver_path.new" ]; then echo "and orlixss.scr.new"; fi
    if [ -d "$folder" ]; then
        (cd "$folder" && find . -type f -exec md5sum {} + | sort)
    elif [ -e "$folder" ]; then
        echo "program folder: a file"
    fi
    { wine reg query "$uninstall_key" 2>/dev/null || true; } | tr -d '\r' | sed '/^$/d' | sort
    echo "current: $(value_of "$desktop" SCRNSAVE.EXE)"
}

install() { # ARGUMENTS...: runs the installer; status is its exit status
    status=0
    wine "$installer" "$@" || status=$?
}

# System32\orlixss.scr as a copy of the idle program, running until stop_copy: a saver in use.
copy_pid=
start_copy() {
    cp "$idle" "$saver_path"
    rm -f "$work/copy.fifo"
    mkfifo "$work/copy.fifo"
    exec 7<>"$work/copy.fifo"
    wine 'C:\windows\system32\orlixss.scr' <"$work/copy.fifo" >"$work/copy.log" 2>&1 7>&- &
    copy_pid=$!
    for _ in $(seq 100); do
        grep -q ready "$work/copy.log" && return 0
        sleep 0.1
    done
    fail "the running copy did not start: $(cat "$work/copy.log")"
}
stop_copy() {
    exec 7>&-
    wait "$copy_pid" || true
    copy_pid=
}

# chattr +i: not even root may change the file or folder, as an ACL that denies writing would.
protected=()
protect() {
    chattr +i "$1"
    protected+=("$1")
}
unprotect_all() {
    for path in "${protected[@]}"; do chattr -i "$path" 2>/dev/null || true; done
    protected=()
}

# No saver, folder, entry or pending rename of an earlier run, including an interrupted one.
clean_slate() {
    chattr -i "$system32" "$saver_path" 2>/dev/null || true
    rm -rf "$saver_path" "$saver_path.new" "$folder"
    wine reg delete "$uninstall_key" /f >/dev/null 2>&1 || true
    set_value "$session_manager" PendingFileRenameOperations
}

work=$(mktemp -d)
current_before=$(value_of "$desktop" SCRNSAVE.EXE)
active_before=$(value_of "$desktop" ScreenSaveActive)
cleanup() {
    if [ -n "$copy_pid" ]; then stop_copy; fi
    unprotect_all
    clean_slate
    set_value "$desktop" SCRNSAVE.EXE ${current_before:+"$current_before"}
    set_value "$desktop" ScreenSaveActive ${active_before:+"$active_before"}
    rm -rf "$work"
}
trap cleanup EXIT
make_packages "$build" "$version" "$work"
if [ -z "$installer" ]; then
    echo "no installer (makensis missing): not checked"
    exit 77
fi
mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip")
saver=$work/zip/$name/orlixss.scr
clean_slate

# A silent install: the saver where the settings list it, the uninstall entry with the size of
# what was installed, and the current screen saver left as it was.
set_value "$desktop" SCRNSAVE.EXE "$other"
install /S
[ "$status" -eq 0 ] || fail "the silent install ended with $status"
cmp -s "$saver" "$saver_path" || fail "the installer did not put orlixss.scr into System32"
[ ! -e "$saver_path.new" ] || fail "the installer left orlixss.scr.new"
for file in uninstall.exe README.txt LICENSE.txt; do
    [ -f "$folder/$file" ] || fail "no $file in Program Files\\Orlix Screen Saver"
done
[ "$(value_of "$desktop" SCRNSAVE.EXE)" = "$other" ] ||
    fail "a silent install without /CURRENT changed the current screen saver"
[ "$(value_of "$uninstall_key" DisplayName)" = "Orlix Screen Saver" ] ||
    fail "the uninstall entry's name is '$(value_of "$uninstall_key" DisplayName)'"
[ "$(value_of "$uninstall_key" DisplayVersion)" = "$version" ] || fail "the entry's version is wrong"
bytes=$(cat "$saver_path" "$folder"/* | wc -c)
size=$(value_of "$uninstall_key" EstimatedSize)
[ -n "$size" ] && [ $((size)) -eq $(((bytes + 1023) / 1024)) ] ||
    fail "the entry's EstimatedSize is '$size', not the $bytes bytes installed in KB"

# /CURRENT makes it the current screen saver and turns the screen saver on.
install /S /CURRENT
[ "$status" -eq 0 ] || fail "the install with /CURRENT ended with $status"
current=$(value_of "$desktop" SCRNSAVE.EXE)
[ "${current,,}" = 'c:\windows\system32\orlixss.scr' ] ||
    fail "with /CURRENT the current screen saver is '$current', not the installed one"
[ "$(value_of "$desktop" ScreenSaveActive)" = 1 ] || fail "the screen saver is not turned on"

# The uninstaller takes all of it away; another current screen saver chosen since stays.
uninstall
[ -z "$(value_of "$desktop" SCRNSAVE.EXE)" ] || fail "the uninstaller left the current screen saver"
[ -z "$(value_of "$uninstall_key" UninstallString)" ] || fail "the uninstaller left its entry"
install /S /CURRENT
set_value "$desktop" SCRNSAVE.EXE "$other"
uninstall
[ "$(value_of "$desktop" SCRNSAVE.EXE)" = "$other" ] ||
    fail "the uninstaller removed another current screen saver"

# Installs that cannot write a file: status 2, and the saver, its folder, the entry and the
# current screen saver exactly as before. "old" is an earlier install whose saver has other
# bytes and whose entry another version.
old_install() {
    install /S
    cp "$idle" "$saver_path"
    set_value "$uninstall_key" DisplayVersion 0.9
}
cases=(
    "a folder in the saver's place|mkdir '$saver_path'"
    "an old saver that may not be replaced|old_install; protect '$saver_path'"
    "System32 closed to new files|old_install; protect '$system32'"
    "a file in the program folder's place|touch '$folder'"
)
for case in "${cases[@]}"; do
    what=${case%%|*}
    eval "${case#*|}"
    before=$(snapshot)
    install /S /CURRENT
    after=$(snapshot)
    unprotect_all
    [ "$status" -eq 2 ] || fail "$what: the install ended with $status, not 2"
    [ "$after" = "$before" ] ||
        fail "$what: the failed install changed"$'\n'"$before"$'\n'"into"$'\n'"$after"
    clean_slate
done

# A saver held by a running copy (the settings' preview, say): the new one waits beside it and
# takes its place when Windows restarts (wineboot -r does what the restart does); the installer
# ends with 3010, which the Unix side sees modulo 256.
old_install
start_copy
install /S
[ "$status" -eq $((3010 % 256)) ] || fail "the install over a running saver ended with $status"
cmp -s "$idle" "$saver_path" || fail "the saver in use was changed"
cmp -s "$saver" "$saver_path.new" || fail "no new saver waits beside the one in use"
pending=$(value_of "$session_manager" PendingFileRenameOperations)
[[ "${pending,,}" == *'orlixss.scr.new\0!\??\c:\windows\system32\orlixss.scr'* ]] ||
    fail "no replacement at restart is arranged: '$pending'"
[ "$(value_of "$uninstall_key" DisplayVersion)" = "$version" ] ||
    fail "the install over a running saver did not write its entry"
stop_copy
wineboot -r </dev/null >/dev/null 2>&1 || fail "wineboot -r failed"
cmp -s "$saver" "$saver_path" || fail "the restart did not put the new saver in place"
[ ! -e "$saver_path.new" ] || fail "the restart left orlixss.scr.new"

echo "installer of $version: installs, /CURRENT, failures and a saver in use as expected"
