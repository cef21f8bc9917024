# Sourced by the install checks after they set $check: a temporary folder $work, removed at
# exit, and a count of failures that `finish` turns into the exit status.
work=$(mktemp -d "${TMPDIR:-/tmp}/orlixss-${check:?}.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# finish WHAT: the last line of a check.
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) of $1 failed" >&2
        exit 1
    fi
    echo "$1: all files in place"
}
