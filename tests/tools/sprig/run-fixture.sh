#!/bin/sh
# Runs one Sprig fixture through the sprig tool. NAME.sprig is executed from source, then compiled
# into a unit that is listed and executed in turn; both runs must print NAME.expected (nothing when
# it is absent) and exit with status 0, or, when NAME.error exists, exit with status 1 and write
# each line of NAME.error somewhere on standard error. A fixture that does not compile must have
# a NAME.error, whose lines the compile reports too.
# Usage: run-fixture.sh SPRIG NAME.sprig
set -u
sprig="$1"
source="$2"
base="${source%.sprig}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

expected_status=0
[ -f "$base.error" ] && expected_status=1

fail() {
    echo "$1"
    [ -s "$work/err" ] && { echo "--- standard error:"; cat "$work/err"; }
    exit 1
}

check_errors() {
    [ -f "$base.error" ] || return 0
    while IFS= read -r line; do
        grep -qF -- "$line" "$work/err" || fail "$1: standard error lacks: $line"
    done < "$base.error"
}

check_run() {
    [ "$status" = "$expected_status" ] || fail "$1: exit status $status, expected $expected_status"
    if [ -f "$base.expected" ]; then
        cmp -s "$base.expected" "$work/out" || { diff "$base.expected" "$work/out"; fail "$1: standard output differs"; }
    elif [ -s "$work/out" ]; then
        cat "$work/out"
        fail "$1: printed something, nothing expected"
    fi
    check_errors "$1"
}

"$sprig" exec "$source" > "$work/out" 2> "$work/err"
status=$?
check_run "exec $source"

"$sprig" compile "$source" -o "$work/unit.sprk" > "$work/out" 2> "$work/err"
status=$?
if [ "$status" != 0 ]; then
    [ "$status" = 1 ] || fail "compile $source: exit status $status"
    [ -f "$base.error" ] || fail "compile $source: the fixture does not compile"
    [ ! -f "$work/unit.sprk" ] || fail "compile $source: a unit was written for a failed compile"
    check_errors "compile $source"
    exit 0
fi

"$sprig" list "$work/unit.sprk" > "$work/listing" 2> "$work/err" || fail "list: exit status $?"
grep -q '^function \$root\$' "$work/listing" || fail "list: no root function in the listing"

"$sprig" exec "$work/unit.sprk" > "$work/out" 2> "$work/err"
status=$?
check_run "exec of the compiled unit"
exit 0
