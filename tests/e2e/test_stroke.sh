#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A pen stroke in the real program: open a white picture from the command line, drag across the
# canvas with the mouse, then check the window itself: the caption gains its "*" and a
# screenshot shows dark pixels along the stroke and white around it. Then Ctrl with the keypad's
# plus and minus keys (which X11 hands to Qt differently from simulated keys) zoom the canvas to
# twice its size and back.
set -euo pipefail

VODRA=${1:?usage: test_stroke.sh <path to the vodra executable>}
PY=/usr/bin/python3
WORK=$(mktemp -d /tmp/vodra-e2e-stroke.XXXXXX)

source "$(dirname "$0")/e2e_lib.sh"

require Xvfb xdotool /usr/bin/convert /usr/bin/import
require_pil
[[ -x $VODRA ]] || fail "no executable at $VODRA"

start_xvfb
/usr/bin/convert -size 200x150 xc:white "$WORK/in.png"

"$VODRA" "$WORK/in.png" >"$WORK/vodra.log" 2>&1 &
PIDS+=($!)
find_window_and_canvas '^in\.png - Vodra$'

# Pen (the starting tool, 2 px): a horizontal drag from image (20, 40) to (150, 40), each move
# on the server before the next, so the program sees them one by one.
xdotool mousemove --sync $((CX + 20)) $((CY + 40))
xdotool mousedown 1
for dx in $(seq 30 10 150); do
    xdotool mousemove --sync $((CX + dx)) $((CY + 40))
done
xdotool mouseup 1

wait_for 10 "caption did not gain its modified mark: '$(xdotool getwindowname "$WID")'" \
    caption_is '*in.png - Vodra'

stroke_shown() {
    "$PY" - "$1" "$CX" "$CY" <<'PYEOF'
import sys
from PIL import Image
img = Image.open(sys.argv[1]).convert("RGB")
cx, cy = int(sys.argv[2]), int(sys.argv[3])
dark = lambda p: max(p) < 80
row = [img.getpixel((cx + x, cy + 40)) for x in range(20, 150)]
on = sum(dark(p) for p in row)
above = sum(dark(img.getpixel((cx + x, cy + 30))) for x in range(0, 200))
below = sum(dark(img.getpixel((cx + x, cy + 50))) for x in range(0, 200))
print(f"dark along the stroke: {on}/130, ten rows above: {above}, below: {below}")
if on < 125 or above or below:
    sys.exit(1)
# Left of the stroke's start and right of its end the image stays white.
if img.getpixel((cx + 10, cy + 40)) != (255, 255, 255) or img.getpixel((cx + 170, cy + 40)) != (255, 255, 255):
    print("the image is not white left of the stroke's start or right of its end")
    sys.exit(1)
PYEOF
}
stroke_on_screen() { screenshot "$WORK/after.png" && stroke_shown "$WORK/after.png"; }
wait_for 10 "the stroke is not on the screen" stroke_on_screen
# The 200 x 150 image stays at the margin: at zoom 2 it covers 400 x 300 screen pixels, each
# image row of the stroke two screen rows; the work area's colour lies just outside.
zoomed_to() {
    screenshot "$WORK/zoom.png"
    canvas_measures "$WORK/zoom.png" "$CX" "$CY" "$1" "$2"
}
xdotool key ctrl+KP_Add
wait_for 10 "Ctrl+keypad plus did not zoom the canvas to 400 x 300" zoomed_to 400 300
"$PY" - "$WORK/after.png" "$WORK/zoom.png" "$CX" "$CY" <<'PYEOF' || fail "the stroke is not doubled at zoom 2"
import sys
from PIL import Image
one, two = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
cx, cy = int(sys.argv[3]), int(sys.argv[4])
dark = lambda img, x, y: max(img.getpixel((cx + x, cy + y))) < 80
rows = [y for y in range(150) if dark(one, 100, y)]
doubled = sorted(r for y in rows for r in (2 * y, 2 * y + 1))
seen = [y for y in range(300) if dark(two, 200, y)]
print(f"dark image rows at zoom 1: {rows}, screen rows at zoom 2: {seen}")
sys.exit(0 if rows and seen == doubled else 1)
PYEOF
xdotool key ctrl+KP_Subtract
wait_for 10 "Ctrl+keypad minus did not zoom the canvas back to 200 x 150" zoomed_to 200 150
echo "PASS: stroke drawn and caption marked; keypad zoom keys zoom in and out"
