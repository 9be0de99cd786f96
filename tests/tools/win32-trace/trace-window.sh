#!/bin/sh
# win32-trace on a real X server (run it under tests/support/with-xvfb): the window opens with
# SDL's X11 driver, its creation, showing and first paint print in order with their parameters,
# --exit-after ends the trace cleanly, and a wrong command line exits with status 2.
#   trace-window.sh WIN32-TRACE
set -eu
trace="$1"
export SDL_VIDEODRIVER=x11

fail() {
    echo "trace-window: $1" >&2
    printf '%s\n' "$output" >&2
    exit 1
}

output=$("$trace" --exit-after 9) || fail "win32-trace failed"
names=$(printf '%s\n' "$output" | head -n 9 | cut -d' ' -f1 | tr '\n' ' ')
[ "$names" = "WM_NCCREATE WM_CREATE WM_GETMINMAXINFO WM_ACTIVATEAPP WM_ACTIVATE WM_SETFOCUS WM_SIZE WM_MOVE WM_PAINT " ] ||
    fail "unexpected first messages: $names"
printf '%s\n' "$output" | grep -qx 'WM_ACTIVATEAPP wParam=0x1 lParam=0x0' || fail "no WM_ACTIVATEAPP(1)"
printf '%s\n' "$output" | grep -qx 'WM_SIZE wParam=0x0 lParam=0x1E00280' || fail "no 640 x 480 WM_SIZE"
[ "$(printf '%s\n' "$output" | tail -n 1)" = "WM_NCDESTROY wParam=0x0 lParam=0x0" ] || fail "the window was not destroyed"

output=""
status=0
"$trace" --exit-after 0 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "--exit-after 0 exited with $status, not 2"
"$trace" --help | grep -q "usage: win32-trace" || fail "--help printed no usage"
