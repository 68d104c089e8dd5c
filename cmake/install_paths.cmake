# Helpers of the install-time scripts (install_icons.cmake, install_configured.cmake,
# uninstall.cmake).

# The full path of an install folder given relative to the prefix, or absolute.
function(under_prefix dir out)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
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
