#!/usr/bin/env bash
# The Debian package CPack makes of this build: its control fields (Depends found by
# dpkg-shlibdeps from the linked Qt 6 and codec libraries), its contents (the install under
# /usr, nothing else), and the program unpacked from it answering --version.
set -euo pipefail

CPACK=${1:?usage: test_deb.sh <cpack> <build dir> <version>}
BUILD=${2:?}
VERSION=${3:?}
WORK=$(mktemp -d /tmp/vodra-deb.XXXXXX)

here=$(dirname "$0")
source "$here/install_lib.sh"
source "$here/../e2e/e2e_lib.sh"
require dpkg-deb dpkg-shlibdeps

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
depends=$(field Depends)
for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libpng16 \
    libjpeg62-turbo libgif qt6-qpa-plugins; do
    [[ ", $depends" == *", $library"* ]] || fail "Depends does not name $library: $depends"
done

listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
expected=$(installed_files | sed 's|^|./usr/|' | sort)
[[ $listed == "$expected" ]] || fail "the package holds other files:
$(diff <(echo "$expected") <(echo "$listed") || true)"

dpkg-deb -x "$deb" "$WORK/root"
unpacked=$(env -u DISPLAY -u QT_QPA_PLATFORM "$WORK/root/usr/bin/vodra" --version)
[[ $unpacked == "Vodra $VERSION" ]] || fail "the packaged program says '$unpacked'"
echo "PASS: $(basename "$deb"): Depends: $depends"
