# Sourced by the harness's scripts and by test scripts that start Wine programs themselves:
# the Windows build's own Wine prefix and the quiet, self-contained Wine environment.
#
#   ORLIXSS_WINE_BUILD   the Windows build folder (set on every test by tests/windows); when
#                        unset, the caller passes it as the first argument of wine_env
#   DISPLAY              "wine-harness" (what tests/windows gives every test) becomes the
#                        harness's Xvfb while it runs (harness.sh start), and no display when it
#                        does not; a test that unsets DISPLAY runs without one, and one that sets
#                        its own keeps it. No test draws on the developer's screen.
#   ORLIXSS_WINE_PREFIX  another prefix of the build than the shared one, with its own state
#                        folder, for a session that needs another screen or DPI

wine_env() {
    local build=${1:-${ORLIXSS_WINE_BUILD:-}}
    if [ -z "$build" ]; then
        echo "wine harness: no build folder (set ORLIXSS_WINE_BUILD)" >&2
        return 1
    fi
    build=$(cd "$build" && pwd) || return 1
    export ORLIXSS_WINE_BUILD=$build
    export WINEPREFIX=${ORLIXSS_WINE_PREFIX:-$build/wine-prefix}
    export WINEARCH=win64
    export WINEDEBUG=-all
    # No Mono or Gecko installer prompts, no menu entries and desktop files of the prefix.
    export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="
    # Otherwise Wine autolaunches a session bus that outlives the tests.
    export DBUS_SESSION_BUS_ADDRESS=disabled:
    WINE_HARNESS_STATE=$build/wine-harness${ORLIXSS_WINE_PREFIX:+-$(basename "$WINEPREFIX")}
    if [ "${DISPLAY:-}" = wine-harness ]; then
        if [ -s "$WINE_HARNESS_STATE/display" ]; then
            DISPLAY=$(cat "$WINE_HARNESS_STATE/display")
            export DISPLAY
        else
            unset DISPLAY
        fi
    fi
}

# Makes the prefix when it is missing or half made (a run interrupted during wineboot leaves
# no ready mark), under a lock that the kernel drops with its holder.
wine_prefix_ready() {
    if [ -f "$WINEPREFIX/.orlixss-ready" ]; then
        return 0
    fi
    mkdir -p "$WINE_HARNESS_STATE"
    (
        flock 9
        if [ -f "$WINEPREFIX/.orlixss-ready" ]; then
            exit 0
        fi
        # The folder and the name of its server (the file "wineserver", by which Wine's
        # programs find it) stay: a server may already run for the prefix.
        mkdir -p "$WINEPREFIX"
        find "$WINEPREFIX" -mindepth 1 ! -path "$WINEPREFIX/wineserver" -delete
        # The services that wineboot leaves running must not hold the lock.
        wineboot -i 9>&- >"$WINE_HARNESS_STATE/wineboot.log" 2>&1 || {
            echo "wine harness: wineboot -i failed:" >&2
            tail -n 20 "$WINE_HARNESS_STATE/wineboot.log" >&2
            exit 1
        }
        touch "$WINEPREFIX/.orlixss-ready"
    ) 9>"$WINE_HARNESS_STATE/prefix.lock"
}
