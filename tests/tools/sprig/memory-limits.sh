#!/bin/sh
# Scripts that exhaust what the tool can give them end with a clear compile or run-time error and
# status 1, never a crash or a silent exit: each memory-limit case runs in a child process under a
# limit and must report "Out of memory"; a 200,000-term expression is too deeply nested; files
# that import themselves, directly or through another file, are an import cycle.
# Usage: memory-limits.sh SPRIG ulimit|sanitizer
#   ulimit: a plain build, limited with ulimit -v.
#   sanitizer: a sanitizer build, limited by the sanitizer's resident-memory limit, with its
#   allocator allowed to fail (leak reports are off: the failed runs end without cleaning up).
set -u
sprig="$1"
mode="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# limited COMMAND...: the command in a child process under the mode's memory limit.
limited() {
    if [ "$mode" = ulimit ]; then
        (ulimit -v 65536 && exec "$@")
    else
        ASAN_OPTIONS="allocator_may_return_null=1:soft_rss_limit_mb=150:detect_leaks=0" "$@"
    fi
}

# expect TEXT COMMAND...: the command exits with status 1 and its standard error holds TEXT.
# (also TEXT checks the same run's standard error for another text.)
expect() {
    text="$1"
    shift
    "$@" > "$work/out" 2> "$work/err"
    status=$?
    if [ "$status" != 1 ]; then
        echo "$*: exit status $status, expected 1"
        tail -5 "$work/err"
        exit 1
    fi
    also "$text"
}

also() {
    if ! grep -qF -- "$1" "$work/err"; then
        echo "standard error lacks: $1"
        tail -5 "$work/err"
        exit 1
    fi
}

# Compiling: 10 MB of integer constants, and one string literal of 10 MB; a text of 3 MB that
# the preprocessor passes and the compiler cannot hold.
awk 'BEGIN { print "local x = 0"; for (i = 0; i < 1300000; i++) printf "x = %d\n", i % 500 }' \
    > "$work/constants.sprig"
awk 'BEGIN { print "local x = 0"; for (i = 0; i < 400000; i++) printf "x = %d\n", i % 500 }' \
    > "$work/statements.sprig"
{
    printf 'local s = "'
    head -c 10485760 /dev/zero | tr '\0' a
    printf '"\nprint(strlen(s))\n'
} > "$work/literal.sprig"

# Running: a table that grows, arrays nested in arrays, strings of a megabyte and more.
cat > "$work/table.sprig" <<'SCRIPT'
local prefix = "a key long enough that the table's strings fill memory in a moment or two: "
local t = {}
local i = 0
while (true) {
    t[prefix + i] <- i
    i++
}
SCRIPT
cat > "$work/nested.sprig" <<'SCRIPT'
local a = []
while (true) {
    a = [a, a, 1, 2, 3, 4, 5, 6]
}
SCRIPT
cat > "$work/strings.sprig" <<'SCRIPT'
local s = "x"
while (strlen(s) < 1048576) {
    s = s + s
}
local kept = []
while (true) {
    s = s + "y"
    arrayappend(kept, s)
}
SCRIPT
cat > "$work/longer.sprig" <<'SCRIPT'
local chunk = "x"
while (strlen(chunk) < 1048576) {
    chunk = chunk + chunk
}
local s = ""
while (true) {
    s = s + chunk
}
SCRIPT
# A thread of the script host, which the run command resumes frame by frame.
cat > "$work/thread.sprig" <<'SCRIPT'
function _main() {
    local a = []
    while (true) {
        a = [a, a, 1, 2, 3, 4, 5, 6]
    }
}
SCRIPT

expect "Out of memory" limited "$sprig" exec "$work/constants.sprig"
expect "Out of memory" limited "$sprig" exec "$work/literal.sprig"
expect "Out of memory while compiling" limited "$sprig" exec "$work/statements.sprig"
for script in table nested strings longer; do
    expect "Out of memory" limited "$sprig" exec "$work/$script.sprig"
    also "$script.sprig("
done
expect "thread.sprig(4) Out of memory" limited "$sprig" run "$work/thread.sprig"

# Nesting: a sum of 200,000 terms on one line.
awk 'BEGIN { print "local x = 1"; printf "local y = x"; for (i = 1; i < 200000; i++) printf " + x"; print "" }' \
    > "$work/sum.sprig"
expect "sum.sprig(2) Nesting too deep" "$sprig" exec "$work/sum.sprig"

# Import cycles: a file that imports itself, and two files that import each other.
printf 'import("self.sprig")\n' > "$work/self.sprig"
expect "Import cycle: $work/self.sprig -> self.sprig -> self.sprig" "$sprig" exec "$work/self.sprig"
printf 'print("a")\nimport("b.sprig")\n' > "$work/a.sprig"
printf 'print("b")\n\nimport("a.sprig")\n' > "$work/b.sprig"
expect "a.sprig(2) Import cycle: $work/a.sprig -> b.sprig -> a.sprig -> b.sprig" "$sprig" exec "$work/a.sprig"
exit 0
