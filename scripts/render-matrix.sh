#!/usr/bin/env bash
# Renders a matrix of saver frames with orlixss-render: settings x sizes x ticks x seeds, one
# PNG each, named settings-WxH-tTICKS-sSEED.png. Two runs of different builds into two folders
# compare with `cmp` (or scripts/diff-renders.py, which also says where the pixels differ).
# Usage: scripts/render-matrix.sh OUTDIR [RENDER]   (RENDER defaults to build/bin/orlixss-render)
set -euo pipefail

out=${1:?usage: scripts/render-matrix.sh OUTDIR [RENDER]}
render=${2:-build/bin/orlixss-render}
mkdir -p "$out"
settings=$(mktemp -d)
export XDG_RUNTIME_DIR="$settings" # mktemp -d makes it 0700: Qt takes it quietly
trap 'rm -rf "$settings"' EXIT

# name, then the settings file's lines
write() {
    local name=$1
    shift
    printf '%s\n' "$@" >"$settings/$name.ini"
}
write plain
write slow '[Orlix]' 'X=0' 'Y=1' 'Z=0'
write fast '[Orlix]' 'X=-7' 'Y=10' 'Z=3'
write flying '[Orlix]' 'X=2' 'Y=-3' 'Z=5' '[Stars]' 'Enabled=1' 'Amount=999' 'StarSpeed=7'
write back '[Stars]' 'Enabled=1' 'Amount=300' 'Backwards=1' 'Rotation=1' 'StarSpeed=3'
write fixed '[Orlix]' 'X=4' 'Y=0' 'Z=-2' '[Stars]' 'Enabled=1' 'Fixed=1' 'Rotation=2' 'Amount=700'

count=0
for ini in "$settings"/*.ini; do
    name=$(basename "$ini" .ini)
    for size in 241x233 320x240 640x480 1280x800; do
        for ticks in 1 17 90 400; do
            for seed in 1 2; do
                "$render" --size "$size" --ticks "$ticks" --seed "$seed" --settings "$ini" \
                    --out "$out/$name-$size-t$ticks-s$seed.png"
                count=$((count + 1))
            done
        done
    done
done
echo "render-matrix: $count renders in $out"
