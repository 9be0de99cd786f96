#!/bin/sh
# The sprig tool's own errors: wrong arguments give the usage and status 2; files that cannot be
# read or written, and damaged compiled units, give a message on standard error and status 1.
# Usage: tool-errors.sh SPRIG FIXTURE_FOLDER
set -u
sprig="$1"
fixtures="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# expect STATUS TEXT COMMAND...: the command exits with STATUS and its standard error holds TEXT.
expect() {
    wanted="$1"
    text="$2"
    shift 2
    "$@" > "$work/out" 2> "$work/err"
    status=$?
    if [ "$status" != "$wanted" ]; then
        echo "$*: exit status $status, expected $wanted"
        cat "$work/err"
        exit 1
    fi
    if ! grep -qF -- "$text" "$work/err"; then
        echo "$*: standard error lacks: $text"
        cat "$work/err"
        exit 1
    fi
}

expect 2 "usage:" "$sprig"
expect 2 "usage:" "$sprig" build "$fixtures/functions.sprig"
expect 2 "usage:" "$sprig" run
expect 2 "usage:" "$sprig" compile "$fixtures/functions.sprig"
expect 2 "usage:" "$sprig" compile "$fixtures/functions.sprig" "$work/unit.sprk"
expect 2 "usage:" "$sprig" list
expect 2 "usage:" "$sprig" exec a b
expect 1 "cannot read $work/missing.sprig" "$sprig" exec "$work/missing.sprig"
expect 1 "cannot read $work/missing.sprig" "$sprig" list "$work/missing.sprig"
expect 1 "cannot read $work/missing.sprig" "$sprig" compile "$work/missing.sprig" -o "$work/unit.sprk"
expect 1 "cannot write $work/no/such/folder/unit.sprk" \
    "$sprig" compile "$fixtures/functions.sprig" -o "$work/no/such/folder/unit.sprk"

# A unit cut short is refused by the listing and by the machine.
"$sprig" compile "$fixtures/functions.sprig" -o "$work/unit.sprk" || exit 1
head -c 100 "$work/unit.sprk" > "$work/cut.sprk"
expect 1 "damaged" "$sprig" list "$work/cut.sprk"
expect 1 "no sound compiled unit" "$sprig" exec "$work/cut.sprk"

# An import that cannot be found is a compile error of the importing file.
printf 'import("nowhere.sprig")\n' > "$work/importer.sprig"
expect 1 "Can't open file 'nowhere.sprig'" "$sprig" exec "$work/importer.sprig"
exit 0
