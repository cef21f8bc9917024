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
       "A 3x3 puzzle cube turns its outer layers and spins in perspective, with an\n"
       "optional star field behind it. It runs on its own (orlixss /S) or inside\n"
       "XScreenSaver, mate-screensaver and xsecurelock, and is its own options dialog.")
set(CPACK_PACKAGE_CONTACT "orlixss maintainers <maintainers@orlixss.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver | mate-screensaver | xsecurelock")
include(CPack)

# The package's documents, which Debian asks of every package: the licence in the
# machine-readable copyright format, made from LICENSE so that the text is kept once, and the
# changelog, compressed.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
string(REGEX MATCH "\nCopyright ([^\n]+)" holder "${licence}")
set(holder ${CMAKE_MATCH_1})
string(REGEX REPLACE "^.*\nCopyright [^\n]+\n\n" "" terms "${licence}")
string(STRIP "${terms}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms "${terms}")
file(WRITE ${CMAKE_BINARY_DIR}/debian/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: orlixss\n\n"
     "Files: *\nCopyright: ${holder}\nLicense: Expat\n ${terms}\n")
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# A native package's changelog is changelog.gz.
include(${CMAKE_CURRENT_LIST_DIR}/Gzip.cmake)
orlixss_install_gzipped(${PROJECT_SOURCE_DIR}/packaging/linux/debian/changelog
                        ${CMAKE_INSTALL_DOCDIR} changelog)
