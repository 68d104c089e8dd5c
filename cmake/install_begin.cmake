# Runs at install time, before anything is installed (see install.cmake): notes which of the
# folders the install fills, and the folders above them, are not there yet, so that
# install_end.cmake can tell uninstall which folders this install made.
#
# Given: install_folders (each relative to the prefix, or absolute).
# Sets: install_missing_folders, install_folder_chains (every one of those folders and each
# folder above it, there or not).
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/install_paths.cmake")

icon_config_folder(config)
set(install_missing_folders "")
set(install_folder_chains "")
foreach(folder IN LISTS install_folders config)
  under_prefix("${folder}" path)
  string(REGEX REPLACE "/+$" "" path "${path}")
  while(NOT path STREQUAL "" AND NOT path STREQUAL "/")
    list(APPEND install_folder_chains "${path}")
    if(NOT EXISTS "$ENV{DESTDIR}${path}" AND NOT IS_SYMLINK "$ENV{DESTDIR}${path}")
      list(APPEND install_missing_folders "${path}")
    endif()
    get_filename_component(path "${path}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES install_missing_folders)
list(REMOVE_DUPLICATES install_folder_chains)
