#!/usr/bin/env bash
# Renders a matrix of frames (settings x sizes x ticks x seeds) with the Linux renderer and with
# the Windows one under Wine, and compares the PNG files byte for byte.
# Usage: compare-renders.sh LINUX_RENDER WINDOWS_RENDER.exe [WINE]
# Exit 77 (skipped) when the Linux renderer has not been built.
set -euo pipefail

linux=${1:?usage: compare-renders.sh LINUX_RENDER WINDOWS_RENDER.exe [WINE]}
windows=${2:?usage: compare-renders.sh LINUX_RENDER WINDOWS_RENDER.exe [WINE]}
wine=${3:-wine}
if [ ! -x "$linux" ]; then
    echo "compare-renders: no Linux renderer at $linux (build the Linux tree first)"
    exit 77
fi
export WINEDEBUG=${WINEDEBUG:--all} DBUS_SESSION_BUS_ADDRESS=disabled:
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree=;mshtml=;winemenubuilder.exe="}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 0700 "$work/runtime" "$work/ini" "$work/linux" "$work/windows"
export XDG_RUNTIME_DIR="$work/runtime"

write() {
    local name=$1
    shift
    printf '%s\r\n' "$@" >"$work/ini/$name.ini"
}
write plain '[Orlix]'
write fast '[Orlix]' 'X=-7' 'Y=10' 'Z=3'
write flying '[Orlix]' 'X=2' 'Y=-3' 'Z=5' '[Stars]' 'Enabled=1' 'Amount=999' 'StarSpeed=7'
write back '[Stars]' 'Enabled=1' 'Amount=300' 'Backwards=1' 'Rotation=1' 'StarSpeed=3'
write fixed '[Orlix]' 'X=4' 'Y=0' 'Z=-2' '[Stars]' 'Enabled=1' 'Fixed=1' 'Rotation=2' 'Amount=700'

jobs=()
for ini in "$work"/ini/*.ini; do
    name=$(basename "$ini" .ini)
    for size in 241x233 800x600; do
        for ticks in 1 90 400 5000; do
            for seed in 1 2; do
                jobs+=("$name-$size-t$ticks-s$seed.png --size $size --ticks $ticks --seed $seed --settings $ini")
            done
        done
    done
done

# One picture each way; Wine sees the Unix root as drive Z:.
render() {
    local png=$1
    shift
    local args=("$@")
    "$linux" "${args[@]}" --out "$work/linux/$png"
    args[7]="Z:${args[7]}"
    # Wine's own processes, started by the first run, keep the descriptors they were given:
    # a log of our own, not the caller's output, which would then stay open.
    "$wine" "$windows" "${args[@]}" --out "Z:$work/windows/$png" >>"$work/wine-$png.log" 2>&1 ||
        { cat "$work/wine-$png.log"; return 1; }
}
export -f render
export linux windows wine work
printf '%s\n' "${jobs[@]}" | xargs -P 4 -L 1 bash -c 'render "$@"' _

failed=0
for job in "${jobs[@]}"; do
    png=${job%% *}
    if ! cmp -s "$work/linux/$png" "$work/windows/$png"; then
        echo "compare-renders: $png differs"
        failed=1
    fi
done
echo "compare-renders: ${#jobs[@]} pictures compared"
exit $failed
