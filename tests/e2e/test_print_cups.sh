#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Printing through a real CUPS queue: a private cupsd with a PDF queue, Ctrl+P in the real
# program, Enter in the real print dialog; the PDF that lands is rendered and the picture's box
# is measured: a small picture prints at 96 pixels per inch, centred; a big one is shrunk to fit.
set -euo pipefail

VODRA=${1:?usage: test_print_cups.sh <path to the vodra executable>}
PY=/usr/bin/python3
PPD=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
CUPS_PDF_CONF=/etc/cups/cups-pdf.conf
QUEUE=VodraTest
WORK=$(mktemp -d /tmp/vodra-e2e-print.XXXXXX)
PDF_DIR=$WORK/pdf
CUPSD_PID=

on_cleanup() {
    if [[ -n $CUPSD_PID ]]; then
        lpadmin -x "$QUEUE" 2>/dev/null || true
        kill "$CUPSD_PID" 2>/dev/null || true
        wait "$CUPSD_PID" 2>/dev/null || true
    fi
}

on_fail() {
    [[ -s $WORK/log/error_log ]] && { echo "cupsd log (tail):"; tail -n 20 "$WORK/log/error_log"; }
    lpstat -W all -o "$QUEUE" 2>/dev/null | sed 's/^/job: /'
}

source "$(dirname "$0")/e2e_lib.sh"

cupsd_running() { lpstat -r 2>/dev/null | grep -qx "scheduler is running"; }

# cups-pdf reads its settings from one fixed file, which says where the PDFs land (the job
# owner's home by default). The daemon gets a mount namespace of its own where that file is this
# test's, so every PDF, spool file and log of the backend stays in WORK. Prints why not, if not.
private_cups_pdf_possible() {
    ((EUID == 0)) || { echo "cups-pdf prints only for a cupsd running as root"; return 1; }
    [[ -f $CUPS_PDF_CONF ]] || { echo "$CUPS_PDF_CONF is missing"; return 1; }
    unshare --mount --propagation private \
        mount --bind /dev/null "$CUPS_PDF_CONF" 2>/dev/null \
        || { echo "cannot give cupsd a private mount namespace here"; return 1; }
}

# A cupsd of our own on a private socket, so no other program (or test) sees the queue.
start_cupsd() {
    mkdir -p "$WORK/root/ppd" "$WORK/spool/tmp" "$WORK/cache" "$WORK/state" "$WORK/log" \
        "$PDF_DIR" "$WORK/cups-pdf/spool" "$WORK/cups-pdf/anonymous"
    # The filters run as the lp user and must reach the spool.
    chmod 755 "$WORK" "$WORK/spool"
    chmod 1777 "$WORK/spool/tmp"
    cat >"$WORK/root/cupsd.conf" <<CONF
Listen $WORK/cups.sock
LogLevel warn
WebInterface No
Browsing Off
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
    cat >"$WORK/root/cups-files.conf" <<CONF
SystemGroup root
ServerRoot $WORK/root
RequestRoot $WORK/spool
TempDir $WORK/spool/tmp
CacheDir $WORK/cache
StateDir $WORK/state
AccessLog $WORK/log/access_log
ErrorLog $WORK/log/error_log
PageLog $WORK/log/page_log
CONF
    cat >"$WORK/root/cups-pdf.conf" <<CONF
Out $PDF_DIR
AnonDirName $WORK/cups-pdf/anonymous
Spool $WORK/cups-pdf/spool
Log $WORK/log
Grp lp
CONF
    unshare --mount --propagation private \
        sh -c 'mount --bind "$1" "$2" && exec /usr/sbin/cupsd -f -c "$3" -s "$4"' cupsd \
        "$WORK/root/cups-pdf.conf" "$CUPS_PDF_CONF" "$WORK/root/cupsd.conf" "$WORK/root/cups-files.conf" \
        >"$WORK/log/cupsd.out" 2>&1 &
    CUPSD_PID=$!
    export CUPS_SERVER="$WORK/cups.sock"
    wait_for 10 "cupsd did not start" cupsd_running
    lpadmin -p "$QUEUE" -v cups-pdf:/ -E -P "$PPD" 2>"$WORK/lpadmin.log" \
        || { cat "$WORK/lpadmin.log" >&2; fail "lpadmin could not add the queue"; }
    lpadmin -d "$QUEUE"
    wait_for 10 "queue $QUEUE is not accepting jobs" lpstat -a "$QUEUE"
}

completed_jobs() { lpstat -W completed -o "$QUEUE" | wc -l; }
more_jobs_completed_than() { (($(completed_jobs) > $1)); }

solid_picture() { # path width height r g b
    "$PY" -c 'import sys; from PIL import Image
Image.new("RGB", (int(sys.argv[2]), int(sys.argv[3])), tuple(int(v) for v in sys.argv[4:7])).save(sys.argv[1])' "$@"
}

# Renders the page at 72 dpi (1 pixel = 1 point) and compares the box of the picture's colour
# with the expected one: at most 96 picture pixels per inch, shrunk to the printer's printable
# area (the PPD's ImageableArea for the page size used) and centred on it.
check_box() { # pdf picture-width picture-height r g b
    pdftoppm -r 72 -png -singlefile "$1" "$WORK/page" || fail "pdftoppm could not render $1"
    "$PY" - "$WORK/page.png" "$PPD" "${@:2}" <<'PYEOF' || fail "the printed picture is not where it belongs"
import re, sys
from PIL import Image
page = Image.open(sys.argv[1]).convert("RGB")
ppd = open(sys.argv[2], encoding="latin-1").read()
w, h = int(sys.argv[3]), int(sys.argv[4])
want = tuple(int(v) for v in sys.argv[5:8])
pw, ph = page.size
# The page size the job used, by its dimensions, and the printable area the printer declares.
sizes = {m[0]: (float(m[1]), float(m[2]))
         for m in re.findall(r'^\*PaperDimension ([^/:]+)[^:]*: "([\d.]+) ([\d.]+)"', ppd, re.M)}
name = next((n for n, (dw, dh) in sizes.items() if abs(dw - pw) <= 1 and abs(dh - ph) <= 1), None)
if name is None:
    sys.exit(f"page {pw}x{ph} pt matches no PaperDimension of the PPD")
area = re.search(r'^\*ImageableArea ' + re.escape(name) + r'[^:]*: "([\d.]+) ([\d.]+) ([\d.]+) ([\d.]+)"', ppd, re.M)
left, bottom, right, top = (float(v) for v in area.groups())
ax, ay, aw, ah = left, ph - top, right - left, top - bottom
scale = min(aw / w, ah / h, 72 / 96)
ew, eh = w * scale, h * scale
ex, ey = ax + (aw - ew) / 2, ay + (ah - eh) / 2
mask = Image.new("L", page.size)
mask.putdata([255 if all(abs(c - t) < 60 for c, t in zip(p, want)) else 0 for p in page.getdata()])
box = mask.getbbox()
if box is None:
    sys.exit(f"no pixel of colour {want} on the {pw}x{ph} page")
x0, y0, x1, y1 = box
expected = (ex, ey, ex + ew, ey + eh)
print(f"page {name} {pw}x{ph} pt, printable {aw:g}x{ah:g} at ({ax:g}, {ay:g}); picture box {box}, "
      f"expected {tuple(round(v, 1) for v in expected)}")
if any(abs(a - b) > 2 for a, b in zip(box, expected)):
    sys.exit("box differs from the expected one by more than 2 points")
filled = sum(1 for v in mask.crop(box).getdata() if v)
if filled < 0.98 * (x1 - x0) * (y1 - y0):
    sys.exit(f"box only {filled} of {(x1 - x0) * (y1 - y0)} pixels in the colour")
PYEOF
}

print_picture() { # name width height r g b
    local name=$1
    solid_picture "$WORK/$name.png" "${@:2}"
    rm -f "$PDF_DIR"/*
    local jobs_before
    jobs_before=$(completed_jobs)

    "$VODRA" "$WORK/$name.png" >"$WORK/vodra.log" 2>&1 &
    local pid=$!
    PIDS+=("$pid")
    wait_for 15 "main window '$name.png - Vodra' did not appear" window_named "^$name\\.png - Vodra\$"
    local main
    main=$(window_named "^$name\\.png - Vodra\$")
    focus "$main"
    xdotool key --clearmodifiers ctrl+p

    # Qt's print dialog is titled "Print", or "Yazdır" with the Turkish translation.
    wait_for 10 "the print dialog did not open after Ctrl+P" window_named '^(Print|Yazdır)$'
    local dialog
    dialog=$(window_named '^(Print|Yazdır)$')
    focus "$dialog"
    xdotool key --clearmodifiers Return

    wait_for 40 "no print job completed (was the window a 'no printer' message?)" \
        more_jobs_completed_than "$jobs_before"
    local pdfs
    mapfile -t pdfs < <(find "$PDF_DIR" -maxdepth 1 -name '*.pdf')
    ((${#pdfs[@]} == 1)) || fail "expected one PDF in $PDF_DIR, found: ${pdfs[*]:-none}"
    echo "printed $name to ${pdfs[0]}"
    check_box "${pdfs[0]}" "${@:2}"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

[[ -x $VODRA ]] || fail "no executable at $VODRA"
require Xvfb xdotool pdftoppm lpadmin lpstat unshare
[[ -x /usr/sbin/cupsd && -f $PPD && -x /usr/lib/cups/backend/cups-pdf ]] \
    || skip "cups and printer-driver-cups-pdf are not installed"
require_pil
why=$(private_cups_pdf_possible) || skip "$why"

start_cupsd
start_xvfb
# 192 x 96 at 96 pixels per inch: a 2 x 1 inch box in the middle of the page.
print_picture small 192 96 255 0 0
# Wider than the page at 96 per inch: shrunk to the page width, centred vertically.
print_picture big 2000 1000 0 160 0
echo "PASS"
