# Runs at install time (see install.cmake): installs files that name the install's own paths,
# made from their templates (NAME.in) with the prefix given to `cmake --install`, so that they
# are right however the build was configured. In a template:
#   @VF_PREFIX@          the prefix, such as /usr/local
#   @VF_BINDIR@          the commands' folder, such as /usr/local/bin
#   @VF_DATADIR@         the package's data folder, such as /usr/local/share/velmora-frissel
#   @VF_CONFIGDIR@       the folder of the programs' icons as installed for every user, such as
#                        /usr/local/etc/xdg/velmora-frissel
#   @exec_workbench@     the workbench command as a desktop entry's Exec key takes it (quoted
#                        when the path holds a space or another character the key reserves)
#
# Given: configured_sources (the templates), configured_destination, bin_dir and package_data_dir
# (each relative to the prefix, or absolute); configured_compress, true to install each as
# NAME.gz (as manual pages are), made in the folder configured_scratch.
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/install_paths.cmake")

set(VF_PREFIX "${CMAKE_INSTALL_PREFIX}")
under_prefix("${bin_dir}" VF_BINDIR)
under_prefix("${package_data_dir}" VF_DATADIR)
icon_config_folder(VF_CONFIGDIR)
under_prefix("${configured_destination}" destination)

set(exec_workbench "${VF_BINDIR}/workbench")
if(exec_workbench MATCHES "[] \t\"'\\\\><~|&;$*?#()`=%[]")
  # Quoted, with \ " ` $ escaped by a backslash; the entry's own escaping doubles each backslash.
  string(REPLACE "\\" "\\\\\\\\" exec_workbench "${exec_workbench}")
  string(REPLACE "\"" "\\\\\"" exec_workbench "${exec_workbench}")
  string(REPLACE "`" "\\\\`" exec_workbench "${exec_workbench}")
  string(REPLACE "$" "\\\\$" exec_workbench "${exec_workbench}")
  set(exec_workbench "\"${exec_workbench}\"")
endif()

foreach(source IN LISTS configured_sources)
  get_filename_component(name "${source}" NAME)
  string(REGEX REPLACE "\\.in$" "" name "${name}")
  if(configured_compress)
    # gzip -n: no name or time stamp in the header, so the same page gives the same bytes.
    set(plain "${configured_scratch}/${name}")
    configure_file("${source}" "${plain}" @ONLY)
    set(name "${name}.gz")
    set(staged "$ENV{DESTDIR}${destination}/${name}")
    message(STATUS "Installing: ${staged}")
    file(MAKE_DIRECTORY "$ENV{DESTDIR}${destination}")
    execute_process(COMMAND gzip -9nc "${plain}" OUTPUT_FILE "${staged}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "cannot compress ${plain} into ${staged}")
    endif()
    file(CHMOD "${staged}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  else()
    set(staged "$ENV{DESTDIR}${destination}/${name}")
    message(STATUS "Installing: ${staged}")
    configure_file("${source}" "${staged}" @ONLY)
  endif()
  # As CMake lists what it installs: without DESTDIR.
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${destination}/${name}")
endforeach()
