#!/bin/sh
# Round trips through `pux` (its path is the first argument): gzip in both directions against
# the system's gzip, the compressor, base85 and the cipher, with a wrong key failing cleanly.
set -eu
pux="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A fixed megabyte of pseudo-random bytes, and some text.
perl -e 'srand(7); print pack("C*", map { int(rand(256)) } 1 .. 1048576)' > random.bin
perl -e 'for (1 .. 20000) { print "entity $_ walks to ", ($_ * 7919) % 1000, "\n" }' > text.txt
[ "$(wc -c < random.bin)" -eq 1048576 ] || fail "sample size"

for f in random.bin text.txt; do
    "$pux" gzip < "$f" | gzip -dc > out || fail "pux gzip | gzip -dc ($f)"
    cmp -s out "$f" || fail "pux gzip | gzip -dc changed $f"
    gzip -c "$f" | "$pux" gunzip > out || fail "gzip -c | pux gunzip ($f)"
    cmp -s out "$f" || fail "gzip -c | pux gunzip changed $f"
    "$pux" compress < "$f" > packed || fail "pux compress ($f)"
    "$pux" decompress < packed > out || fail "pux decompress ($f)"
    cmp -s out "$f" || fail "compress | decompress changed $f"
    "$pux" b85 encode --compress < "$f" | "$pux" b85 decode --decompress > out || fail "b85 ($f)"
    cmp -s out "$f" || fail "b85 encode --compress | decode --decompress changed $f"
done

key=000102030405060708090a0b0c0d0e0f
other=000102030405060708090a0b0c0d0e1f
"$pux" encrypt --key "$key" < text.txt > sealed || fail "pux encrypt"
cmp -s sealed text.txt && fail "encrypt left the text as it was"
"$pux" decrypt --key "$key" < sealed > out || fail "pux decrypt"
cmp -s out text.txt || fail "encrypt | decrypt changed the text"

status=0
"$pux" decrypt --key "$other" < sealed > out 2> err || status=$?
[ "$status" -eq 1 ] || fail "decrypt with another key exited with $status"
[ -s err ] || fail "decrypt with another key said nothing on standard error"

# Damaged compressed data is an error with status 1 and a malformed key one of the command line
# (status 2), not crashes.
head -c 100 packed > cut
status=0
"$pux" decompress < cut > out 2> err || status=$?
[ "$status" -eq 1 ] || fail "decompress of a cut stream exited with $status"
status=0
"$pux" encrypt --key 1234 < text.txt > out 2> err || status=$?
[ "$status" -eq 2 ] || fail "a short key exited with $status"

"$pux" version > /dev/null || fail "pux version"
echo "pux codec round trips: ok"
