# cmake -DSTATE=build/uninstall_state.cmake -P uninstall.cmake: removes every file and link the
# last install put in place (install_end.cmake wrote what they were), then the package's own
# folders and the folders that install made, once empty. An icon of the system-wide defaults
# that differs from the original installed in the package's data folder holds someone's
# settings: it is kept, and said so, as installing again keeps it.
if(NOT EXISTS "${STATE}")
  message(FATAL_ERROR "${STATE} is missing: nothing was installed from this build")
endif()
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/install_paths.cmake")
include("${STATE}")

# Which settings icons to keep, decided before anything is removed, the originals included.
set(kept "")
foreach(path original IN ZIP_LISTS uninstall_setting_icons uninstall_original_icons)
  file_hash("${path}" hash)
  file_hash("${original}" original_hash)
  if(NOT hash STREQUAL "" AND NOT hash STREQUAL original_hash)
    list(APPEND kept "${path}")
  endif()
endforeach()

foreach(path IN LISTS uninstall_files)
  if(path IN_LIST kept)
    message(STATUS "Keeping: ${path} (changed since it was installed)")
  elseif(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing: ${path}")
    file(REMOVE "${path}")
  endif()
endforeach()

# Deepest first, so that a folder emptied of its folders goes too; rmdir removes only an empty
# folder, so whatever someone else put there stays, and its folder with it.
set(folders ${uninstall_own_folders} ${uninstall_made_folders})
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
    execute_process(COMMAND rmdir "${folder}" RESULT_VARIABLE result ERROR_QUIET)
    if(result EQUAL 0)
      message(STATUS "Removing: ${folder}/")
    endif()
  endif()
endforeach()
