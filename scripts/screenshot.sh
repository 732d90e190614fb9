#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes docs/screenshot.png: the Release build under a private Xvfb with a picture this script
# draws, a brush stroke and a selection made with the mouse, captured window only.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh" release build run test
VODRA=$root/build/release/vodra
WORK=$(mktemp -d /tmp/vodra-screenshot.XXXXXX)
PY=/usr/bin/python3
source "$root/tests/e2e/e2e_lib.sh"

start_xvfb
# Sky, sun and two hills.
/usr/bin/convert -size 600x400 gradient:'#8ecdf0-#fbf1d2' \
    -fill '#f6c445' -draw 'circle 470,95 470,140' \
    -fill '#6aa84f' -draw 'polygon 0,400 0,270 130,205 270,275 400,190 600,290 600,400' \
    -fill '#3f7d3a' -draw 'polygon 0,400 0,335 210,265 410,340 600,305 600,400' \
    "$WORK/manzara.png"

"$VODRA" "$WORK/manzara.png" >"$WORK/vodra.log" 2>&1 &
PIDS+=($!)
wait_for 20 "the editor did not open the picture" window_named '^manzara\.png - Vodra$'
wid=$(window_named '^manzara\.png - Vodra$')
focus "$wid"
eval "$(xdotool getwindowgeometry --shell "$wid")" # X, Y of the client area
# The canvas's top left: right of the 76-pixel tool column, 8 into the work area, below the
# menu bar (found where the picture's first row starts).
cx=$((X + 76 + 8))
cy=$("$PY" - "$WORK" "$cx" "$Y" <<'PYEOF'
import subprocess, sys
from PIL import Image
work, cx, top = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
subprocess.run(["/usr/bin/import", "-window", "root", f"{work}/find.png"], check=True)
img = Image.open(f"{work}/find.png").convert("RGB")
area = (0xD8, 0xDD, 0xE4)
for row in range(top, top + 200):
    if img.getpixel((cx + 5, row)) == area and img.getpixel((cx + 5, row + 1)) != area:
        print(row + 1)
        break
PYEOF
)
[[ -n $cy ]] || fail "the canvas was not found"

# A drag in image pixels from (x1, y1) to (x2, y2), bowed upwards by bow pixels in the middle.
drag() {
    local x1=$1 y1=$2 x2=$3 y2=$4 bow=$5 i
    xdotool mousemove $((cx + x1)) $((cy + y1)) mousedown 1
    for i in $(seq 1 32); do
        xdotool mousemove $((cx + x1 + (x2 - x1) * i / 32)) \
            $((cy + y1 + (y2 - y1) * i / 32 - bow * i * (32 - i) / 256))
    done
    xdotool mouseup 1
}
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
xdotool key b    # the brush
click 38 319     # 4 px
click 121 681    # red from the palette
drag 70 170 330 120 60
xdotool key s    # the selection
drag 320 200 520 360 0
xdotool mousemove $((X + 700)) $((Y + 10))
wait_for 10 "the caption did not show the change" window_named '^\*manzara\.png - Vodra$'
sleep 0.5 # the last paint
mkdir -p "$root/docs"
/usr/bin/import -window "$wid" "$root/docs/screenshot.png"
echo "docs/screenshot.png"
