# `cpack` in the Windows build: orlixss-<version>-win64.zip (orlixss.scr, README.txt and
# LICENSE.txt) and, where Debian's nsis gives makensis, the installer orlixss-<version>-win64.exe.
# Both carry the saver stripped of its debug information.
set(CPACK_PACKAGE_NAME orlixss)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The name the screen-saver settings, the installer and the list of installed programs show.
set(CPACK_ORLIXSS_PRODUCT "Orlix Screen Saver")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CPACK_ORLIXSS_PRODUCT}: a puzzle cube with a star field")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR ZIP)

# Publisher and copyright come from the licence's own line, so that they say what it says.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE copyright REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT copyright MATCHES "^Copyright \\([cC]\\) [0-9, -]+ (.+)$")
    message(FATAL_ERROR "LICENSE has no line 'Copyright (c) YEAR HOLDER'")
endif()
set(CPACK_PACKAGE_VENDOR "${CMAKE_MATCH_1}")
set(CPACK_ORLIXSS_COPYRIGHT "${copyright}")
# The installer's version block takes four numbers.
set(version_quad ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0)
if(PROJECT_VERSION_PATCH)
    set(version_quad ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
endif()
set(CPACK_ORLIXSS_VERSION_QUAD ${version_quad})

find_program(ORLIXSS_MAKENSIS makensis)
if(ORLIXSS_MAKENSIS)
    list(APPEND CPACK_GENERATOR NSIS)
    set(CPACK_NSIS_EXECUTABLE ${ORLIXSS_MAKENSIS})
    # The installer's script is ours (packaging/windows/NSIS.template.in): it installs into the
    # system folder, not under Program Files.
    set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging/windows)
    set(CPACK_NSIS_MUI_ICON ${ORLIXSS_ICON_ICO})
endif()

# Signing, off unless a certificate is given: osslsigncode signs the saver in each package and
# the installer with its uninstaller. The values are read when the packages are made, so that
# `cpack -D CPACK_ORLIXSS_SIGN_CERT=FILE -D CPACK_ORLIXSS_SIGN_KEY=FILE` signs too.
set(ORLIXSS_SIGN_CERT "" CACHE FILEPATH "Code-signing certificate (PEM or DER); empty: no signing")
set(ORLIXSS_SIGN_KEY "" CACHE FILEPATH "The certificate's private key (PEM or DER)")
set(ORLIXSS_SIGN_TIMESTAMP "" CACHE STRING "Time-stamping server's URL (RFC 3161); empty: none")
if(ORLIXSS_SIGN_CERT)
    find_program(ORLIXSS_OSSLSIGNCODE osslsigncode REQUIRED)
endif()
set(CPACK_ORLIXSS_SIGN_CERT "${ORLIXSS_SIGN_CERT}")
set(CPACK_ORLIXSS_SIGN_KEY "${ORLIXSS_SIGN_KEY}")
set(CPACK_ORLIXSS_SIGN_TIMESTAMP "${ORLIXSS_SIGN_TIMESTAMP}")
# The script signs the staged saver before each package is made; makensis runs it on the
# installer and the uninstaller it writes.
set(CPACK_ORLIXSS_SIGN_SCRIPT ${PROJECT_SOURCE_DIR}/packaging/windows/Sign.cmake)
set(CPACK_ORLIXSS_CMAKE_COMMAND ${CMAKE_COMMAND})
set(CPACK_PRE_BUILD_SCRIPTS ${CPACK_ORLIXSS_SIGN_SCRIPT})

# The read-me and the licence as Windows text: CRLF line ends, so that every editor shows their
# lines. The read-me's title is underlined to its length.
file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt readme)
string(REPLACE "@PROJECT_VERSION@" "${PROJECT_VERSION}" readme "${readme}")
string(REGEX MATCH "^[^\n]*" title "${readme}")
string(LENGTH "${title}" title_length)
string(REPEAT "=" ${title_length} underline)
string(REPLACE "@UNDERLINE@" "${underline}" readme "${readme}")
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
foreach(text IN ITEMS readme licence)
    string(REPLACE "\r\n" "\n" ${text} "${${text}}")
    string(REPLACE "\n" "\r\n" ${text} "${${text}}")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/packaging/README.txt "${readme}")
file(WRITE ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt "${licence}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${PROJECT_SOURCE_DIR}/LICENSE)
install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt
        DESTINATION .)

include(CPack)
