#!/bin/sh
# The `kz` commands (the tool's path is the first argument, this folder the second): `kz json`
# with its reader and writer options, `kz xml`, `kz egg pack` and `unpack` against `kz json`,
# standard input through "-", and failures: a document that does not parse prints the runtime's
# message with status 1, a wrong command line gives status 2.
set -eu
kz="$1"
sample="$2/sample.json"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Pretty, sorted, with a 32-bit vector; then compact, where the vector becomes a string with a
# warning on standard error.
printf '{"b":1,"a":#[1,2]}' > small.json
"$kz" json --read 12 --write 7 small.json > pretty.out 2> pretty.err || fail "json --write 7"
printf '{\n    "a" : #[1, 2],\n    "b" : 1\n}\n' > pretty.expected
cmp -s pretty.out pretty.expected || fail "pretty output: $(cat pretty.out)"
[ ! -s pretty.err ] || fail "pretty output warned: $(cat pretty.err)"
"$kz" json --read 12 --write 0 - < small.json > compact.out 2> compact.err || fail "json --write 0"
[ "$(cat compact.out)" = '{"a":"1 2","b":1}' ] || fail "compact output: $(cat compact.out)"
[ "$(cat compact.err)" = "WARNING: KZJSON: Only scalar number encodings are supported. Writing vector as string." ] ||
    fail "compact warning: $(cat compact.err)"

# The default options write the sample so that it reads back to the same text.
"$kz" json "$sample" > sample.out || fail "json of the sample"
"$kz" json sample.out > again.out || fail "json of its own output"
cmp -s sample.out again.out || fail "the sample's output does not read back the same"
grep -q '"tiny" : 1e-07,' sample.out || fail "a small real lost its value"
grep -q '"name" : "Gloamrun \\"demo\\"\\tsettings",' sample.out || fail "escapes of the name"

# The egg round trip gives what kz json gives.
"$kz" egg pack "$sample" > sample.egg || fail "egg pack"
[ -s sample.egg ] || fail "egg pack wrote nothing"
"$kz" egg unpack sample.egg > unpacked.out || fail "egg unpack"
cmp -s unpacked.out sample.out || fail "egg pack and unpack changed the document"
"$kz" egg unpack - < sample.egg > stdin.out || fail "egg unpack of standard input"
cmp -s stdin.out sample.out || fail "egg unpack of standard input differs"

# XML: the element description.
printf "<r a='1'>x <b/>y</r>" > small.xml
"$kz" xml small.xml > xml.out || fail "xml"
printf '<r a="1">\n  x \n  <b>\n  </b>\n  y\n</r>\n' > xml.expected
cmp -s xml.out xml.expected || fail "xml description: $(cat xml.out)"

# Failures: the runtime's message on standard error, status 1; nothing on standard output.
expect_failure() {
    expected_status="$1"
    expected_message="$2"
    shift 2
    status=0
    "$kz" "$@" > failure.out 2> failure.err || status=$?
    [ "$status" -eq "$expected_status" ] || fail "kz $* exited with $status"
    [ ! -s failure.out ] || fail "kz $* wrote to standard output"
    [ -z "$expected_message" ] || [ "$(cat failure.err)" = "$expected_message" ] ||
        fail "kz $* said: $(cat failure.err)"
}
printf '[1 2]' > bad.json
expect_failure 1 "kz: bad.json: Parse error on line 1" json bad.json
printf '\n\n' > blank.json
expect_failure 1 "kz: blank.json: Scan error on line 3" json blank.json
printf '#[1,2]' > vector.json
expect_failure 1 "kz: vector.json: Parse error on line 1" json --read 0 vector.json
expect_failure 1 "kz: bad.json: Parse error on line 1" egg pack bad.json
printf '<a>&foo;</a>' > bad.xml
expect_failure 1 "ERROR: KZXMLParse: Invalid character or entity reference (line 1, char 8)" xml bad.xml
printf '<a></b>' > mismatch.xml
expect_failure 1 "" xml mismatch.xml
expect_failure 1 "kz: small.json: not an egg archive" egg unpack small.json
expect_failure 1 "" json missing.json
printf 'a\000b' > nul.json
expect_failure 1 "kz: nul.json: NUL byte at offset 1, not a text file" json nul.json
expect_failure 2 "" json
expect_failure 2 "" json --write 16 small.json
expect_failure 2 "" json --bogus small.json
expect_failure 2 "" egg
expect_failure 2 "" egg squash small.json
expect_failure 2 "" frobnicate
"$kz" --help | grep -q "kz json" || fail "--help"
echo ok
