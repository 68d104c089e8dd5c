# What `cmake --install build --prefix DIR` puts in place: the three commands in bin/ with the
# programs' icons beside them (where PROGDIR: finds them), a startup drawer of links to both
# programs, and the manual pages. Tests and benchmarks stay out.
#
#   DIR/bin/workbench, velmora, frissel, velmora.info, frissel.info
#   DIR/share/velmora-frissel/startup/velmora, frissel     links to ../../../bin/...
#   DIR/share/velmora-frissel/velmora.info, frissel.info   the icons as last installed
#   DIR/share/man/man1/workbench.1, velmora.1, frissel.1
#
# An icon in bin/ holds the user's settings: it is replaced only while it is missing or still
# byte for byte the icon last installed (install_icons.cmake).
include(GNUInstallDirs)

set(package_data_dir ${CMAKE_INSTALL_DATADIR}/velmora-frissel)
set(man_source_dir ${PROJECT_SOURCE_DIR}/docs/man)
set(man_build_dir ${CMAKE_BINARY_DIR}/man)

# The programs' pages get their tool type lists from the tables, as the icons do.
set(manual_pages ${man_source_dir}/workbench.1)
foreach(program velmora frissel)
  set(page ${man_build_dir}/${program}.1)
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
install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(CODE "
  set(icon_sources \"${CMAKE_BINARY_DIR}/desktop/installed\")
  set(icon_programs velmora frissel)
  set(bin_dir \"${CMAKE_INSTALL_BINDIR}\")
  set(package_data_dir \"${package_data_dir}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/install_icons.cmake\")
")
