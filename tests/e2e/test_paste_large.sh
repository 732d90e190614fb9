#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A 6000 x 6000 picture that another program (xclip) offers as PNG pastes into the real program:
# Ctrl+V marks the document changed and shows the picture's top left corner on the canvas,
# where Qt's own reader, which stops at 128 MB, would have refused it.
set -euo pipefail

VODRA=${1:?usage: test_paste_large.sh <path to the vodra executable>}
PY=/usr/bin/python3
WORK=$(mktemp -d /tmp/vodra-e2e-paste.XXXXXX)

source "$(dirname "$0")/e2e_lib.sh"

require Xvfb xdotool xclip /usr/bin/convert /usr/bin/import
require_pil
[[ -x $VODRA ]] || fail "no executable at $VODRA"

start_xvfb
/usr/bin/convert -size 200x150 xc:white "$WORK/in.png"
# Orange everywhere, a blue square at the top left: what the canvas shows of it.
/usr/bin/convert -size 6000x6000 xc:'#ff8000' -fill '#0040c0' -draw 'rectangle 0,0 49,49' \
    "$WORK/large.png"

"$VODRA" "$WORK/in.png" >"$WORK/vodra.log" 2>&1 &
PIDS+=($!)
find_window_and_canvas '^in\.png - Vodra$'

xclip -quiet -selection clipboard -t image/png -i "$WORK/large.png" >/dev/null 2>&1 &
PIDS+=($!)
offered() { xclip -selection clipboard -t TARGETS -o | grep -q image/png; }
wait_for 10 "xclip never offered the picture" offered
focus "$WID"
xdotool key ctrl+v
wait_for 30 "the paste did not mark the document changed: '$(xdotool getwindowname "$WID")'" \
    caption_is '*in.png - Vodra'

pasted_shown() {
    "$PY" - "$1" "$CX" "$CY" <<'PYEOF'
import sys
from PIL import Image
img = Image.open(sys.argv[1]).convert("RGB")
cx, cy = int(sys.argv[2]), int(sys.argv[3])
near = lambda p, q: all(abs(a - b) <= 8 for a, b in zip(p, q))
blue, orange = img.getpixel((cx + 20, cy + 20)), img.getpixel((cx + 120, cy + 100))
print(f"at (20, 20): {blue}, at (120, 100): {orange}")
sys.exit(0 if near(blue, (0, 0x40, 0xC0)) and near(orange, (0xFF, 0x80, 0)) else 1)
PYEOF
}
paste_on_screen() { screenshot "$WORK/after.png" && pasted_shown "$WORK/after.png"; }
wait_for 20 "the pasted picture is not on the canvas" paste_on_screen
echo "PASS: a 6000 x 6000 PNG from another program pasted"
