#!/bin/sh
# `pux pp` (the tool's path is the first argument): prints the preprocessed text line for line,
# and reports a preprocessor error on standard error with exit status 1.
set -eu
pux="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

printf '#define TWICE(x) ($a + $a)\nvalue = TWICE(3) // comment\n#ifdef MISSING\nhidden\n#endif\nlast\n' > good.sprig
"$pux" pp good.sprig > out 2> err || fail "pux pp good.sprig exited $?"
[ "$(wc -l < out)" -eq 6 ] || fail "line count changed: $(cat out)"
grep -q '^value = (3 + 3) *$' out || fail "macro not expanded: $(cat out)"
grep -q hidden out && fail "skipped block was printed"
grep -q '^last$' out || fail "last line lost"

printf 'fine\n#endif\n' > bad.sprig
status=0
"$pux" pp bad.sprig > out 2> err || status=$?
[ "$status" -eq 1 ] || fail "error exit status $status"
grep -q "Internal Preprocessor error: [0-9]* (bad.sprig:2)" err || fail "no report on standard error: $(cat err)"
echo ok
