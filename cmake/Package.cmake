# The Debian package: `cpack -G DEB` in the build folder (./quobs package
# also checks it). Its dependencies come from the shared libraries the
# program links (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME quobs)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "the Quobs developers")
set(CPACK_PACKAGE_CONTACT "Quobs developers <maintainers@quobs.io>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade game: bounce the quobs home with the mouse")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quobs.io/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Little people, the quobs, leap one after another from a lighthouse high on
the right of the screen. Slide the catcher along the ground with the mouse
and bounce every quob that falls on it, hop by hop, until it reaches its
home at the left edge. A quob that misses swims until the rescue boat
fetches it.

Practise, the Quob Challenge, time trials and numbered waves, with a
high-score table, in a 320 x 200 picture at the 4:3 shape and 70 Hz pace of
a VGA card, with PC-speaker tones. Mouse, keyboard and gamepad.")
set(CPACK_GENERATOR DEB)
include(CPack)
