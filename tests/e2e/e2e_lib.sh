# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the end-to-end scripts: a private X server, polling, failure and skip reports,
# clean-up. A script sets WORK (a fresh folder) before sourcing this; it may define on_cleanup
# and on_fail to stop its own services and print its own logs.

PIDS=()

e2e_cleanup() {
    local pid
    if declare -F on_cleanup >/dev/null; then on_cleanup || true; fi
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap e2e_cleanup EXIT

windows() {
    local id
    for id in $(xdotool search --name '.' 2>/dev/null); do
        echo "  window $id: $(xdotool getwindowname "$id" 2>/dev/null)"
    done
}

fail() {
    echo "FAIL: $*" >&2
    if [[ -n ${DISPLAY:-} ]]; then
        echo "windows on the display:" >&2
        windows >&2 || true
    fi
    [[ -s $WORK/vodra.log ]] && { echo "program output:" >&2; cat "$WORK/vodra.log" >&2; }
    if declare -F on_fail >/dev/null; then on_fail >&2 || true; fi
    exit 1
}

# A test that cannot run here says why and exits with the code ctest reports as skipped
# (VODRA_TEST_SKIP_CODE in tests/CMakeLists.txt).
skip() {
    echo "SKIPPED: $*"
    exit 77
}

# Skips unless every named command is there.
require() {
    local tool
    for tool; do
        command -v "$tool" >/dev/null || skip "$tool is not installed"
    done
}

# Skips unless Python can read pictures (python3-pil), as the pixel checks do.
require_pil() {
    /usr/bin/python3 -c 'import PIL' 2>/dev/null || skip "python3-pil is not installed"
}

# Polls a command until it succeeds; after the timeout (seconds) fails with the message and
# what the command's last try printed.
wait_for() {
    local timeout=$1 message=$2
    shift 2
    local deadline=$((SECONDS + timeout))
    until "$@" >"$WORK/last_try.txt" 2>&1; do
        if ((SECONDS >= deadline)); then
            cat "$WORK/last_try.txt" >&2
            fail "$message (waited ${timeout}s)"
        fi
        sleep 0.1
    done
}

# A fixed environment for the programs a script starts: a home, settings and runtime folder of
# their own, no user settings, no desktop theme.
private_session() {
    export HOME=$WORK/home XDG_RUNTIME_DIR=$WORK/run XDG_CONFIG_HOME=$WORK/home/.config
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    export LC_ALL=C.UTF-8
    unset QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_SCALE_FACTOR SESSION_MANAGER
}

# The private session on our own display (-displayfd picks a free one; -noreset, so a program
# started after the last one quit does not meet the server resetting), with no window manager.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$WORK/display" 2>"$WORK/xvfb.log" &
    PIDS+=($!)
    wait_for 10 "Xvfb did not start" test -s "$WORK/display"
    export DISPLAY=":$(head -n1 "$WORK/display")"
    private_session
    export QT_QPA_PLATFORM=xcb
    unset WAYLAND_DISPLAY
}

window_named() { xdotool search --name "$1" | head -n1; }

# Gives the keyboard to a window; no window manager runs, so focus it and park the pointer on it.
focus() {
    xdotool mousemove --window "$1" 40 40
    xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
}

screenshot() { /usr/bin/import -window root "$1"; }

# The canvas stands 8 pixels into the scroll box, right of the 76-pixel tool column; the menu
# bar's height is found from the picture: the first row where a white image begins, with the
# work area's colour above it and left of it. find_canvas <png> <x> <y> <width> <height> of the
# window's client area prints the canvas's screen position.
find_canvas() {
    /usr/bin/python3 - "$@" <<'PYEOF'
import sys
from PIL import Image
img = Image.open(sys.argv[1]).convert("RGB")
x, y, w, h = map(int, sys.argv[2:6])
cx = x + 76 + 8
area, white = (0xD8, 0xDD, 0xE4), (255, 255, 255)
for row in range(y, y + h - 1):
    if (img.getpixel((cx + 5, row)) == area and img.getpixel((cx + 5, row + 1)) == white
            and img.getpixel((cx - 1, row + 1)) == area and img.getpixel((cx, row + 1)) == white):
        print(cx, row + 1)
        sys.exit(0)
sys.exit(1)
PYEOF
}

# Waits for the window whose caption matches the pattern and for its canvas's first paint: sets
# WID, X, Y, WIDTH, HEIGHT (the window's client area) and CX, CY (the canvas on the screen).
find_window_and_canvas() {
    WID=$(timeout 30 xdotool search --sync --name "$1" | head -n1) \
        || fail "no window captioned like '$1'"
    eval "$(xdotool getwindowgeometry --shell "$WID")"
    wait_for 10 "canvas not found in the window" canvas_painted
    read -r CX CY <"$WORK/canvas.txt"
}
canvas_painted() {
    screenshot "$WORK/window.png" \
        && find_canvas "$WORK/window.png" "$X" "$Y" "$WIDTH" "$HEIGHT" >"$WORK/canvas.txt"
}

# The caption of window WID (as find_window_and_canvas sets it) is exactly the text.
caption_is() { [[ $(xdotool getwindowname "$WID" 2>/dev/null) == "$1" ]]; }

# Waits for the dialog whose caption matches the pattern, types the text over what its focused
# field holds and presses Enter; sets DIALOG.
type_into_dialog() {
    wait_for 10 "the dialog '$1' did not open" window_named "$1"
    DIALOG=$(window_named "$1")
    focus "$DIALOG"
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 15 "$2"
    xdotool key --clearmodifiers Return
}

# canvas_measures <png> <cx> <cy> <width> <height>: the white canvas at (cx, cy) is that large,
# the work area's colour just right of it and below it.
canvas_measures() {
    /usr/bin/python3 - "$@" <<'PYEOF'
import sys
from PIL import Image
img = Image.open(sys.argv[1]).convert("RGB")
cx, cy, w, h = map(int, sys.argv[2:6])
area, white = (0xD8, 0xDD, 0xE4), (255, 255, 255)
inside = [img.getpixel((cx + w - 1, cy + h - 1)), img.getpixel((cx + w - 1, cy + 5))]
outside = [img.getpixel((cx + w, cy + 5)), img.getpixel((cx + 5, cy + h))]
if inside != [white, white] or outside != [area, area]:
    print(f"canvas is not {w} x {h}: inside {inside}, outside {outside}")
    sys.exit(1)
PYEOF
}
