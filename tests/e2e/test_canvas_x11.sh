#!/bin/bash
# The canvas on a private X server: copy and paste against another program (xclip) and real
# pointer input (xdotool). Runs the canvas_*_x11 test programs, which skip on the offscreen
# platform, under Xvfb with Qt's xcb platform.
# Usage: test_canvas_x11.sh <path to the vodra executable>; the test programs are in the tests/
# folder beside it.
set -euo pipefail

vodra=$1
tests_dir=$(dirname "$vodra")/tests
programs=(canvas_clipboard_x11 canvas_mouse_x11)
for program in "${programs[@]}"; do
    if [ ! -x "$tests_dir/$program" ]; then
        echo "missing $tests_dir/$program (build the canvas tests first)" >&2
        exit 1
    fi
done

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# -displayfd picks a free display number and writes it once the server accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
if [ ! -s "$work/display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi

export DISPLAY=":$(head -n 1 "$work/display")"
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$work

for program in "${programs[@]}"; do
    "$tests_dir/$program" >"$work/out.txt" 2>&1 || {
        cat "$work/out.txt"
        exit 1
    }
    cat "$work/out.txt"
    if grep -q '^\[  SKIPPED \]' "$work/out.txt"; then
        echo "$program skipped its tests: Qt did not start on the X server" >&2
        exit 1
    fi
done
