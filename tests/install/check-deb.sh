#!/bin/sh
# Builds the Debian package from a build tree into a temporary folder and checks what it holds:
# check-deb.sh BUILD_DIR VERSION
set -u
build=${1:?usage: check-deb.sh BUILD_DIR VERSION}
version=${2:?usage: check-deb.sh BUILD_DIR VERSION}
check=deb
. "$(dirname "$0")/checks.sh"

if ! cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack -G DEB failed" >&2
    exit 1
fi
deb=$work/orlixss_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
    ls "$work" >&2
    echo "FAIL: no $(basename "$deb")" >&2
    exit 1
fi

[ "$(dpkg-deb -f "$deb" Package)" = orlixss ] || fail "Package is not orlixss"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not $version"
# dpkg-shlibdeps has found the Qt libraries.
case "$(dpkg-deb -f "$deb" Depends)" in
*libqt6widgets6*) ;;
*) fail "Depends lacks libqt6widgets6: $(dpkg-deb -f "$deb" Depends)" ;;
esac

# Path, type and, for the link, its target, from the listing.
dpkg-deb -c "$deb" | awk '{
    type = $1 ~ /^l/ ? "link" : $1 ~ /^d/ ? "dir" : "file"
    $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print type, $0 }' >"$work/list"
expect() {
    grep -qxF -e "$1" "$work/list" || fail "the package lacks: $1"
}
expect "file ./usr/bin/orlixss"
expect "file ./usr/bin/orlixss-render"
expect "link ./usr/libexec/xscreensaver/orlixss -> ../../bin/orlixss"
expect "file ./usr/share/xscreensaver/config/orlixss.xml"
expect "file ./usr/share/applications/screensavers/orlixss.desktop"
expect "file ./usr/share/man/man6/orlixss.6.gz"
expect "file ./usr/share/man/man1/orlixss-render.1.gz"
expect "file ./usr/share/doc/orlixss/copyright"
expect "file ./usr/share/doc/orlixss/changelog.gz"
for size in 64 128 256; do
    expect "file ./usr/share/icons/hicolor/${size}x${size}/apps/orlixss.png"
done
if grep -v -e '^dir ' -e ' \./usr/' "$work/list" >&2; then
    fail "the package installs outside /usr"
fi

# The changelog's last entry is this version.
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/orlixss/changelog.gz | gzip -dc |
    head -n 1 | grep -q "^orlixss ($version) " ||
    fail "the changelog's first entry is not version $version"

# Debian's own checks: any error fails, warnings are shown.
if command -v lintian >/dev/null 2>&1; then
    lintian --no-cfg --fail-on error "$deb" >"$work/lintian.log" 2>&1
    status=$?
    grep -v -e '^N:' -e 'running with root privileges' "$work/lintian.log" >&2
    if grep -q '^E: ' "$work/lintian.log"; then
        fail "lintian reports errors"
    elif [ "$status" -ne 0 ]; then
        fail "lintian failed with status $status"
    fi
else
    fail "lintian missing (scripts/setup installs it)"
fi

finish "$(basename "$deb")"
