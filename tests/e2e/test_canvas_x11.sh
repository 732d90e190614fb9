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

WORK=$(mktemp -d /tmp/vodra-e2e-canvas.XXXXXX)
source "$(dirname "$0")/e2e_lib.sh"
start_xvfb

for program in "${programs[@]}"; do
    "$tests_dir/$program" >"$WORK/out.txt" 2>&1 || {
        cat "$WORK/out.txt"
        exit 1
    }
    cat "$WORK/out.txt"
    if grep -q '^\[  SKIPPED \]' "$WORK/out.txt"; then
        echo "$program skipped its tests: Qt did not start on the X server" >&2
        exit 1
    fi
done
