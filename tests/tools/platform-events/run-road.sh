#!/bin/sh
# platform-events with injected input under one SDL video driver: the key press, the typed text,
# the click, the wheel notch and the touch come out of the window's ticks as events in that order
# with their key, bytes and touch number, the run ends after its ticks with status 0, and wrong
# command lines and input files exit with status 2.
#   run-road.sh PLATFORM-EVENTS DRIVER FIXTURE-FOLDER
set -eu
tool="$1"
export SDL_VIDEODRIVER="$2"
fixtures="$3"

output=""
fail() {
    echo "run-road ($SDL_VIDEODRIVER): $1" >&2
    printf '%s\n' "$output" >&2
    exit 1
}

output=$("$tool" --ticks 30 --inject "$fixtures/road.input") || fail "platform-events failed"
# The input events in the order they were pushed. Window events, and the crossings and moves of
# a pointer that the X server may also report, can come between them.
got=$(printf '%s\n' "$output" | sed -n 's/^tick=[0-9]* type=\(0x[0-9A-F]*\) key=\([^ ]*\) bytes=\([^ ]*\) location=[^ ]* touch=\(.*\)$/\1 \2 \3 \4/p' |
    grep -v '^0x1[0-9] \|^0x20[123] ' | tr '\n' ';')
want="0x101 KeyA(63) - -;0x102 KeyA(63) - -;0x103 - C3A9 -;0x204 - - -;0x206 - - -;0x801 - - -;0x401 - - 1;0x403 - - 1;"
[ "$got" = "$want" ] || fail "unexpected events: $got"
printf '%s\n' "$output" | grep -q 'type=0x401 .* location=-0.500,0.000 ' || fail "the touch began elsewhere"
ticks=$(printf '%s\n' "$output" | tail -n 1 | sed 's/^tick=\([0-9]*\) .*/\1/')
[ "$ticks" -le 30 ] || fail "events after the last tick"

output=""
status=0
"$tool" --ticks 0 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "--ticks 0 exited with $status, not 2"
status=0
bad=$(mktemp "${TMPDIR:-/tmp}/platform-events.XXXXXX")
trap 'rm -f "$bad"' EXIT
printf 'key down A\njump 3\n' >"$bad"
message=$("$tool" --ticks 1 --inject "$bad" 2>&1) || status=$?
[ "$status" -eq 2 ] || fail "a bad input file exited with $status, not 2"
case "$message" in
*":2: cannot read 'jump 3'"*) ;;
*) fail "a bad input file gave: $message" ;;
esac
"$tool" --help | grep -q "usage: platform-events" || fail "--help printed no usage"
