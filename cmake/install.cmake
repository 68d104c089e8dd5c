# What `cmake --install build --prefix DIR` puts in place: the three commands, the programs'
# icons where Linux keeps system-wide defaults, a startup drawer of links to both programs, the
# manual pages, the desktop menus' entries with their icons, and the licence. Tests and
# benchmarks stay out.
#
#   DIR/bin/workbench, velmora, frissel
#   DIR/etc/xdg/velmora-frissel/velmora.info, frissel.info  the icons: every user's defaults
#                                                           (/etc/xdg/... for a prefix of /usr)
#   DIR/share/velmora-frissel/startup/velmora, frissel      links to ../../../bin/...
#   DIR/share/velmora-frissel/velmora.info, frissel.info    the icons as last installed
#   DIR/share/man/man1/workbench.1.gz, velmora.1.gz, frissel.1.gz
#   DIR/share/applications/velmora-frissel-workbench.desktop, velmora-frissel-root.desktop
#   DIR/share/icons/hicolor/SIZExSIZE/apps/velmora.png, frissel.png
#   DIR/share/doc/velmora-frissel/copyright
#
# An icon in etc/xdg may hold an administrator's settings: it is replaced only while it is
# missing or still byte for byte the icon last installed (install_icons.cmake). The manual
# pages and the entries name the prefix given at install time (install_configured.cmake).
# `cmake --build build --target uninstall` removes what the last install put in place, and the
# folders it made; `cpack -G DEB` (in the build folder) makes a Debian package of it
# (package.cmake).
include(GNUInstallDirs)

set(package_data_dir ${CMAKE_INSTALL_DATADIR}/velmora-frissel)
set(package_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/velmora-frissel)
set(man_source_dir ${PROJECT_SOURCE_DIR}/docs/man)
set(man_build_dir ${CMAKE_BINARY_DIR}/man)
set(hicolor_dir ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
set(menu_icon_sizes 48 64 128)
set(install_scripts ${CMAKE_CURRENT_LIST_DIR})
set(install_state ${CMAKE_BINARY_DIR}/uninstall_state.cmake)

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

# The licence as Debian's machine-readable copyright file, from LICENSE; its notice gives the
# years of the work too, as Debian asks.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^MIT License\n\nCopyright [^\n]*\n\n" "" licence_terms "${licence}")
string(STRIP "${licence_terms}" licence_terms)
string(REPLACE "\n\n" "\n.\n" licence_terms "${licence_terms}")
string(REPLACE "\n" "\n " licence_terms " ${licence_terms}")
set(copyright_file ${CMAKE_BINARY_DIR}/package/copyright)
file(WRITE ${copyright_file}.new
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: velmora-frissel

Files: *
Copyright: 2026-2027 the Velmora team and the Frissel team
License: Expat
${licence_terms}
")
file(COPY_FILE ${copyright_file}.new ${copyright_file} ONLY_IF_DIFFERENT)
file(REMOVE ${copyright_file}.new)

# First of all: which of the folders the install fills are not there yet (install_begin.cmake).
set(install_folders ${CMAKE_INSTALL_BINDIR} ${package_data_dir}/startup ${package_doc_dir}
                    ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size IN LISTS menu_icon_sizes)
  list(APPEND install_folders ${hicolor_dir}/${size}x${size}/apps)
endforeach()
install(CODE "
  set(install_folders \"${install_folders}\")
  include(\"${install_scripts}/install_begin.cmake\")
")

install(TARGETS workbench velmora frissel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(CODE "
  set(icon_sources \"${CMAKE_BINARY_DIR}/desktop/installed\")
  set(icon_programs velmora frissel)
  set(bin_dir \"${CMAKE_INSTALL_BINDIR}\")
  set(package_data_dir \"${package_data_dir}\")
  include(\"${install_scripts}/install_icons.cmake\")
")

# The manual pages (compressed) and the menus' entries, each naming the install's own paths.
function(install_configured destination compress)
  install(CODE "
    set(configured_sources \"${ARGN}\")
    set(configured_destination \"${destination}\")
    set(configured_compress ${compress})
    set(configured_scratch \"${CMAKE_BINARY_DIR}/configured\")
    set(bin_dir \"${CMAKE_INSTALL_BINDIR}\")
    set(package_data_dir \"${package_data_dir}\")
    include(\"${install_scripts}/install_configured.cmake\")
  ")
endfunction()
install_configured(${CMAKE_INSTALL_MANDIR}/man1 ON ${manual_pages})
set(entries_dir ${PROJECT_SOURCE_DIR}/desktop/entries)
install_configured(${CMAKE_INSTALL_DATADIR}/applications OFF
                   ${entries_dir}/velmora-frissel-workbench.desktop.in
                   ${entries_dir}/velmora-frissel-root.desktop.in)
foreach(size IN LISTS menu_icon_sizes)
  install(FILES ${CMAKE_BINARY_DIR}/desktop/menu_icons/${size}x${size}/velmora.png
                ${CMAKE_BINARY_DIR}/desktop/menu_icons/${size}x${size}/frissel.png
          DESTINATION ${hicolor_dir}/${size}x${size}/apps)
endforeach()
install(FILES ${copyright_file} DESTINATION ${package_doc_dir})

# Last: what this install put in place and which folders it made, for uninstall.
install(CODE "
  set(install_state \"${install_state}\")
  set(icon_programs velmora frissel)
  set(package_data_dir \"${package_data_dir}\")
  set(package_doc_dir \"${package_doc_dir}\")
  include(\"${install_scripts}/install_end.cmake\")
")

# Removes what the last install put in place but an icon someone changed (uninstall.cmake). The
# state is this build's own: CMake's install_manifest.txt is rewritten by cpack's staged install.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DSTATE=${install_state} -P ${install_scripts}/uninstall.cmake
  COMMENT "Removing what the last install put in place"
  VERBATIM)

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
