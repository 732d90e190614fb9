# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package. In a build tree (the release preset's, for one to hand out):
#   cpack -G DEB        ->  vodra_<version>_<arch>.deb, installing under /usr
# dpkg-shlibdeps (dpkg-dev) turns the libraries the program links into its Depends.
set(CPACK_PACKAGE_NAME vodra)
set(CPACK_PACKAGE_VENDOR Maruvex)
# The newest changelog entry's signer. The project has no public address yet, so the address is
# one that is plainly local (the .localhost names never leave the machine) rather than made up.
set(CPACK_PACKAGE_CONTACT ${VODRA_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small, fast raster image editor")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Vodra opens PNG, JPEG, BMP and GIF pictures or starts from a blank one,\n"
    "paints on them with eleven tools, moves selections through the clipboard,\n"
    "rotates, mirrors, inverts, resizes, crops, zooms and prints, with 30 steps\n"
    "of undo. The interface is in Turkish.")
set(CPACK_GENERATOR DEB)
# Stripped as Debian's own packages are: no symbols and no compiler notes.
set(CPACK_STRIP_FILES OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StripPackage.cmake)
set(CPACK_STRIP_COMMAND ${CMAKE_STRIP})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so shlibdeps cannot see them: Qt's platform plugins (no window without
# them); the Turkish texts of Qt's own dialogs and the interface font (the editor runs without
# them, looking less as intended); and Qt's Wayland plugin, without which a Wayland desktop
# shows the window through XWayland.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-noto-core, qt6-wayland")
include(CPack)
