#!/bin/sh
# Installs a build into a temporary prefix and checks what lands there:
# check-install.sh BUILD_DIR
set -u
build=${1:?usage: check-install.sh BUILD_DIR}
check=install
. "$(dirname "$0")/checks.sh"
prefix=$work

if ! cmake --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1; then
    cat "$prefix/install.log" >&2
    fail "cmake --install failed"
    exit 1
fi

for program in orlixss orlixss-render; do
    if [ ! -f "$prefix/bin/$program" ] || [ ! -x "$prefix/bin/$program" ]; then
        fail "bin/$program missing or not executable"
    fi
done
[ ! -e "$prefix/bin/orlixss-icon" ] || fail "bin/orlixss-icon is a build tool, not for install"

# The value of a key in the [Desktop Entry] group.
entry_value() {
    awk -v key="$1" '
        /^\[/ { group = $0; next }
        group == "[Desktop Entry]" && index($0, key "=") == 1 {
            print substr($0, length(key) + 2); exit
        }' "$desktop"
}
desktop=$prefix/share/applications/screensavers/orlixss.desktop
if [ -f "$desktop" ]; then
    [ "$(entry_value Type)" = Application ] || fail "desktop entry: Type is not Application"
    [ "$(entry_value Name)" = "Orlix Screen Saver" ] || fail "desktop entry: wrong Name"
    # mate-screensaver looks the bare command up in its saver folders.
    [ "$(entry_value Exec)" = "orlixss --root" ] || fail "desktop entry: Exec is not orlixss --root"
    [ -z "$(entry_value NoDisplay)" ] || fail "desktop entry: NoDisplay hides it from the managers"
    case ";$(entry_value Categories)" in
    *\;Screensaver\;*) ;;
    *) fail "desktop entry: Categories lack Screensaver" ;;
    esac
    [ "$(entry_value Icon)" = orlixss ] || fail "desktop entry: Icon is not orlixss"
    if command -v desktop-file-validate >/dev/null 2>&1; then
        desktop-file-validate "$desktop" >&2 || fail "desktop-file-validate rejects the entry"
    fi
else
    fail "share/applications/screensavers/orlixss.desktop missing"
fi

xml=$prefix/share/xscreensaver/config/orlixss.xml
if [ -f "$xml" ]; then
    if command -v xmllint >/dev/null 2>&1; then
        xmllint --noout "$xml" || fail "xmllint rejects $xml"
    else
        fail "xmllint missing (scripts/setup installs libxml2-utils)"
    fi
    grep -q '<screensaver name="orlixss"' "$xml" || fail "xml: not the orlixss screensaver"
    # The page leaves out what stands at its default: the run must not take that from the file.
    grep -q '<command arg="--root"/>' "$xml" || fail "xml: command is not orlixss --root"
    grep -q '<command arg="--factory-settings"/>' "$xml" ||
        fail "xml: command does not start from the factory settings"
    # XScreenSaver shows the description's first paragraph under the preview.
    first=$(awk '/<_description>/ { on = 1; next } on && NF { print; exit }' "$xml")
    case "$first" in
    *cube*) ;;
    *) fail "xml: the description does not start with what the saver shows: $first" ;;
    esac
else
    fail "share/xscreensaver/config/orlixss.xml missing"
fi

# A relative link, so that it holds wherever the prefix is moved.
link=$prefix/libexec/xscreensaver/orlixss
if [ -L "$link" ]; then
    case "$(readlink "$link")" in
    /*) fail "libexec/xscreensaver/orlixss is an absolute link" ;;
    esac
    [ "$(readlink -f "$link")" = "$(readlink -f "$prefix/bin/orlixss")" ] ||
        fail "libexec/xscreensaver/orlixss does not resolve to bin/orlixss"
else
    fail "libexec/xscreensaver/orlixss missing or not a link"
fi

# check_man FILE TITLE SECTION HEADING...: a compressed manual page, its header and headings.
check_man() {
    man=$prefix/share/man/man$3/$1.$3.gz
    if [ ! -f "$man" ]; then
        fail "share/man/man$3/$1.$3.gz missing"
        return
    fi
    page=$work/$1.$3
    gzip -dc "$man" >"$page" || fail "$1.$3.gz is not gzip"
    grep -q "^\.TH $2 $3 " "$page" || fail "man page $1: no .TH $2 $3 header"
    if command -v groff >/dev/null 2>&1; then
        warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
        [ -z "$warnings" ] || fail "groff warns on the man page $1: $warnings"
        text=$(groff -man -Tascii -P-bcou "$page" 2>/dev/null)
        shift 3
        for heading in "$@"; do
            printf '%s\n' "$text" | grep -q "^$heading" || fail "man page: no $heading section"
        done
    fi
}
check_man orlixss ORLIXSS 6 NAME SYNOPSIS DESCRIPTION FILES "EXIT STATUS"
check_man orlixss-render 'ORLIXSS\\-RENDER' 1 NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS"

# Width and height from the IHDR chunk: bytes 16..23, big-endian.
png_size() {
    signature=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
    [ "$signature" = 89504e470d0a1a0a ] || return 1
    # shellcheck disable=SC2046 # eight numbers, split on purpose
    set -- $(od -An -tu1 -j16 -N8 "$1")
    echo "$(($1 * 16777216 + $2 * 65536 + $3 * 256 + $4))x$(($5 * 16777216 + $6 * 65536 + $7 * 256 + $8))"
}
for size in 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/orlixss.png
    if [ -f "$icon" ]; then
        actual=$(png_size "$icon") || actual="not a PNG"
        [ "$actual" = "${size}x${size}" ] || fail "$icon is $actual, not ${size}x${size}"
    else
        fail "share/icons/hicolor/${size}x${size}/apps/orlixss.png missing"
    fi
done

finish "install into $prefix"
