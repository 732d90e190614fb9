#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A 16000 x 16000 photo-like PNG on the command line: the window maps within the time a blank
# start takes (measured in the same run) plus a little, with the blank document, while the
# picture decodes; the progress bar in the status bar grows meanwhile and the picture opens;
# started again, Esc stops the open and leaves the blank document.
set -euo pipefail

VODRA=${1:?usage: test_big_picture.sh <path to the vodra executable>}
PY=/usr/bin/python3
WORK=$(mktemp -d /tmp/vodra-e2e-big.XXXXXX)

source "$(dirname "$0")/e2e_lib.sh"

require Xvfb xdotool /usr/bin/import
require_pil
/usr/bin/python3 -c 'from PIL import Image; assert Image.core.HAVE_XCB' 2>/dev/null \
    || skip "python3-pil cannot grab the X screen"
[[ -x $VODRA ]] || fail "no executable at $VODRA"
[[ -x ${VODRA_MAKE_PICTURE:-} ]] || fail "no picture maker (VODRA_MAKE_PICTURE)"

start_xvfb
"$VODRA_MAKE_PICTURE" 16000 16000 "$WORK/buyuk.png" || fail "could not make the picture"

now() { date +%s%3N; } # milliseconds

# Starts the program with the arguments given and prints the milliseconds until its window, captioned
# for the blank document, is mapped; the program's id goes to $WORK/pid.
seconds_to_window() {
    local start pid
    start=$(now)
    "$VODRA" "$@" >>"$WORK/vodra.log" 2>&1 &
    pid=$!
    PIDS+=("$pid")
    echo "$pid" >"$WORK/pid"
    until xdotool search --onlyvisible --name '^Adsız - Vodra$' >/dev/null 2>&1; do
        kill -0 "$pid" 2>/dev/null || fail "the program ended before its window showed"
        (($(now) - start > 60000)) && fail "no window within 60 s"
        sleep 0.02
    done
    echo $(($(now) - start))
}

no_window() { ! xdotool search --onlyvisible --name 'Vodra$' >/dev/null 2>&1; }

# Ends the program and waits until the server has taken its window away, so that the next
# start's window is the one timed.
stop_program() {
    local pid
    pid=$(cat "$WORK/pid")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    wait_for 10 "the window stayed after its program ended" no_window
}

# The progress bar's highlight in the status bar (the window's bottom 24 rows), grabbed from the
# X server every 20 ms, all in one process so that the short time a fast decode shows its bar is
# enough: "grows" waits for the bar and then until it is wider than first seen (failing once it
# is gone without having grown), "gone" until it has left; "esc" presses Esc and waits until the
# bar's place holds text without the bar (the status bar's "İptal edildi").
watch_bar() {
    "$PY" - "$1" "$X" "$Y" "$WIDTH" "$HEIGHT" "$2" <<'PYEOF'
import os, subprocess, sys, time
from PIL import ImageGrab
what = sys.argv[1]
x, y, w, h = map(int, sys.argv[2:6])
deadline = time.monotonic() + float(sys.argv[6])
def status():
    return ImageGrab.grab(bbox=(x, y + h - 24, x + w, y + h), xdisplay=os.environ["DISPLAY"])
def filled(img=None):
    img = img or status()
    return sum(b > 180 and b - r > 100 and g > 100 for r, g, b in img.convert("RGB").getdata())
# Text where the bar stands (after the four panels, 748 pixels), and no bar: "İptal edildi".
def stopped():
    img = status()
    note = img.crop((748, 0, 900, img.height)).convert("RGB").getdata()
    return filled(img) == 0 and any(max(p) < 100 for p in note)
if what == "esc":
    subprocess.run(["xdotool", "key", "Escape"], check=True)
first = 0
while time.monotonic() < deadline:
    if what == "esc":
        if stopped():
            sys.exit(0)
        time.sleep(0.02)
        continue
    now = filled()
    if what == "gone" and now == 0:
        sys.exit(0)
    if what == "grows":
        if now > first > 0:
            print(f"the bar grew from {first} to {now} pixels")
            sys.exit(0)
        if now == 0 and first > 0:
            sys.exit(f"the bar went at {first} pixels without growing")
        first = first or now
    time.sleep(0.02)
sys.exit(f"the bar did not get to '{what}' in time ({first} pixels first)")
PYEOF
}

caption_is() { [[ $(xdotool getwindowname "$WID" 2>/dev/null) == "$1" ]]; }

# The better of two starts: one start alone can lose a second to the machine's other work.
BLANK=$(seconds_to_window)
stop_program
AGAIN=$(seconds_to_window)
stop_program
if ((AGAIN < BLANK)); then BLANK=$AGAIN; fi
BIG=$(seconds_to_window "$WORK/buyuk.png")
if ((BIG > BLANK * 3 / 2 + 500)); then
    stop_program
    AGAIN=$(seconds_to_window "$WORK/buyuk.png")
    if ((AGAIN < BIG)); then BIG=$AGAIN; fi
fi
echo "window mapped: blank start ${BLANK} ms, with the 16000 x 16000 picture ${BIG} ms"
((BIG <= BLANK * 3 / 2 + 500)) \
    || fail "the picture delayed the window: ${BIG} ms against ${BLANK} ms for a blank start"

# Left alone: the bar shows and grows while the picture decodes, then the picture opens.
WID=$(window_named '^Adsız - Vodra$')
eval "$(xdotool getwindowgeometry --shell "$WID")" # X, Y, WIDTH, HEIGHT of the client area
watch_bar grows 60 || fail "no progress bar that grows while the picture decodes"
wait_for 240 "the picture did not open" caption_is 'buyuk.png - Vodra'
watch_bar gone 10 || fail "the progress bar stayed after the open"
stop_program

# Esc while the picture decodes, right after the window maps: the blank document stays, and
# the status bar says the open was stopped.
seconds_to_window "$WORK/buyuk.png" >/dev/null
WID=$(window_named '^Adsız - Vodra$')
focus "$WID"
watch_bar esc 60 || fail "Esc did not stop the open"
caption_is 'Adsız - Vodra' || fail "Esc did not keep the blank document: $(xdotool getwindowname "$WID")"
screenshot "$WORK/stopped.png"
read -r CX CY < <(find_canvas "$WORK/stopped.png" "$X" "$Y" "$WIDTH" "$HEIGHT") \
    || fail "no blank canvas after Esc"
canvas_measures "$WORK/stopped.png" "$CX" "$CY" 800 600 || fail "the canvas changed after Esc"
stop_program
echo "PASS"
