# Sourced by the package checks: make_packages BUILD VERSION FOLDER [CPACK-OPTIONS...] makes the
# Windows packages of BUILD into FOLDER, as `make windows` does, and sets name, zip and installer
# (empty when makensis is missing). fail MESSAGE ends the check. uninstall runs the installed
# uninstaller under Wine (wine_env done) and waits for its work.
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

make_packages() {
    local build=$1 version=$2 folder=$3 epoch
    shift 3
    name=orlixss-$version-win64
    # Each package strips its own copy of the saver; with a fixed time stamp in the PE header
    # the copies are the same bytes.
    epoch=$(git -C "$(dirname "${BASH_SOURCE[0]}")" log -1 --format=%ct 2>/dev/null || echo 0)
    (cd "$build" && SOURCE_DATE_EPOCH=$epoch cpack -C RelWithDebInfo -B "$folder" "$@" \
        >"$folder/cpack.log" 2>&1) || {
        cat "$folder/cpack.log" >&2
        fail "cpack failed"
    }
    zip=$folder/$name.zip
    [ -f "$zip" ] || fail "no $name.zip"
    installer=$folder/$name.exe
    [ -f "$installer" ] || installer=
}

uninstall() {
    local folder="$WINEPREFIX/drive_c/Program Files/Orlix Screen Saver"
    local saver=$WINEPREFIX/drive_c/windows/system32/orlixss.scr
    # The uninstaller copies itself away and returns at once: wait for the copy's work.
    wine 'C:\Program Files\Orlix Screen Saver\uninstall.exe' /S || fail "the uninstaller failed"
    for _ in $(seq 100); do
        [ -e "$folder" ] || [ -e "$saver" ] || return 0
        sleep 0.1
    done
    fail "the uninstaller left $(ls -d "$folder" "$saver" 2>/dev/null)"
}
