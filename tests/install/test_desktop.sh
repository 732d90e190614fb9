#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A fresh install into a temporary prefix, checked as a desktop would read it: the launcher and
# the AppStream metadata pass their validators (the metadata without a remark, its releases
# those of the changelog) and offer the format registry's MIME types, the gzipped manual page
# renders without warnings, every icon has its size. Then the installed program: --help and
# --version answer without a display, and an unknown option is refused with status 2; under Xvfb
# it opens the picture named on its command line, with the icon on its window; and after "--" a
# name like an option is a picture.
set -euo pipefail

CMAKE=${1:?usage: test_desktop.sh <cmake> <build dir> <version> <MIME types, comma-separated>}
BUILD=${2:?}
VERSION=${3:?}
IFS=, read -r -a MIME_TYPES <<<"${4:?}"
PY=/usr/bin/python3
WORK=$(mktemp -d /tmp/vodra-install.XXXXXX)

here=$(dirname "$0")
source "$here/install_lib.sh"
source "$here/../e2e/e2e_lib.sh"
require desktop-file-validate appstreamcli dpkg-parsechangelog groff preconv Xvfb xdotool xprop /usr/bin/convert "$PY"
require_pil

PREFIX=$WORK/prefix
"$CMAKE" --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" || {
    cat "$WORK/install.log"
    fail "cmake --install failed"
}
while read -r file; do
    [[ -f $PREFIX/$file ]] || fail "not installed: $file"
done < <(installed_files)
[[ -x $PREFIX/bin/vodra ]] || fail "bin/vodra is not executable"

desktop=$PREFIX/share/applications/vodra.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects vodra.desktop"
mime_line="MimeType=$(printf '%s;' "${MIME_TYPES[@]}")"
for line in 'Exec=vodra %f' 'Icon=vodra' "$mime_line"; do
    grep -qxF "$line" "$desktop" || fail "vodra.desktop lacks the line '$line'"
done
metainfo=$PREFIX/share/metainfo/vodra.metainfo.xml
validation=$(appstreamcli validate --no-net --pedantic "$metainfo") ||
    fail "appstreamcli rejects vodra.metainfo.xml: $validation"
! grep -E '^[EWIP]: ' <<<"$validation" || fail "appstreamcli has remarks on vodra.metainfo.xml"
media_types=$(sed -n 's|^ *<mediatype>\(.*\)</mediatype>$|\1|p' "$metainfo" | paste -sd,)
[[ $media_types == "$4" ]] || fail "the metadata offers '$media_types', the registry '$4'"
grep -q "<release version=\"$VERSION\"" "$metainfo" || fail "the metadata's release is not $VERSION"
# One release per changelog entry, newest first, on the day the entry was signed.
entries() { dpkg-parsechangelog -l "$VODRA_SOURCE_DIR/data/changelog" --all --format rfc822 -S "$1" | grep .; }
changelog=$(paste -d ' ' <(entries Version) <(entries Date | while read -r _ day month year _; do
    date -u -d "$day $month $year" +%F
done))
releases=$(sed -nE 's|^ *<release version="([^"]+)" date="([^"]+)"/>$|\1 \2|p' "$metainfo")
[[ $releases == "$changelog" ]] || fail "the metadata's releases are not the changelog's:
$(diff <(echo "$changelog") <(echo "$releases") || true)"

zcat "$PREFIX/share/man/man1/vodra.1.gz" >"$WORK/vodra.1" || fail "the manual page is not gzipped"
warnings=$(preconv "$WORK/vodra.1" | groff -man -ww -z -Tutf8 2>&1)
[[ -z $warnings ]] || fail "the manual page renders with warnings: $warnings"
grep -q "^\.TH VODRA 1 .*\"Vodra $VERSION\"" "$WORK/vodra.1" || fail "the manual page is not of $VERSION"

"$PY" - "$PREFIX/share/icons/hicolor" "${ICON_SIZES[@]}" <<'PYEOF' || fail "an icon has the wrong size"
import sys
from PIL import Image
root, sizes = sys.argv[1], map(int, sys.argv[2:])
for size in sizes:
    img = Image.open(f"{root}/{size}x{size}/apps/vodra.png")
    if img.size != (size, size) or img.mode != "RGBA":
        sys.exit(f"{size}x{size}/apps/vodra.png is {img.size[0]}x{img.size[1]} {img.mode}")
PYEOF

VODRA=$PREFIX/bin/vodra
# No display at all: the answers must not need one.
terminal() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$VODRA" "$@"; }
help=$(terminal --help 2>"$WORK/help.err") || fail "vodra --help exited with $?"
[[ $help == "Kullanım: vodra "* ]] || fail "vodra --help printed: $help"
[[ ! -s $WORK/help.err ]] || fail "vodra --help wrote to stderr: $(cat "$WORK/help.err")"
[[ $(terminal -h) == "$help" ]] || fail "vodra -h differs from vodra --help"
version=$(terminal --version 2>&1) || fail "vodra --version exited with $?"
[[ $version == "Vodra $VERSION" ]] || fail "vodra --version printed '$version', not 'Vodra $VERSION'"
# An option neither we nor Qt know: its name and the usage on stderr, status 2, no window (there
# is no display to open one on).
for option in --bogus -x; do
    status=0
    terminal "$option" a.png >"$WORK/refused.out" 2>"$WORK/refused.err" || status=$?
    ((status == 2)) || fail "vodra $option exited with $status, not 2: $(cat "$WORK/refused.err")"
    [[ ! -s $WORK/refused.out ]] || fail "vodra $option wrote to stdout: $(cat "$WORK/refused.out")"
    expected="vodra: bilinmeyen seçenek: $option"$'\n\n'"$help"
    [[ $(cat "$WORK/refused.err") == "$expected" ]] ||
        fail "vodra $option printed on stderr: $(cat "$WORK/refused.err")"
done

start_xvfb
# The installed share folder first, as for a program installed there.
export XDG_DATA_DIRS=$PREFIX/share:/usr/share
/usr/bin/convert -size 64x48 xc:'#3366cc' "$WORK/mavi resim.png"

"$VODRA" "$WORK/mavi resim.png" >"$WORK/vodra.log" 2>&1 &
PROGRAM=$!
PIDS+=("$PROGRAM")
wait_for 20 "no window captioned 'mavi resim.png - Vodra'" window_named '^mavi resim\.png - Vodra$'
wid=$(window_named '^mavi resim\.png - Vodra$')
icon=$(xprop -id "$wid" _NET_WM_ICON)
[[ $icon == *"Icon (32 x 32)"* ]] || fail "the window has no 32 x 32 icon: ${icon:0:200}"
kill "$PROGRAM"
wait "$PROGRAM" 2>/dev/null || true

# Names like options after "--" are pictures: "--help" is not our option, "-reverse" not Qt's.
# Each is the PNG, which opens by its content in a window captioned with its name, where the
# option would have printed the usage text or turned the layout around.
for name in --help -reverse; do
    cp "$WORK/mavi resim.png" "$WORK/$name"
    (cd "$WORK" && exec "$VODRA" -- "$name") >"$WORK/vodra.log" 2>&1 &
    PROGRAM=$!
    PIDS+=("$PROGRAM")
    wait_for 20 "no window captioned '$name - Vodra'" window_named "^$name - Vodra\$"
    grep -q Kullanım "$WORK/vodra.log" && fail "vodra -- $name printed the usage text"
    kill "$PROGRAM"
    wait "$PROGRAM" 2>/dev/null || true
done
echo "PASS: installed files validate; the installed program answers --help and --version and opens its picture"
