# Runs at install time (see install.cmake): puts each program's icon in the folder of the
# system-wide defaults (icon_config_folder), keeps the original in the package's data folder,
# and makes the startup drawer's links.
#
# The icon in the defaults' folder is where an administrator's settings live, so it is written
# only while it is missing or still byte for byte the original installed last time; otherwise it
# is kept, and the new original is there to compare with.
#
# Given: icon_sources (the folder of the icons to install), icon_programs, bin_dir and
# package_data_dir (relative to the prefix, or absolute).

cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/install_paths.cmake")

under_prefix("${bin_dir}" bin)
under_prefix("${package_data_dir}" data)
icon_config_folder(config)
# file(INSTALL) adds DESTDIR itself; the checks need it spelled out.
set(staged_config "$ENV{DESTDIR}${config}")
set(staged_data "$ENV{DESTDIR}${data}")

foreach(program IN LISTS icon_programs)
  set(source "${icon_sources}/${program}.info")
  if(NOT EXISTS "${source}")
    message(FATAL_ERROR "${source} is missing: build before installing")
  endif()
  file_hash("${source}" new_hash)
  file_hash("${staged_config}/${program}.info" user_hash)
  file_hash("${staged_data}/${program}.info" original_hash)

  if(user_hash STREQUAL "" OR user_hash STREQUAL original_hash OR user_hash STREQUAL new_hash)
    file(INSTALL DESTINATION "${config}" TYPE FILE FILES "${source}")
  else()
    message(STATUS "Keeping: ${staged_config}/${program}.info (changed since it was installed; "
                   "the new one is ${staged_data}/${program}.info)")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${config}/${program}.info")
  endif()
  file(INSTALL DESTINATION "${data}" TYPE FILE FILES "${source}")

  # The drawer's links are relative, so that the installed tree can be moved as a whole.
  file(RELATIVE_PATH target "${data}/startup" "${bin}/${program}")
  file(MAKE_DIRECTORY "${staged_data}/startup")
  message(STATUS "Linking: ${staged_data}/startup/${program} -> ${target}")
  file(CREATE_LINK "${target}" "${staged_data}/startup/${program}" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${data}/startup/${program}")
endforeach()
