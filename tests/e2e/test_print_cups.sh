#!/usr/bin/env bash
# Printing through a real CUPS queue: a private cupsd with a PDF queue, Ctrl+P in the real
# program, Enter in the real print dialog; the PDF that lands is rendered and the picture's box
# is measured: a small picture prints at 96 pixels per inch, centred; a big one is shrunk to fit.
set -euo pipefail

VODRA=${1:?usage: test_print_cups.sh <path to the vodra executable>}
PY=/usr/bin/python3
PPD=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
QUEUE=VodraTest
WORK=$(mktemp -d /tmp/vodra-e2e-print.XXXXXX)
PDFS=()
CUPSD_PID=

on_cleanup() {
    if [[ -n $CUPSD_PID ]]; then
        lpadmin -h "$WORK/cups.sock" -x "$QUEUE" 2>/dev/null || true
        kill "$CUPSD_PID" 2>/dev/null || true
        wait "$CUPSD_PID" 2>/dev/null || true
    fi
    rm -f "${PDFS[@]}"
}

on_fail() {
    [[ -s $WORK/log/error_log ]] && { echo "cupsd log (tail):"; tail -n 20 "$WORK/log/error_log"; }
}

source "$(dirname "$0")/e2e_lib.sh"

install_cups_where_missing() {
    [[ -x /usr/sbin/cupsd && -f $PPD && -x /usr/lib/cups/backend/cups-pdf ]] && return
    ((EUID == 0)) || fail "cups and printer-driver-cups-pdf are missing and installing needs root"
    echo "installing cups and printer-driver-cups-pdf"
    DEBIAN_FRONTEND=noninteractive apt-get install -y cups printer-driver-cups-pdf >"$WORK/apt.log" 2>&1 \
        || { cat "$WORK/apt.log" >&2; fail "apt-get could not install cups"; }
}

cupsd_running() { lpstat -r 2>/dev/null | grep -qx "scheduler is running"; }

# A cupsd of our own on a private socket, so no other program (or test) sees the queue.
start_cupsd() {
    mkdir -p "$WORK/root/ppd" "$WORK/spool/tmp" "$WORK/cache" "$WORK/state" "$WORK/log"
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
    /usr/sbin/cupsd -f -c "$WORK/root/cupsd.conf" -s "$WORK/root/cups-files.conf" \
        >"$WORK/log/cupsd.out" 2>&1 &
    CUPSD_PID=$!
    export CUPS_SERVER="$WORK/cups.sock"
    wait_for 10 "cupsd did not start" cupsd_running
    lpadmin -p "$QUEUE" -v cups-pdf:/ -E -P "$PPD" 2>"$WORK/lpadmin.log" \
        || { cat "$WORK/lpadmin.log" >&2; fail "lpadmin could not add the queue"; }
    lpadmin -d "$QUEUE"
    wait_for 10 "queue $QUEUE is not accepting jobs" lpstat -a "$QUEUE"
}

# Where cups-pdf puts the jobs of this user: the Out setting of its configuration.
pdf_folder() {
    local out home
    out=$(sed -n 's/^[[:space:]]*Out[[:space:]]\+//p' /etc/cups/cups-pdf.conf | tail -n1)
    [[ -n $out ]] || out='${HOME}/PDF'
    home=$(getent passwd "$(id -un)" | cut -d: -f6)
    out=${out//\$\{HOME\}/$home}
    echo "${out//\$\{USER\}/$(id -un)}"
}

# A PDF that cups-pdf finished after the marker file was touched (job numbers restart with
# every cupsd, so names may repeat); complete once pdfinfo reads it.
new_pdf() {
    local marker=$1 file
    while IFS= read -r -d '' file; do
        pdfinfo "$file" >/dev/null 2>&1 || continue
        echo "$file"
        return 0
    done < <(find "$PDF_DIR" -maxdepth 1 -name '*.pdf' -newer "$marker" -print0 2>/dev/null)
    return 1
}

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
    touch "$WORK/before"
    sleep 1 # whole-second file times: anything written from now on is newer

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
    sleep 0.3
    xdotool key --clearmodifiers Return

    wait_for 40 "no PDF arrived in $PDF_DIR (was the window a 'no printer' message?)" new_pdf "$WORK/before"
    local pdf
    pdf=$(new_pdf "$WORK/before")
    PDFS+=("$pdf")
    echo "printed $name to $pdf"
    check_box "$pdf" "${@:2}"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

[[ -x $VODRA ]] || fail "no executable at $VODRA"
for tool in Xvfb xdotool pdftoppm pdfinfo; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
"$PY" -c 'import PIL' 2>/dev/null || fail "python3-pil is not installed"
install_cups_where_missing

export QT_QPA_PLATFORM=xcb
PDF_DIR=$(pdf_folder)
mkdir -p "$PDF_DIR"
start_cupsd
start_xvfb
# 192 x 96 at 96 pixels per inch: a 2 x 1 inch box in the middle of the page.
print_picture small 192 96 255 0 0
# Wider than the page at 96 per inch: shrunk to the page width, centred vertically.
print_picture big 2000 1000 0 160 0
echo "PASS"
