# Runs in cpack once the packages are made (CPACK_POST_BUILD_SCRIPTS, package.cmake): puts
# right what CPack gets wrong in the debugging symbols' package. Its md5sums name the files by
# their full paths in the staging folder instead of relative to the package's root, and it has
# no copyright file: as Debian's own symbol packages do, its documentation folder becomes a link
# to the main package's, which it depends on at the same version.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "-dbgsym_.*\\.ddeb$")
    continue()
  endif()
  set(root "${CPACK_TOPLEVEL_DIRECTORY}/repacked-dbgsym")
  file(REMOVE_RECURSE "${root}")
  execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${root}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${package}")
  endif()

  file(MAKE_DIRECTORY "${root}/usr/share/doc")
  file(CREATE_LINK "${CPACK_PACKAGE_NAME}" "${root}/usr/share/doc/${CPACK_PACKAGE_NAME}-dbgsym"
       SYMBOLIC)
  file(GLOB_RECURSE symbols RELATIVE "${root}" "${root}/usr/lib/debug/*")
  list(SORT symbols)
  set(sums "")
  foreach(file IN LISTS symbols)
    # Data, not programs: readable, not executable.
    file(CHMOD "${root}/${file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(MD5 "${root}/${file}" sum)
    string(APPEND sums "${sum}  ${file}\n")
  endforeach()
  file(WRITE "${root}/DEBIAN/md5sums" "${sums}")

  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build "${root}" "${package}"
                  OUTPUT_QUIET RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot pack ${package} again")
  endif()
  file(REMOVE_RECURSE "${root}")
endforeach()
