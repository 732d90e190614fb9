#!/bin/bash
# Canvas copy and paste against another program (xclip) on a private X server: runs the
# canvas_clipboard_x11 tests, which skip on the offscreen platform, under Xvfb with Qt's xcb.
# Usage: test_canvas_clipboard.sh <path to the vodra executable>; test programs are found in
# the tests/ folder beside it.
set -euo pipefail

vodra=$1
tests_dir=$(dirname "$vodra")/tests
program=$tests_dir/canvas_clipboard_x11
if [ ! -x "$program" ]; then
    echo "missing $program (build the canvas tests first)" >&2
    exit 1
fi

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

"$program" 2>&1 | tee "$work/out.txt"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
    exit "$status"
fi
if grep -q '^\[  SKIPPED \]' "$work/out.txt"; then
    echo "clipboard tests were skipped: Qt did not start on the X server" >&2
    exit 1
fi
if ! grep -q '^\[  PASSED  \] 2 tests' "$work/out.txt"; then
    echo "expected both clipboard tests to run and pass" >&2
    exit 1
fi
