#!/bin/sh
# The sprig tool's run command: scripts run through the script host, with "defines.sprig" from
# their folder, `_main` started as a thread and frames ticked until no thread is left or the
# frame limit is reached; script errors give their status and messages. (The command line's own
# mistakes are cases of command-line.py.)
# Usage: run-host.sh SPRIG FIXTURE_FOLDER (the folder holding run/)
set -u
sprig="$1"
run="$2/run"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "$1"
    [ -s "$work/err" ] && { echo "--- standard error:"; cat "$work/err"; }
    exit 1
}

# expect STATUS COMMAND...: runs the command with its output in $work/out and $work/err.
expect() {
    wanted="$1"
    shift
    "$@" > "$work/out" 2> "$work/err"
    status=$?
    [ "$status" = "$wanted" ] || fail "$*: exit status $status, expected $wanted"
}

expect_output() {
    printf "$1" > "$work/wanted"
    cmp -s "$work/wanted" "$work/out" || { diff "$work/wanted" "$work/out"; fail "$2: standard output differs"; }
}

expect_error() {
    grep -qF -- "$1" "$work/err" || fail "$2: standard error lacks: $1"
}

expect 0 "$sprig" run "$run/threads.sprig"
cmp -s "$run/threads.expected" "$work/out" || { diff "$run/threads.expected" "$work/out"; fail "threads: output differs"; }

# The standard library through the host: maths, random sequence, strings, format, sorting, regular
# expressions, preferences and a motor that finishes across frames.
expect 0 "$sprig" run "$run/library.sprig"
cmp -s "$run/library.expected" "$work/out" || { diff "$run/library.expected" "$work/out"; fail "library: output differs"; }

# Run from another folder: the defines are still found beside the script.
(cd "$work" && "$sprig" run "$run/threads.sprig" > "$work/out" 2> "$work/err") || fail "threads from elsewhere failed"
cmp -s "$run/threads.expected" "$work/out" || fail "threads from elsewhere: output differs"

expect 1 "$sprig" run "$run/error.sprig"
expect_output "before\n" "error"
expect_error "error.sprig(5) Indexing non-indexable" "error"
expect_error "Callstack:" "error"
expect_error "broken @ error.sprig(5)" "error"

expect 0 "$sprig" run "$run/forever.sprig" --frames 3
expect_output "frame 0\nframe 1\nframe 2\n" "forever --frames 3"
expect 0 "$sprig" run "$run/forever.sprig" --frames 0
expect_output "frame 0\n" "forever --frames 0"

# A second of waiting: two frames of half a second after the frame that skips the new thread.
expect 0 "$sprig" run "$run/timed.sprig" --dt 0.5 --frames 2
expect_output "" "timed, 2 frames"
expect 0 "$sprig" run "$run/timed.sprig" --frames 3 --dt 0.5
expect_output "woke\n" "timed, 3 frames"

expect 1 "$sprig" run "$run/nomain.sprig"
expect_error "has no function _main" "nomain"

printf 'function _main() {\n    print("unfinished"\n}\n' > "$work/syntax.sprig"
expect 1 "$sprig" run "$work/syntax.sprig"
expect_error "syntax.sprig(3)" "syntax"

expect 1 "$sprig" run "$work/missing.sprig"
expect_error "cannot read $work/missing.sprig" "missing"

exit 0
