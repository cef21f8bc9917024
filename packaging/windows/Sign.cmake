# Authenticode signing with osslsigncode, when a certificate is given (ORLIXSS_SIGN_CERT and
# ORLIXSS_SIGN_KEY, see cmake/PackageWindows.cmake). Two uses:
#   CPack's pre-build script: signs the staged orlixss.scr before each package takes it;
#   cmake -DFILE=F -DCERT=C -DKEY=K [-DTIMESTAMP=URL] -P Sign.cmake: signs F in place (makensis
#   runs it on the installer and the uninstaller it writes).
function(orlixss_sign file cert key timestamp)
    find_program(osslsigncode osslsigncode)
    if(NOT osslsigncode)
        message(FATAL_ERROR "signing ${file}: osslsigncode is not installed")
    endif()
    set(arguments -certs ${cert} -key ${key} -n "Orlix Screen Saver" -h sha256)
    if(timestamp)
        list(APPEND arguments -ts ${timestamp})
    endif()
    # osslsigncode writes a new file; the signed copy replaces the original only when whole.
    file(REMOVE ${file}.signed)
    execute_process(COMMAND ${osslsigncode} sign ${arguments} -in ${file} -out ${file}.signed
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        file(REMOVE ${file}.signed)
        message(FATAL_ERROR "signing ${file} failed:\n${output}")
    endif()
    file(RENAME ${file}.signed ${file})
endfunction()

if(DEFINED FILE)
    orlixss_sign("${FILE}" "${CERT}" "${KEY}" "${TIMESTAMP}")
elseif(CPACK_ORLIXSS_SIGN_CERT)
    if(NOT CPACK_ORLIXSS_SIGN_KEY)
        message(FATAL_ERROR "a signing certificate without its key (ORLIXSS_SIGN_KEY)")
    endif()
    file(GLOB_RECURSE savers ${CPACK_TEMPORARY_DIRECTORY}/*.scr)
    if(NOT savers)
        message(FATAL_ERROR "no saver to sign in ${CPACK_TEMPORARY_DIRECTORY}")
    endif()
    foreach(saver IN LISTS savers)
        orlixss_sign(${saver} "${CPACK_ORLIXSS_SIGN_CERT}" "${CPACK_ORLIXSS_SIGN_KEY}"
                     "${CPACK_ORLIXSS_SIGN_TIMESTAMP}")
    endforeach()
endif()
