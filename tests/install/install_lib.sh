# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the install tests: what an install puts under its prefix.

ICON_SIZES=(16 22 24 32 48 64 128 256)

# Every file an install puts in place, relative to the prefix.
installed_files() {
    local size
    echo bin/vodra
    echo share/applications/vodra.desktop
    echo share/metainfo/vodra.metainfo.xml
    echo share/man/man1/vodra.1.gz
    echo share/doc/vodra/copyright
    echo share/doc/vodra/changelog.gz
    echo share/icons/hicolor/scalable/apps/vodra.svg
    for size in "${ICON_SIZES[@]}"; do echo "share/icons/hicolor/${size}x${size}/apps/vodra.png"; done
}
