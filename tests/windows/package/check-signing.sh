#!/usr/bin/env bash
# check-signing.sh BUILD VERSION: makes the packages with a throw-away code-signing certificate
# given to cpack, as the cache variables ORLIXSS_SIGN_CERT and ORLIXSS_SIGN_KEY give it, and checks
# that the saver in the ZIP, the installer and the uninstaller it writes carry a signature of that
# certificate, and that the signed installer still runs under Wine. Without osslsigncode or
# openssl it is skipped (status 77): the default build signs nothing and needs neither.
set -euo pipefail
build=$1
version=$2
here=$(dirname "$(readlink -f "$0")")
. "$here/packages.sh"
for tool in osslsigncode openssl; do
    if ! command -v $tool >/dev/null; then
        echo "no $tool: signing not checked"
        exit 77
    fi
done
. "$ORLIXSS_WINE_HARNESS/env.sh"
wine_env "$build"

work=$(mktemp -d)
folder="$WINEPREFIX/drive_c/Program Files/Orlix Screen Saver"
cleanup() {
    if [ -e "$folder/uninstall.exe" ]; then uninstall; fi
    rm -rf "$work"
}
trap cleanup EXIT
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=orlixss test signer" \
    -addext extendedKeyUsage=codeSigning -addext keyUsage=digitalSignature \
    -keyout "$work/key.pem" -out "$work/cert.pem" 2>"$work/openssl.log" || {
    cat "$work/openssl.log" >&2
    fail "openssl cannot make a certificate"
}
mkdir "$work/packages"
make_packages "$build" "$version" "$work/packages" -D "CPACK_ORLIXSS_SIGN_CERT=$work/cert.pem" \
    -D "CPACK_ORLIXSS_SIGN_KEY=$work/key.pem"
signed() { # FILE: verified against the throw-away certificate
    osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.log" 2>&1 || {
        cat "$work/verify.log" >&2
        fail "$(basename "$1") is not signed"
    }
}
mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip")
signed "$work/zip/$name/orlixss.scr"
if [ -z "$installer" ]; then
    echo "no installer (makensis missing): only the ZIP checked"
    exit 0
fi
signed "$installer"

# The signed installer passes its own integrity check and writes a signed uninstaller.
status=0
wine "$installer" /S || status=$?
[ "$status" -eq 0 ] || fail "the signed installer ended with $status"
signed "$folder/uninstall.exe"
signed "$WINEPREFIX/drive_c/windows/system32/orlixss.scr"
echo "signed packages of $version: saver, installer and uninstaller carry the signature"
