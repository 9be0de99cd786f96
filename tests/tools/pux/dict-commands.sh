#!/bin/sh
# The `pux dict` commands (the tool's path is the first argument, the fixtures folder the second):
# text and binary forms converted both ways byte for byte, standard input and output through "-",
# the writer flags, and damaged input reported as the reader's error with status 1 (a wrong
# command line: status 2).
set -eu
pux="$1"
prefs="$2/Prefs.json"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$pux" dict text "$prefs" > text.out || fail "dict text"
cmp -s text.out "$prefs" || fail "dict text changed the preferences"
"$pux" dict binary "$prefs" -o prefs.bin || fail "dict binary"
[ "$(head -c 4 prefs.bin | od -An -tx1 | tr -d ' ')" = "01020304" ] || fail "binary form without its magic"
"$pux" dict text prefs.bin > back.out || fail "dict text of the binary form"
cmp -s back.out "$prefs" || fail "text to binary to text changed the preferences"
"$pux" dict binary - -o - < prefs.bin > again.bin || fail "dict binary through standard input and output"
cmp -s again.bin prefs.bin || fail "binary to binary changed the bytes"
[ "$("$pux" dict check prefs.bin)" = "ok" ] || fail "dict check of the binary form"
[ "$("$pux" dict check - < "$prefs")" = "ok" ] || fail "dict check of standard input"

# Flags 7: scalars first, each group sorted; nested dictionaries sorted too.
printf 'b = {z = 1, y = [2]}\na = "s"\nc = 3\n' > small.txt
printf 'a: "s"\r\nc: 3\r\nb: {\r\n    z: 1\r\n    y: [\r\n        2\r\n    ]\r\n}\r\n' > sorted.expected
"$pux" dict text --flags 7 small.txt > sorted.out || fail "dict text --flags 7"
cmp -s sorted.out sorted.expected || fail "flags 7 order"
printf '[1 [2]]' | "$pux" dict text - > array.out || fail "dict text of an array"
printf '[\r\n1\r\n[\r\n    2\r\n]\r\n]\r\n' > array.expected
cmp -s array.out array.expected || fail "an array keeps its brackets"

# Damage: the reader's message on standard error after the file's name, status 1.
printf 'a = 1\nb = 1.2.3\n' > bad.txt
status=0
out=$("$pux" dict check bad.txt 2>&1 >/dev/null) || status=$?
[ "$status" -eq 1 ] || fail "dict check of bad text exited with $status"
[ "$out" = "pux: bad.txt: malformed number around line 2" ] || fail "dict check said: $out"
head -c 60 prefs.bin > cut.bin
status=0
out=$("$pux" dict check cut.bin 2>&1 >/dev/null) || status=$?
[ "$status" -eq 1 ] || fail "dict check of a cut binary file exited with $status"
[ -n "$out" ] || fail "dict check of a cut binary file said nothing"
status=0
"$pux" dict text cut.bin > /dev/null 2> err || status=$?
[ "$status" -eq 1 ] && [ -s err ] || fail "dict text of a cut binary file: status $status"
status=0
"$pux" dict binary missing.txt -o x.bin 2> err || status=$?
[ "$status" -eq 1 ] || fail "a missing file exited with $status"
status=0
"$pux" dict text 2> err || status=$?
[ "$status" -eq 2 ] || fail "dict text without a file exited with $status"
status=0
"$pux" dict text --flags 9 small.txt 2> err || status=$?
[ "$status" -eq 2 ] || fail "a bad --flags exited with $status"
echo "pux dict commands: ok"
