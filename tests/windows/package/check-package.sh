#!/usr/bin/env bash
# check-package.sh BUILD VERSION OBJDUMP WINDRES: makes the Windows packages into a temporary
# folder and checks them. The ZIP holds the saver and the read-me alone; the saver is a stripped
# 64-bit GUI program that imports system DLLs only and carries the icon and the version block
# that the screen-saver list shows. The installer, run under Wine, puts the saver into System32
# and makes it the current screen saver; its uninstaller takes both away again, but leaves a
# current screen saver that is another one.
set -euo pipefail
build=$1
version=$2
objdump=$3
windres=$4
. "$ORLIXSS_WINE_HARNESS/env.sh"
wine_env "$build"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Each package strips its own copy of the saver; with a fixed time stamp in the PE header the
# copies are the same bytes (make windows does the same).
epoch=$(git -C "$(dirname "$0")" log -1 --format=%ct 2>/dev/null || echo 0)
(cd "$build" && SOURCE_DATE_EPOCH=$epoch cpack -C RelWithDebInfo -B "$work" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log" >&2
    fail "cpack failed"
}
name=orlixss-$version-win64
zip=$work/$name.zip
[ -f "$zip" ] || fail "no $name.zip"

# The ZIP: one folder with the saver and the read-me, nothing else.
listing=$(cmake -E tar tf "$zip" | grep -v '/$' | sort)
expected=$(printf '%s\n' "$name/README.txt" "$name/orlixss.scr")
[ "$listing" = "$expected" ] || fail "the ZIP holds"$'\n'"$listing"$'\n'"instead of"$'\n'"$expected"
mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip")
saver=$work/zip/$name/orlixss.scr
readme=$work/zip/$name/README.txt
lines=$(wc -l <"$readme")
[ "$lines" -gt 0 ] && [ "$(grep -c $'\r$' "$readme")" -eq "$lines" ] ||
    fail "README.txt has lines without CRLF"
grep -qF '%APPDATA%\ORLIXSS.INI' "$readme" || fail "README.txt does not say where the settings live"

# The saver: PE32+, x86-64, GUI subsystem, no debug sections, system DLLs only.
headers=$("$objdump" -p "$saver")
grep -q 'file format pei-x86-64' <<<"$headers" || fail "orlixss.scr is not a 64-bit PE file"
grep -qE '^Magic[[:space:]]+020b' <<<"$headers" || fail "orlixss.scr is not PE32+"
grep -qE '^Subsystem[[:space:]]+00000002' <<<"$headers" || fail "orlixss.scr is not a GUI program"
if "$objdump" -h "$saver" | grep -q '\.debug'; then
    fail "orlixss.scr in the ZIP keeps its debug information"
fi
system_dlls=" kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll
    comctl32.dll comdlg32.dll msvcrt.dll shlwapi.dll uxtheme.dll dwmapi.dll winmm.dll version.dll
    imm32.dll msimg32.dll shcore.dll bcrypt.dll ntdll.dll ws2_32.dll "
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr '[:upper:]' '[:lower:]')
[ -n "$imports" ] || fail "orlixss.scr imports nothing?"
for dll in $imports; do
    [[ "$system_dlls" == *" $dll"[[:space:]]* ]] || fail "orlixss.scr imports $dll, not a system DLL"
done

# Its resources: the icon group MAINICON with the small, large and extra-large images, and the
# version block.
resources=$("$windres" -i "$saver" -O rc 2>/dev/null) || fail "windres cannot read orlixss.scr"
group=$(sed -n '/^"MAINICON" 14/,/^END/p' <<<"$resources")
[ -n "$group" ] || fail "orlixss.scr has no MAINICON icon group"
for side in '\020\020' '\040\040' '\060\060' '\000\000'; do
    grep -qF "\"$side\\000\\000\", 1, 32," <<<"$group" || fail "MAINICON lacks the image $side"
done
IFS=. read -r -a parts <<<"$version"
while [ ${#parts[@]} -lt 4 ]; do parts+=(0); done
file_version="FILEVERSION ${parts[0]}, ${parts[1]}, ${parts[2]}, ${parts[3]}"
grep -qF "$file_version" <<<"$resources" || fail "no $file_version in the version block"
for value in '"FileDescription", "Orlix Screen Saver"' '"OriginalFilename", "orlixss.scr"' \
    "\"ProductVersion\", \"$version"; do
    grep -qF "VALUE $value" <<<"$resources" || fail "no VALUE $value in the version block"
done

# The installer, when NSIS was there to make it.
installer=$work/$name.exe
if [ ! -f "$installer" ]; then
    echo "no installer (makensis missing): not checked"
    exit 0
fi
system32=$WINEPREFIX/drive_c/windows/system32
desktop='HKCU\Control Panel\Desktop'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orlixss'
folder=$WINEPREFIX/drive_c/Program\ Files/Orlixss
value_of() { # KEY NAME: the value's data, or nothing when it is missing
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$2 *REG_[A-Z_]* *//p" || true
}
uninstall() {
    # The uninstaller copies itself away and returns at once: wait for the copy's work.
    wine 'C:\Program Files\Orlixss\uninstall.exe' /S || fail "the uninstaller failed"
    for _ in $(seq 100); do
        [ -e "$folder" ] || [ -e "$system32/orlixss.scr" ] || return 0
        sleep 0.1
    done
    fail "the uninstaller left $(ls -d "$folder" "$system32/orlixss.scr" 2>/dev/null)"
}
# The prefix is the other tests' too: what the installer changes is put back at the end.
before=$(value_of "$desktop" SCRNSAVE.EXE)
active_before=$(value_of "$desktop" ScreenSaveActive)

wine "$installer" /S || fail "the installer failed"
cmp -s "$saver" "$system32/orlixss.scr" || fail "the installer did not put orlixss.scr into System32"
[ -f "$folder/uninstall.exe" ] || fail "no uninstaller in Program Files\\Orlixss"
current=$(value_of "$desktop" SCRNSAVE.EXE)
[ "${current,,}" = 'c:\windows\system32\orlixss.scr' ] ||
    fail "the current screen saver is '$current', not the installed one"
[ "$(value_of "$desktop" ScreenSaveActive)" = 1 ] || fail "the screen saver is not turned on"
[ -n "$(value_of "$uninstall_key" UninstallString)" ] || fail "no entry in the uninstall list"
uninstall
[ -z "$(value_of "$desktop" SCRNSAVE.EXE)" ] || fail "the uninstaller left the current screen saver"
[ -z "$(value_of "$uninstall_key" UninstallString)" ] || fail "the uninstaller left its entry"

# Another current screen saver chosen since stays.
wine "$installer" /S || fail "the installer failed"
wine reg add "$desktop" /v SCRNSAVE.EXE /d 'C:\windows\system32\other.scr' /f >/dev/null
uninstall
[ "$(value_of "$desktop" SCRNSAVE.EXE)" = 'C:\windows\system32\other.scr' ] ||
    fail "the uninstaller removed another current screen saver"
if [ -n "$before" ]; then
    wine reg add "$desktop" /v SCRNSAVE.EXE /d "$before" /f >/dev/null
else
    wine reg delete "$desktop" /v SCRNSAVE.EXE /f >/dev/null
fi
if [ -n "$active_before" ]; then
    wine reg add "$desktop" /v ScreenSaveActive /d "$active_before" /f >/dev/null
else
    wine reg delete "$desktop" /v ScreenSaveActive /f >/dev/null
fi
echo "packages of $version: ZIP, saver and installer as expected"
