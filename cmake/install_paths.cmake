# Helpers of the install-time scripts (install_begin.cmake, install_icons.cmake,
# install_configured.cmake, install_end.cmake, uninstall.cmake).

# The full path of an install folder given relative to the prefix, or absolute.
function(under_prefix dir out)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# The folder of the programs' system-wide icons: PREFIX/etc/xdg/velmora-frissel, but
# /etc/xdg/velmora-frissel for a prefix of /usr or / (where GNU installs keep etc), as the
# programs look for them (platform/host/installed_icons.cpp).
function(icon_config_folder out)
  string(REGEX REPLACE "/+$" "" prefix "${CMAKE_INSTALL_PREFIX}")
  if(prefix STREQUAL "" OR prefix STREQUAL "/usr")
    set(prefix "")
  endif()
  set(${out} "${prefix}/etc/xdg/velmora-frissel" PARENT_SCOPE)
endfunction()

# The SHA-256 of a file, or "" when there is none.
function(file_hash path out)
  if(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
    file(SHA256 "${path}" hash)
  else()
    set(hash "")
  endif()
  set(${out} "${hash}" PARENT_SCOPE)
endfunction()
