# Runs in cpack, once the install is staged (CPACK_PRE_BUILD_SCRIPTS, package.cmake): adds the
# package's change log as Debian keeps one, compressed without a name or time stamp.
set(doc "${CPACK_TEMPORARY_DIRECTORY}/usr/share/doc/velmora-frissel")
file(MAKE_DIRECTORY "${doc}")
execute_process(COMMAND gzip -9nc "${CPACK_VELMORA_FRISSEL_CHANGELOG}"
                OUTPUT_FILE "${doc}/changelog.Debian.gz" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot compress ${CPACK_VELMORA_FRISSEL_CHANGELOG}")
endif()
file(CHMOD "${doc}/changelog.Debian.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
