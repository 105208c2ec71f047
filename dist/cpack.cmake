# One Debian package, "peltermesh", holds both programs: they share their
# sounds, their settings file and every library, and a player who has one
# has no reason not to have the other; two packages would add a third for
# the shared data and nothing for the player.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME peltermesh)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${PM_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop reflex game: shoot the sniper before it fires")
set(CPACK_PACKAGE_DESCRIPTION "\
A sniper pops up without warning in a small window somewhere on the
desktop, above every other window, and takes aim: one click to hit it
before it fires.
.
This package holds both programs: Pelterbox, one player against the
computer, and Peltermesh, up to six players on a LAN or the Internet who
send snipers to each other's desktops.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PM_PACKAGE_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PM_MAINTAINER}")
# Dependencies from the shared libraries the programs link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt finds its X11 platform plugin at run time, which no library links.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
