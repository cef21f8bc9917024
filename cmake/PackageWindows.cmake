# `cpack` in the Windows build: orlixss-<version>-win64.zip (orlixss.scr and README.txt) and, where
# Debian's nsis gives makensis, the installer orlixss-<version>-win64.exe. Both carry the saver
# stripped of its debug information.
set(CPACK_PACKAGE_NAME orlixss)
set(CPACK_PACKAGE_VENDOR Orlixss)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Orlix Screen Saver: a puzzle cube with a star field")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR ZIP)
find_program(ORLIXSS_MAKENSIS makensis)
if(ORLIXSS_MAKENSIS)
    list(APPEND CPACK_GENERATOR NSIS)
    set(CPACK_NSIS_EXECUTABLE ${ORLIXSS_MAKENSIS})
    # The installer's script is ours (packaging/windows/NSIS.template.in): it installs into the
    # system folder, not under Program Files.
    set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging/windows)
    set(CPACK_NSIS_MUI_ICON ${ORLIXSS_ICON_ICO})
endif()

# The read-me as Windows text: CRLF line ends, so that every editor shows its lines.
file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt readme)
string(REPLACE "@PROJECT_VERSION@" "${PROJECT_VERSION}" readme "${readme}")
string(REPLACE "\n" "\r\n" readme "${readme}")
file(WRITE ${CMAKE_BINARY_DIR}/packaging/README.txt "${readme}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt)
install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt DESTINATION .)

include(CPack)
