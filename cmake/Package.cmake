if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/PackageWindows.cmake)
    return()
endif()

# `cpack -G DEB` in the build tree: orlixss_<version>_<arch>.deb, installing under /usr.
# dpkg-shlibdeps finds the Qt libraries; Debian's libqt6gui6 carries the xcb plugin too.
set(CPACK_PACKAGE_NAME orlixss)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "puzzle cube screen saver with a star field")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "A 3x3 puzzle cube turns its outer layers and spins in perspective, with an optional\n"
       "star field behind it. It runs on its own (orlixss /S) or inside XScreenSaver,\n"
       "mate-screensaver and xsecurelock, and is its own options dialog.")
set(CPACK_PACKAGE_CONTACT "orlixss maintainers <maintainers@orlixss.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver | mate-screensaver | xsecurelock")
include(CPack)
