#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Marking up a screenshot in the real program: xclip puts a PNG on the clipboard, Ctrl+Shift+V
# opens it as a new untitled picture, the line tool with A draws an arrow, the selection tool
# and Ctrl+Shift+H hide a striped region, Ctrl+S saves through the save dialog; the file read
# back with PIL has the picture's size, the arrow's head at its end only, every hidden block the
# rounded mean of the pixels under it, and everything else as it was.
set -euo pipefail

VODRA=${1:?usage: test_markup.sh <path to the vodra executable>}
PY=/usr/bin/python3
WORK=$(mktemp -d /tmp/vodra-e2e-markup.XXXXXX)

source "$(dirname "$0")/e2e_lib.sh"

require Xvfb xdotool xclip /usr/bin/import
require_pil
[[ -x $VODRA ]] || fail "no executable at $VODRA"

# 120 x 80, white, with black and white stripes like the strokes of a text at (20, 20)-(70, 40).
"$PY" - "$WORK/in.png" <<'PYEOF'
import sys
from PIL import Image
img = Image.new("RGB", (120, 80), (255, 255, 255))
for y in range(20, 40):
    for x in range(20, 70):
        if (x // 2 + y // 3) % 2:
            img.putpixel((x, y), (0, 0, 0))
img.save(sys.argv[1])
PYEOF

start_xvfb
mkdir -p "$WORK/out"
"$VODRA" >"$WORK/vodra.log" 2>&1 &
PIDS+=($!)
find_window_and_canvas '^Adsız - Vodra$'

# -quiet keeps xclip in the foreground, serving the clipboard until the test ends.
xclip -quiet -selection clipboard -t image/png -i "$WORK/in.png" >/dev/null 2>&1 &
PIDS+=($!)
offered() { xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx image/png; }
wait_for 10 "xclip does not offer the picture" offered

focus "$WID"
xdotool key --clearmodifiers ctrl+shift+v
pasted() {
    screenshot "$WORK/pasted.png" && canvas_measures "$WORK/pasted.png" "$CX" "$CY" 120 80
}
wait_for 10 "Ctrl+Shift+V did not open the 120 x 80 picture" pasted
caption_is 'Adsız - Vodra' || fail "the pasted picture is not untitled and unmodified"

# drag <x1> <y1> <x2> <y2> in image pixels, each move on the server before the next.
drag() {
    xdotool mousemove --sync $((CX + $1)) $((CY + $2))
    xdotool mousedown 1
    local step
    for step in 1 2 3 4 5 6; do
        xdotool mousemove --sync $((CX + $1 + ($3 - $1) * step / 6)) $((CY + $2 + ($4 - $2) * step / 6))
    done
    xdotool mouseup 1
}

# The line tool, its ends turned to "Ok", then an arrow from (10, 65) to (100, 65).
xdotool key --clearmodifiers l a
drag 10 65 100 65
wait_for 10 "the arrow did not mark the picture modified" caption_is '*Adsız - Vodra'

# The selection tool, the striped region, hidden.
xdotool key --clearmodifiers s
drag 20 20 70 40
xdotool key --clearmodifiers ctrl+shift+h

xdotool key --clearmodifiers ctrl+s # untitled: the save dialog
type_into_dialog '^Farklı kaydet$' "$WORK/out/isaretli.png"
wait_for 15 "the caption never became 'isaretli.png - Vodra'" caption_is 'isaretli.png - Vodra'
screenshot "$WORK/saved.png"

"$PY" - "$WORK/in.png" "$WORK/out/isaretli.png" <<'PYEOF' || fail "the saved picture is not the marked-up one"
import sys
from PIL import Image
before = Image.open(sys.argv[1]).convert("RGB")
after = Image.open(sys.argv[2]).convert("RGB")
problems = []
if after.size != (120, 80):
    print(f"size {after.size}, expected (120, 80)")
    sys.exit(1)
black, white = (0, 0, 0), (255, 255, 255)
# The arrow, 2 px wide: its head 14 long with sides at 25 degrees, tip on (100, 65).
for point, want, what in (((100, 65), black, "the tip"), ((90, 62), black, "inside the head"),
                          ((90, 68), black, "inside the head"), ((102, 65), white, "past the tip"),
                          ((50, 65), black, "the line"), ((12, 61), white, "no head at the start"),
                          ((50, 61), white, "beside the line")):
    if after.getpixel(point) != want:
        problems.append(f"{what} {point} is {after.getpixel(point)}, expected {want}")
# The region (20, 20)-(70, 40), 50 x 20: blocks of 8 from its corner, each the rounded mean
# (halves to even, as Python's round) of the pixels under it inside the region.
grey = 0
for top in range(20, 40, 8):
    for left in range(20, 70, 8):
        pixels = [(x, y) for y in range(top, min(top + 8, 40)) for x in range(left, min(left + 8, 70))]
        mean = tuple(round(sum(before.getpixel(p)[c] for p in pixels) / len(pixels)) for c in range(3))
        got = {after.getpixel(p) for p in pixels}
        if got != {mean}:
            problems.append(f"block at ({left}, {top}) holds {sorted(got)[:3]}, expected {mean}")
        grey += mean not in (black, white)
if grey < 10:
    problems.append(f"only {grey} blocks are grey: the stripes were not averaged")
for y in range(80):
    for x in range(120):
        inRegion = 20 <= x < 70 and 20 <= y < 40
        nearArrow = 55 <= y <= 76 and 5 <= x <= 105
        if not inRegion and not nearArrow and after.getpixel((x, y)) != before.getpixel((x, y)):
            problems.append(f"pixel ({x}, {y}) changed outside the marks")
            break
if problems:
    print("\n".join(problems[:10]))
    sys.exit(1)
print("arrow and hidden blocks as expected")
PYEOF
echo "PASS: pasted with Ctrl+Shift+V, an arrow drawn, a region hidden, saved and read back"
