#!/usr/bin/env bash
# check-package.sh BUILD VERSION OBJDUMP WINDRES: makes the Windows packages into a temporary
# folder and checks what they hold. The ZIP holds the saver, the read-me and the licence alone;
# the saver is a stripped 64-bit GUI program that imports system DLLs only and carries the icon
# and the version block that the screen-saver list shows. The installer carries a version block
# of its own. (check-installer.sh runs the installer under Wine.)
set -euo pipefail
build=$1
version=$2
objdump=$3
windres=$4
here=$(dirname "$(readlink -f "$0")")
source=$(readlink -f "$here/../../..")
. "$here/packages.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_packages "$build" "$version" "$work"

# The ZIP: one folder with the saver, the read-me and the licence, nothing else.
listing=$(cmake -E tar tf "$zip" | grep -v '/$' | sort)
expected=$(printf '%s\n' "$name/LICENSE.txt" "$name/README.txt" "$name/orlixss.scr")
[ "$listing" = "$expected" ] || fail "the ZIP holds"$'\n'"$listing"$'\n'"instead of"$'\n'"$expected"
mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip")
saver=$work/zip/$name/orlixss.scr
readme=$work/zip/$name/README.txt
for text in README.txt LICENSE.txt; do
    file=$work/zip/$name/$text
    lines=$(wc -l <"$file")
    [ "$lines" -gt 0 ] && [ "$(grep -c $'\r$' "$file")" -eq "$lines" ] ||
        fail "$text has lines without CRLF"
done
# The licence is the source tree's, word for word.
cmp -s <(tr -d '\r' <"$work/zip/$name/LICENSE.txt") "$source/LICENSE" ||
    fail "LICENSE.txt is not the tree's LICENSE"

# The read-me: its title underlined to the title's length, and what a user needs to know, in the
# words that say it.
title=$(sed -n '1s/\r$//p' "$readme")
underline=$(sed -n '2s/\r$//p' "$readme")
[[ "$underline" =~ ^=+$ ]] && [ ${#underline} -eq ${#title} ] ||
    fail "README.txt's underline (${#underline}) is not its title's length (${#title})"
[[ "$title" == "Orlix Screen Saver $version "* ]] || fail "README.txt's title is '$title'"
text=$(tr -d '\r' <"$readme" | tr -s ' \n' '  ')
end_rule='A key, a mouse button, switching to another window, or a horizontal mouse move of more'
for phrase in 'extract it first' 'right-click orlixss.scr and choose "Install"' \
    "orlixss-$version-win64.exe" '/CURRENT' 'Choose and preview' '"Settings..."' \
    '%APPDATA%\ORLIXSS.INI' "$end_rule than 5 pixels" 'Uninstall' '"Unknown publisher"' \
    'LICENSE.txt'; do
    [[ "$text" == *"$phrase"* ]] || fail "README.txt does not say: $phrase"
done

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

# The installer's own version block: the product's name, publisher, copyright and version.
if [ -z "$installer" ]; then
    echo "no installer (makensis missing): not checked"
    exit 0
fi
resources=$("$windres" -i "$installer" -O rc 2>/dev/null) || fail "windres cannot read $name.exe"
grep -qF "$file_version" <<<"$resources" || fail "no $file_version in the installer's version block"
copyright=$(grep -m1 '^Copyright ' "$source/LICENSE")
company=$(sed -E 's/^Copyright \([cC]\) [0-9, -]+ //' <<<"$copyright")
for value in '"ProductName", "Orlix Screen Saver"' "\"CompanyName\", \"$company\"" \
    "\"LegalCopyright\", \"$copyright\"" '"FileDescription", "Orlix Screen Saver Setup"' \
    "\"FileVersion\", \"$version\"" "\"ProductVersion\", \"$version\""; do
    grep -qF "VALUE $value" <<<"$resources" || fail "no VALUE $value in the installer's version block"
done
echo "packages of $version: ZIP, saver, read-me, licence and installer's version block as expected"
