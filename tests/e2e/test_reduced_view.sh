#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Zooming out and fitting in the real program, with keys as X11 delivers them: Ctrl+minus on the
# main row takes a 400 x 300 picture from 100 % to 50 % (shown 200 x 150), Ctrl with plus (which
# a US layout sends as Ctrl+Shift+equals) back to 100 %, Ctrl+equals on to 200 %; then Ctrl+B
# fits a 4000 x 3000 picture into the window with both of its corners on the screen, at the
# largest 1/k that fits the work area.
set -euo pipefail

VODRA=${1:?usage: test_reduced_view.sh <path to the vodra executable>}
PY=/usr/bin/python3
WORK=$(mktemp -d /tmp/vodra-e2e-reduced-view.XXXXXX)

source "$(dirname "$0")/e2e_lib.sh"

require Xvfb xdotool /usr/bin/convert /usr/bin/import
require_pil
[[ -x $VODRA ]] || fail "no executable at $VODRA"

start_xvfb

# Starts the program on a picture and waits for its window; sets WID, X, Y, WIDTH, HEIGHT.
start_on() {
    "$VODRA" "$1" >"$WORK/vodra.log" 2>&1 &
    VODRA_PID=$!
    PIDS+=($VODRA_PID)
    WID=$(timeout 30 xdotool search --sync --name "^$(basename "$1" | sed 's/\./\\./g') - Vodra\$" | head -n1) \
        || fail "no window for $(basename "$1")"
    eval "$(xdotool getwindowgeometry --shell "$WID")"
    focus "$WID"
}

shown_canvas() {
    screenshot "$WORK/shot.png"
    find_canvas "$WORK/shot.png" "$X" "$Y" "$WIDTH" "$HEIGHT" >"$WORK/canvas"
}

zoomed_to() {
    screenshot "$WORK/zoom.png"
    canvas_measures "$WORK/zoom.png" "$CX" "$CY" "$1" "$2"
}

# ---- a white 400 x 300 picture: Ctrl+minus halves it, Ctrl+plus and Ctrl+equals zoom in ----
/usr/bin/convert -size 400x300 xc:white "$WORK/beyaz.png"
start_on "$WORK/beyaz.png"
wait_for 10 "the canvas is not on the screen" shown_canvas
read -r CX CY <"$WORK/canvas"
wait_for 10 "the picture is not shown 400 x 300 at 100 %" zoomed_to 400 300
xdotool key ctrl+minus
wait_for 10 "Ctrl+minus did not show the picture 200 x 150 (50 %)" zoomed_to 200 150
xdotool key ctrl+plus
wait_for 10 "Ctrl+plus did not bring the picture back to 400 x 300" zoomed_to 400 300
xdotool key ctrl+equal
wait_for 10 "Ctrl+equals did not zoom the picture to 200 % (800 wide)" zoomed_to 800 600
kill "$VODRA_PID"
wait "$VODRA_PID" 2>/dev/null || true

# ---- a 4000 x 3000 photo with a red top-left and a blue bottom-right corner: Ctrl+B ----------
/usr/bin/convert -size 4000x3000 xc:white -fill red -draw 'rectangle 0,0 399,299' \
    -fill blue -draw 'rectangle 3600,2700 3999,2999' "$WORK/foto.png"
start_on "$WORK/foto.png"
corners_shown() {
    screenshot "$WORK/fit.png"
    "$PY" - "$WORK/fit.png" "$X" "$Y" "$WIDTH" "$HEIGHT" <<'PYEOF'
import sys
from PIL import Image
img = Image.open(sys.argv[1]).convert("RGB")
x, y, w, h = map(int, sys.argv[2:6])
# The work area only, found by its colour in the margin left of the canvas: the palette below it
# has red and blue cells of its own.
area = (0xD8, 0xDD, 0xE4)
rows = [py for py in range(y, y + h) if img.getpixel((x + 76 + 4, py)) == area]
top, bottom = rows[0], rows[-1] + 1
red, blue = [], []
for py in range(top, bottom):
    for px in range(x + 76, x + w):
        p = img.getpixel((px, py))
        if p == (255, 0, 0):
            red.append((px, py))
        elif p == (0, 0, 255):
            blue.append((px, py))
if not red or not blue:
    print(f"red pixels: {len(red)}, blue pixels: {len(blue)}")
    sys.exit(1)
# Both corner blocks whole: a tenth of the picture each way, the same size, red at the top left.
rw = max(p[0] for p in red) - min(p[0] for p in red) + 1
bw = max(p[0] for p in blue) - min(p[0] for p in blue) + 1
span = max(p[0] for p in blue) - min(p[0] for p in red) + 1
print(f"red block {rw} wide, blue block {bw} wide, picture {span} wide on the screen")
if not (rw == bw and span == 10 * rw and len(red) == len(blue) and 4000 % span == 0):
    sys.exit(1)
# One step larger, 1/(k - 1), the picture and its 8-pixel margins would not fit the work area.
k = 4000 // span
larger = (-(-4000 // (k - 1)) + 16, -(-3000 // (k - 1)) + 16)
print(f"1/{k}; at 1/{k - 1} {larger[0]} x {larger[1]} in a work area of {w - 76} x {bottom - top}")
sys.exit(0 if larger[0] > w - 76 or larger[1] > bottom - top else 1)
PYEOF
}
if corners_shown >/dev/null; then fail "the photo already showed whole before Ctrl+B"; fi
xdotool key ctrl+b
wait_for 10 "Ctrl+B did not show both corners of the 4000 x 3000 photo" corners_shown
corners_shown
echo "PASS: Ctrl+minus halves the picture, Ctrl+plus and Ctrl+equals zoom in, Ctrl+B fits the photo"
