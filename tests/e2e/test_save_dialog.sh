#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Save as through the real save dialog: open a picture from the command line, Ctrl+Shift+S,
# type a path ending in .gif (then .png), Enter, and read the written file back with PIL; then
# a path that exists, where the dialog asks before replacing and No keeps the file.
set -euo pipefail

VODRA=${1:?usage: test_save_dialog.sh <path to the vodra executable>}
PY=/usr/bin/python3
WORK=$(mktemp -d /tmp/vodra-e2e-save.XXXXXX)

source "$(dirname "$0")/e2e_lib.sh"

# Writes a 40 x 30 picture: blue #3366CC with one red pixel at (5, 7).
make_picture() {
    "$PY" - "$1" <<'PYEOF'
import sys
from PIL import Image
img = Image.new("RGB", (40, 30), (0x33, 0x66, 0xCC))
img.putpixel((5, 7), (0xFF, 0, 0))
img.save(sys.argv[1])
PYEOF
}

# Checks format (by content), size and two pixels of a written file.
check_picture() {
    "$PY" - "$1" "$2" <<'PYEOF' || fail "$1 is not the expected $2 picture"
import sys
from PIL import Image
path, fmt = sys.argv[1], sys.argv[2]
img = Image.open(path)
problems = []
if img.format != fmt:
    problems.append(f"format {img.format}, expected {fmt}")
if img.size != (40, 30):
    problems.append(f"size {img.size}, expected (40, 30)")
rgb = img.convert("RGB")
def near(a, b):
    return all(abs(x - y) <= 2 for x, y in zip(a, b))
for point, want in (((5, 7), (0xFF, 0, 0)), ((20, 20), (0x33, 0x66, 0xCC))):
    got = rgb.getpixel(point) if img.size == (40, 30) else None
    if got is None or not near(got, want):
        problems.append(f"pixel {point} is {got}, expected {want}")
if problems:
    print("; ".join(problems), file=sys.stderr)
    sys.exit(1)
PYEOF
}

# Starts the program on in.png, opens Save as with Ctrl+Shift+S, types the target path and
# presses Enter. Sets PROGRAM (its pid) and DIALOG (the save dialog's window).
type_into_save_dialog() {
    local target=$1
    "$VODRA" "$WORK/in.png" >"$WORK/vodra.log" 2>&1 &
    PROGRAM=$!
    PIDS+=("$PROGRAM")

    wait_for 15 "main window 'in.png - Vodra' did not appear" window_named '^in\.png - Vodra$'
    focus "$(window_named '^in\.png - Vodra$')"
    xdotool key --clearmodifiers ctrl+shift+s

    type_into_dialog '^Farklı kaydet$' "$target"
}

stop_program() {
    kill "$PROGRAM" 2>/dev/null || true
    wait "$PROGRAM" 2>/dev/null || true
}

save_as() {
    local ext=$1 format=$2
    local target="$WORK/out/kayit.$ext"
    type_into_save_dialog "$target"

    wait_for 15 "the caption never became 'kayit.$ext - Vodra' (file not saved?)" \
        window_named "^kayit\\.$ext - Vodra\$"
    [[ -f $target ]] || fail "$target was not written"
    check_picture "$target" "$format"
    echo "ok: saved $target as $format through the dialog"

    stop_program
}

windows_named() { xdotool search --name "$1" 2>/dev/null | wc -l; }
two_windows_named() { (($(windows_named "$1") >= 2)); }
one_window_named() { (($(windows_named "$1") == 1)); }
no_window_named() { (($(windows_named "$1") == 0)); }

# Saving over an existing file: the dialog asks first, and its default answer (No) keeps the file.
refuse_overwrite() {
    local target="$WORK/out/eski.png"
    "$PY" -c 'import sys; from PIL import Image; Image.new("RGB", (3, 3), (0, 200, 0)).save(sys.argv[1])' \
        "$target"
    local before
    before=$(sha256sum <"$target")
    type_into_save_dialog "$target"

    wait_for 10 "no question before replacing $target" two_windows_named '^Farklı kaydet$'
    local question
    question=$(xdotool search --name '^Farklı kaydet$' | grep -vx "$DIALOG" | head -n1)
    focus "$question"
    xdotool key --clearmodifiers Return
    wait_for 10 "the question did not close on Return" one_window_named '^Farklı kaydet$'
    focus "$DIALOG"
    xdotool key --clearmodifiers Escape
    wait_for 10 "the save dialog did not close on Escape" no_window_named '^Farklı kaydet$'

    [[ $(sha256sum <"$target") == "$before" ]] || fail "$target was replaced although the answer was No"
    [[ -n $(window_named '^in\.png - Vodra$') ]] || fail "the caption changed: the document was saved"
    echo "ok: asked before replacing $target, and No kept it"

    stop_program
}

require Xvfb xdotool
require_pil
[[ -x $VODRA ]] || fail "no executable at $VODRA"

mkdir -p "$WORK/out"
make_picture "$WORK/in.png"
start_xvfb
save_as gif GIF
save_as png PNG
refuse_overwrite
echo "PASS"
