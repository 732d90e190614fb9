#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package CPack makes of this build: its control fields (Depends found by
# dpkg-shlibdeps from the linked Qt 6 and codec libraries, a maintainer with an address), its
# contents (the install under /usr, nothing else), lintian finding no error and no warning, the
# licence in Debian's machine-readable copyright format, and the program unpacked from it
# hardened and answering --version.
set -euo pipefail

CPACK=${1:?usage: test_deb.sh <cpack> <build dir> <version> full|unfortified|none}
BUILD=${2:?}
VERSION=${3:?}
HARDENING=${4:?}
WORK=$(mktemp -d /tmp/vodra-deb.XXXXXX)

here=$(dirname "$0")
source "$here/install_lib.sh"
source "$here/../e2e/e2e_lib.sh"
PY=/usr/bin/python3
require dpkg-deb dpkg-shlibdeps lintian hardening-check "$PY"
"$PY" -c 'import debian.copyright' 2>/dev/null || skip "python3-debian is not installed"

"$CPACK" -G DEB -B "$WORK" --config "$BUILD/CPackConfig.cmake" >"$WORK/cpack.log" 2>&1 || {
    cat "$WORK/cpack.log"
    fail "cpack -G DEB failed"
}
arch=$(dpkg --print-architecture)
deb=$WORK/vodra_${VERSION}_$arch.deb
[[ -f $deb ]] || fail "no $(basename "$deb"); made: $(ls "$WORK")"

field() { dpkg-deb -f "$deb" "$1"; }
dpkg-deb -f "$deb"
[[ $(field Package) == vodra ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$VERSION" ]] || fail "Version is '$(field Version)', not $VERSION"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture is '$(field Architecture)'"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] ||
    fail "Maintainer is '$(field Maintainer)', not a name and an address"
[[ ", $(field Recommends)," == *", qt6-wayland,"* ]] || fail "Recommends lacks qt6-wayland"
depends=$(field Depends)
for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libpng16 \
    libjpeg62-turbo libgif qt6-qpa-plugins; do
    [[ ", $depends" == *", $library"* ]] || fail "Depends does not name $library: $depends"
done

listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
expected=$(installed_files | sed 's|^|./usr/|' | sort)
[[ $listed == "$expected" ]] || fail "the package holds other files:
$(diff <(echo "$expected") <(echo "$listed") || true)"

# Lintian refuses nothing and warns of nothing; its notes are shown.
lintian --fail-on error,warning --display-info --pedantic "$deb" || fail "lintian finds fault with the package"

dpkg-deb -x "$deb" "$WORK/root"
"$PY" - "$WORK/root/usr/share/doc/vodra/copyright" "$VODRA_SOURCE_DIR" <<'PYEOF' ||
import pathlib, sys
from debian.copyright import Copyright
copyright_file, source = sys.argv[1], pathlib.Path(sys.argv[2])
# Parsed strictly: the header, every Files paragraph with its copyright and licence.
parsed = Copyright(open(copyright_file, encoding="utf-8"), strict=True)
texts = {p.license.synopsis: p.license.text for p in parsed.all_license_paragraphs()}
for files in parsed.all_files_paragraphs():
    name = files.license.synopsis
    if not (files.license.text or texts.get(name)):
        sys.exit(f"no text for the licence {name} of {' '.join(files.files)}")
program = parsed.find_files_paragraph("main.cpp").license
if program.synopsis != "GPL-3+":
    sys.exit(f"the program is under {program.synopsis}, not GPL-3+")
common = pathlib.Path("/usr/share/common-licenses/GPL-3")
if str(common) not in texts["GPL-3+"]:
    sys.exit(f"the GPL-3+ paragraph does not point to {common}")
if common.exists() and common.read_bytes() != (source / "LICENSE").read_bytes():
    sys.exit(f"LICENSE is not the text of {common}")
PYEOF
    fail "the copyright file is not what Debian's format asks"

# What hardening-check must answer "yes" to. Not the control-flow marks: Debian 12's own start-up
# files carry none, so no program linked here has them (its own programs do not either).
features=("Position Independent Executable" "Stack protected" "Read-only relocations"
    "Immediate binding")
case $HARDENING in
full) features+=("Fortify Source functions") ;;
unfortified) ;;
none) features=() ;;
*) fail "no such hardening: $HARDENING" ;;
esac
hardening=$(hardening-check "$WORK/root/usr/bin/vodra" 2>&1 || true)
for feature in "${features[@]}"; do
    grep -q "^ $feature: yes" <<<"$hardening" || fail "the program lacks '$feature': $hardening"
done

unpacked=$(env -u DISPLAY -u QT_QPA_PLATFORM "$WORK/root/usr/bin/vodra" --version)
[[ $unpacked == "Vodra $VERSION" ]] || fail "the packaged program says '$unpacked'"
echo "$hardening"
echo "PASS: $(basename "$deb"): Depends: $depends"
