# What `cmake --install build --prefix DIR` puts in place: the three commands in bin/ with the
# programs' icons beside them (where PROGDIR: finds them), a startup drawer of links to both
# programs, the manual pages, and the desktop menus' entries with their icons. Tests and
# benchmarks stay out.
#
#   DIR/bin/workbench, velmora, frissel, velmora.info, frissel.info
#   DIR/share/velmora-frissel/startup/velmora, frissel     links to ../../../bin/...
#   DIR/share/velmora-frissel/velmora.info, frissel.info   the icons as last installed
#   DIR/share/man/man1/workbench.1, velmora.1, frissel.1
#   DIR/share/applications/velmora-frissel-workbench.desktop, velmora-frissel-root.desktop
#   DIR/share/icons/hicolor/SIZExSIZE/apps/velmora.png, frissel.png
#
# An icon in bin/ holds the settings of whoever installed it: it is replaced only while it is
# missing or still byte for byte the icon last installed (install_icons.cmake). The manual
# pages and the entries name the prefix given at install time (install_configured.cmake).
# `cmake --build build --target uninstall` removes what the last install put in place, and
# `cpack -G DEB` (in the build folder) makes a Debian package of it.
include(GNUInstallDirs)

set(package_data_dir ${CMAKE_INSTALL_DATADIR}/velmora-frissel)
set(man_source_dir ${PROJECT_SOURCE_DIR}/docs/man)
set(man_build_dir ${CMAKE_BINARY_DIR}/man)

# The programs' pages get their tool type lists from the tables, as the icons do.
set(manual_pages ${man_source_dir}/workbench.1.in)
foreach(program velmora frissel)
  set(page ${man_build_dir}/${program}.1.in)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${man_build_dir}
    COMMAND tool_type_docs man ${program} ${man_source_dir}/${program}.1.in ${page}
    DEPENDS tool_type_docs ${man_source_dir}/${program}.1.in
    COMMENT "Making the manual page ${program}.1"
    VERBATIM)
  list(APPEND manual_pages ${page})
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${manual_pages})

install(TARGETS workbench velmora frissel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(CODE "
  set(icon_sources \"${CMAKE_BINARY_DIR}/desktop/installed\")
  set(icon_programs velmora frissel)
  set(bin_dir \"${CMAKE_INSTALL_BINDIR}\")
  set(package_data_dir \"${package_data_dir}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/install_icons.cmake\")
")

# The manual pages and the menus' entries, each naming the install's own paths.
function(install_configured destination)
  install(CODE "
    set(configured_sources \"${ARGN}\")
    set(configured_destination \"${destination}\")
    set(bin_dir \"${CMAKE_INSTALL_BINDIR}\")
    set(package_data_dir \"${package_data_dir}\")
    include(\"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/install_configured.cmake\")
  ")
endfunction()
install_configured(${CMAKE_INSTALL_MANDIR}/man1 ${manual_pages})
set(entries_dir ${PROJECT_SOURCE_DIR}/desktop/entries)
install_configured(${CMAKE_INSTALL_DATADIR}/applications
                   ${entries_dir}/velmora-frissel-workbench.desktop.in
                   ${entries_dir}/velmora-frissel-root.desktop.in)
foreach(size 48 64 128)
  install(FILES ${CMAKE_BINARY_DIR}/desktop/menu_icons/${size}x${size}/velmora.png
                ${CMAKE_BINARY_DIR}/desktop/menu_icons/${size}x${size}/frissel.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The last install's list of what it put in place, for uninstall: CMake's own
# install_manifest.txt is also rewritten by cpack's install into its staging folder (DESTDIR),
# which lists the paths of the package and not of any install here.
set(uninstall_manifest ${CMAKE_BINARY_DIR}/uninstall_manifest.txt)
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    string(REPLACE \";\" \"\\n\" installed \"\${CMAKE_INSTALL_MANIFEST_FILES}\")
    file(WRITE \"${uninstall_manifest}\" \"\${installed}\\n\")
  endif()
")

# Removes what the last install put in place, but an icon in bin/ that differs from the one
# installed beside the package's data: someone's settings, kept as installing again keeps them.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${uninstall_manifest}
          -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake
  COMMENT "Removing what the last install put in place"
  VERBATIM)

# cpack -G DEB: the install under /usr as a Debian package. Its dependencies are the Debian
# packages of the shared libraries the commands link (dpkg-shlibdeps finds them).
set(CPACK_PACKAGE_NAME velmora-frissel)
set(CPACK_PACKAGE_VERSION 2.11)
set(CPACK_PACKAGE_VENDOR "the Velmora team and the Frissel team")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Velmora and Frissel, a star field and falling snow on a desktop of their own")
set(CPACK_PACKAGE_DESCRIPTION "Two desktop toys and the host desktop they run on: in a window, \
or behind the windows of an X11 desktop. Each is configured by the tool types of its icon.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the Velmora team and the Frissel team")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Installed with DESTDIR, so that the pages and entries name /usr and not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_FILE_NAME velmora-frissel)
include(CPack)
