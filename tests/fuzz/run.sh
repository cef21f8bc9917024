#!/usr/bin/env bash
# Builds the settings-file fuzz target with clang into build-fuzz/ and runs it for a bounded
# time (default 60 s) on a scratch copy of the seed corpus. Exits non-zero on a crash, a leak
# or a broken invariant; the input that did it is kept in build-fuzz/artifacts/.
#   tests/fuzz/run.sh [seconds]
set -euo pipefail

seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build-fuzz"

cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 4 >/dev/null

# The run grows its own corpus; the committed seeds stay as they are.
corpus=$(mktemp -d "${TMPDIR:-/tmp}/orlixss-fuzz-corpus-XXXXXX")
trap 'rm -rf "$corpus"' EXIT
cp "$here"/corpus/* "$corpus"/
mkdir -p "$build/artifacts"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

echo "fuzz_inifile: ${seconds} s on $(ls "$corpus" | wc -l) seeds"
status=0
"$build/fuzz_inifile" -max_total_time="$seconds" -detect_leaks=1 -max_len=4096 \
    -dict="$here/inifile.dict" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/" "$corpus" || status=$?
echo "fuzz_inifile: corpus grew to $(ls "$corpus" | wc -l) inputs"
if [ "$status" -ne 0 ]; then
    echo "fuzz_inifile: FAILED (exit $status); inputs in $build/artifacts/" >&2
fi
exit "$status"
