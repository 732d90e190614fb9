#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program native on Wayland: a headless sway (no GPU, software rendering, no input devices),
# the program on Qt's Wayland platform, keys from wtype and the clipboard through wl-clipboard.
# The window maps as an xdg-shell window with the app_id "vodra"; Ctrl+R then Ctrl+S rotates the
# picture and saves it; Ctrl+A Ctrl+C offers it to wl-paste as image/png with its pixels; a
# picture put with wl-copy pastes with Ctrl+V, and Ctrl+S writes it into the file.
set -euo pipefail

VODRA=${1:?usage: test_wayland.sh <vodra>}
PY=/usr/bin/python3
WORK=$(mktemp -d /tmp/vodra-wayland.XXXXXX)
source "$(dirname "$0")/e2e_lib.sh"
require sway swaymsg wtype wl-copy wl-paste qtpaths6 setpriv "$PY"
require_pil
[[ -e $(qtpaths6 --plugin-dir)/platforms/libqwayland-generic.so ]] ||
    skip "Qt's Wayland plugin (qt6-wayland) is not installed"

# sway refuses to run as root: then it runs as nobody, in a runtime folder of its own that only
# it may enter. Its clients run as we do and reach it by its socket's full path.
SWAY_RUN=$WORK/sway-run
mkdir -m 700 "$SWAY_RUN"
echo "xwayland disable" >"$WORK/sway.conf"
compositor_user=()
if ((EUID == 0)); then
    id nobody >/dev/null 2>&1 || skip "there is no user nobody to run sway as"
    compositor_user=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
    "${compositor_user[@]}" true 2>/dev/null || skip "this system does not let us run as nobody"
    chmod 711 "$WORK"
    chmod 644 "$WORK/sway.conf"
    chown nobody: "$SWAY_RUN"
fi
env -i PATH="$PATH" HOME="$SWAY_RUN" XDG_RUNTIME_DIR="$SWAY_RUN" WLR_BACKENDS=headless \
    WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    "${compositor_user[@]}" sway -c "$WORK/sway.conf" >"$WORK/sway.log" 2>&1 &
PIDS+=($!)

in_sway_run() { compgen -G "$SWAY_RUN/$1" | head -n1 | grep .; }
wait_for 20 "sway made no Wayland socket" in_sway_run 'wayland-[0-9]'
wait_for 10 "sway made no IPC socket" in_sway_run 'sway-ipc.*.sock'
private_session
export WAYLAND_DISPLAY SWAYSOCK QT_QPA_PLATFORM=wayland
WAYLAND_DISPLAY=$(in_sway_run 'wayland-[0-9]')
SWAYSOCK=$(in_sway_run 'sway-ipc.*.sock')
unset DISPLAY

on_fail() {
    echo "sway's log:"
    tail -n 40 "$WORK/sway.log"
    echo "sway's windows:"
    swaymsg -t get_tree 2>&1 | grep -E '"(name|app_id|shell|focused)"' || true
}

# One virtual keyboard stays for the whole test, so the seat never loses its keyboard: a wtype
# that came alone would take the seat's keyboard with it on leaving, and the program would miss
# the first keys of the next one while it bound the new keyboard.
wtype -s 600000 >"$WORK/wtype.log" 2>&1 &
PIDS+=($!)
wait_for 10 "wtype's virtual keyboard did not reach the seat" \
    bash -c 'swaymsg -t get_inputs | grep -q "\"type\": \"keyboard\""'
# ctrl <key>...: the keys pressed one after another with Ctrl held.
ctrl() {
    local keys=() key
    for key; do keys+=(-k "$key"); done
    wtype -M ctrl "${keys[@]}" -m ctrl || fail "wtype could not press Ctrl+$*"
}

mkdir "$WORK/pictures"
"$PY" - "$WORK" <<'PYEOF'
import sys
from PIL import Image
work = sys.argv[1]
def pattern(w, h, colour):
    img = Image.new("RGB", (w, h))
    img.putdata([colour(x, y) for y in range(h) for x in range(w)])
    return img
picture = pattern(40, 30, lambda x, y: (x * 6, y * 8, 128 + (x ^ y)))
picture.save(f"{work}/pictures/in.png")
rotated = picture.transpose(Image.Transpose.ROTATE_270)  # a quarter turn clockwise
rotated.save(f"{work}/rotated.png")
put = pattern(12, 10, lambda x, y: (250 - x * 9, 40 + y * 20, 200))
put.save(f"{work}/put.png")
rotated.paste(put, (0, 0))
rotated.save(f"{work}/pasted.png")
PYEOF

# same_picture <file> <expected>: a PNG with the expected pixels.
same_picture() {
    "$PY" - "$1" "$2" <<'PYEOF'
import sys
from PIL import Image, ImageChops
actual, expected = (Image.open(name) for name in sys.argv[1:3])
if actual.format != "PNG":
    sys.exit(f"{sys.argv[1]} is {actual.format}, not PNG")
actual, expected = actual.convert("RGB"), expected.convert("RGB")
if actual.size != expected.size:
    sys.exit(f"{sys.argv[1]} is {actual.size}, not {expected.size}")
box = ImageChops.difference(actual, expected).getbbox()
if box:
    sys.exit(f"{sys.argv[1]} differs in {box}: {actual.getpixel(box[:2])} for {expected.getpixel(box[:2])}")
PYEOF
}

# The program's window: an xdg-shell window with the app_id "vodra", captioned with the picture,
# holding the keyboard.
vodra_window() {
    swaymsg -t get_tree | "$PY" -c '
import json, sys
def views(node):
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from views(child)
found = [v for v in views(json.load(sys.stdin)) if v.get("app_id") == "vodra"]
for v in found:
    print(v["shell"], v["name"], "focused" if v["focused"] else "unfocused")
sys.exit(0 if any(v["shell"] == "xdg_shell" and v["name"] == "in.png - Vodra" and v["focused"]
                  for v in found) else 1)'
}

picture=$WORK/pictures/in.png
"$VODRA" "$picture" >"$WORK/vodra.log" 2>&1 &
PIDS+=($!)
wait_for 20 "no focused Wayland window with app_id vodra for in.png" vodra_window

ctrl r s
wait_for 10 "Ctrl+R, Ctrl+S did not save the picture turned right" same_picture "$picture" "$WORK/rotated.png"

ctrl a c
copied() {
    wl-paste --list-types | grep -qx image/png || { echo "offered: $(wl-paste --list-types)"; return 1; }
    wl-paste --no-newline --type image/png >"$WORK/copied.png"
    same_picture "$WORK/copied.png" "$WORK/rotated.png"
}
wait_for 10 "Ctrl+A, Ctrl+C did not give wl-paste the picture as image/png" copied

wl-copy --foreground --type image/png <"$WORK/put.png" >"$WORK/wl-copy.log" 2>&1 &
PIDS+=($!)
wait_for 10 "wl-copy's picture is not on the clipboard" \
    bash -c 'cmp -s <(wl-paste --no-newline --type image/png) "$1"' _ "$WORK/put.png"
ctrl v s
wait_for 10 "Ctrl+V, Ctrl+S did not save wl-copy's picture pasted at the top left" \
    same_picture "$picture" "$WORK/pasted.png"
echo "PASS: native on Wayland: app_id vodra; rotate and save, copy to and paste from wl-clipboard"
