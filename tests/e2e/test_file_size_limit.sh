#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A save past the file-size limit (ulimit -f, systemd's LimitFSIZE=) in the real program: it
# ignores SIGXFSZ from the start, so the write fails with EFBIG instead of killing it. The
# "Kaydedilemedi: " box reports it, the old file stays byte for byte, no temporary is left, and
# the window lives on with the unsaved change still marked. (The box's wording is checked by the
# window's own tests; here it is the box, captioned "Vodra", that must appear.)
set -euo pipefail

VODRA=${1:?usage: test_file_size_limit.sh <path to the vodra executable>}
PY=/usr/bin/python3
WORK=$(mktemp -d /tmp/vodra-e2e-fsize.XXXXXX)
LIMIT_KIB=64

source "$(dirname "$0")/e2e_lib.sh"

alive() { kill -0 "$PROGRAM" 2>/dev/null; }

# The error box is captioned "Vodra" (the main window "... - Vodra"); Qt keeps a hidden window of
# that name too.
error_box() { xdotool search --onlyvisible --name '^Vodra$' 2>/dev/null | head -n1; }
no_error_box() { [[ -z $(error_box) ]]; }
box_or_end() { ! alive || [[ -n $(error_box) ]]; }

require Xvfb xdotool
require_pil
[[ -x $VODRA ]] || fail "no executable at $VODRA"

# Noise does not compress: the picture is about 270 KiB, far past the limit, in any format.
mkdir -p "$WORK/pictures"
"$PY" - "$WORK/pictures/in.png" <<'PYEOF'
import random, sys
from PIL import Image
random.seed(7)
Image.frombytes("RGB", (300, 300), bytes(random.randrange(256) for _ in range(300 * 300 * 3))).save(sys.argv[1])
PYEOF
before=$(sha256sum <"$WORK/pictures/in.png")

start_xvfb
# The limit holds for the program only; exec keeps the subshell's pid for it.
(
    ulimit -f "$LIMIT_KIB"
    exec "$VODRA" "$WORK/pictures/in.png"
) >"$WORK/vodra.log" 2>&1 &
PROGRAM=$!
PIDS+=("$PROGRAM")

wait_for 15 "main window 'in.png - Vodra' did not appear" window_named '^in\.png - Vodra$'
WID=$(window_named '^in\.png - Vodra$')

# The disposition the program set for itself: SIGXFSZ (25) is bit 24 of the ignored mask.
ignored=$(awk '/^SigIgn:/ { print $2 }' "/proc/$PROGRAM/status")
(((16#$ignored >> 24) & 1)) || fail "the program does not ignore SIGXFSZ (SigIgn $ignored)"
echo "ok: SIGXFSZ is ignored (SigIgn $ignored)"

# An unsaved change (invert the colours), then Save over the picture it came from.
focus "$WID"
xdotool key --clearmodifiers ctrl+i
wait_for 10 "Ctrl+I did not mark the document changed" caption_is '*in.png - Vodra'
xdotool key --clearmodifiers ctrl+s

wait_for 15 "no error box after saving past the ${LIMIT_KIB} KiB limit" box_or_end
alive || fail "the program died while saving (killed by SIGXFSZ?)"
echo "ok: the failed save is reported in a box"

[[ $(sha256sum <"$WORK/pictures/in.png") == "$before" ]] || fail "the old file was changed"
left=$(ls -A "$WORK/pictures")
[[ $left == in.png ]] || fail "the folder holds more than the old file: $left"
echo "ok: the old file is intact and no temporary is left"

focus "$(error_box)"
xdotool key --clearmodifiers Return
wait_for 10 "the error box did not close" no_error_box
alive || fail "the program ended after the failed save"
caption_is '*in.png - Vodra' || fail "the change is no longer marked: '$(xdotool getwindowname "$WID")'"
echo "PASS: the save past the file-size limit was reported and lost nothing"
