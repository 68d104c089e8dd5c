# Runs at install time, after everything is installed (see install.cmake): writes what uninstall
# needs to know of this install (uninstall.cmake) into install_state. An install into a staging
# folder (DESTDIR, as cpack's) is not one to uninstall, and leaves the state as it was.
#
# Given: install_state, icon_programs, package_data_dir, package_doc_dir (relative to the prefix,
# or absolute), and install_missing_folders and install_folder_chains from install_begin.cmake.
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/install_paths.cmake")

# The folders an earlier install here made that are still there: made by the install before this
# one over the same tree, they are this install's as much.
function(earlier_made_folders out)
  set(uninstall_made_folders "")
  if(EXISTS "${install_state}")
    include("${install_state}")
  endif()
  set(kept "")
  foreach(folder IN LISTS uninstall_made_folders)
    if(IS_DIRECTORY "${folder}" AND folder IN_LIST install_folder_chains)
      list(APPEND kept "${folder}")
    endif()
  endforeach()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

if("$ENV{DESTDIR}" STREQUAL "")
  earlier_made_folders(made)
  foreach(folder IN LISTS install_missing_folders)
    if(IS_DIRECTORY "${folder}")
      list(APPEND made "${folder}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES made)

  under_prefix("${package_data_dir}" data)
  under_prefix("${package_doc_dir}" doc)
  icon_config_folder(config)
  set(settings "")
  set(originals "")
  foreach(program IN LISTS icon_programs)
    list(APPEND settings "${config}/${program}.info")
    list(APPEND originals "${data}/${program}.info")
  endforeach()

  # Bracket arguments: the paths are written as they are, whatever they hold.
  file(WRITE "${install_state}"
"# What the last `cmake --install` from this build put in place, for uninstall.cmake.
set(uninstall_files [==[${CMAKE_INSTALL_MANIFEST_FILES}]==])
# Folders that install made; uninstall removes them once empty.
set(uninstall_made_folders [==[${made}]==])
# The package's own folders, also removed once empty.
set(uninstall_own_folders [==[${data}/startup;${data};${config};${doc}]==])
# Icons that may hold settings, and the originals they are compared with.
set(uninstall_setting_icons [==[${settings}]==])
set(uninstall_original_icons [==[${originals}]==])
")
endif()
