# The programs' icons, made by the freshly built workbench beside the executables, where
# PROGDIR: finds them. Their tool type lists come from the programs' tool type tables
# (tool_type_docs); an icon is remade only when its art or its list changes, so a rebuild
# leaves the icons (and any settings made in them) alone. A second, untouched copy of each in
# desktop/installed/ is what `cmake --install` installs.

set(program_icons_dir ${CMAKE_CURRENT_SOURCE_DIR}/icons)
set(program_icons)
foreach(program velmora frissel)
  set(icon ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${program}.info)
  set(art ${program_icons_dir}/${program}.txt)
  set(tooltypes ${CMAKE_CURRENT_BINARY_DIR}/${program}.tooltypes)
  # Rewritten only when the text changes.
  add_custom_command(
    OUTPUT ${tooltypes}
    COMMAND tool_type_docs icon ${program} ${tooltypes}
    DEPENDS tool_type_docs
    COMMENT "Listing the tool types of ${program}.info"
    VERBATIM)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${icon}
    COMMAND workbench icon create ${icon} --image ${art} --tooltypes ${tooltypes}
    DEPENDS ${art} ${tooltypes}
    COMMENT "Making the icon ${program}.info"
    VERBATIM)
  set(original ${CMAKE_CURRENT_BINARY_DIR}/installed/${program}.info)
  add_custom_command(
    OUTPUT ${original}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/installed
    COMMAND ${CMAKE_COMMAND} -E rm -f ${original}
    COMMAND workbench icon create ${original} --image ${art} --tooltypes ${tooltypes}
    DEPENDS ${art} ${tooltypes}
    COMMENT "Making the icon ${program}.info to install"
    VERBATIM)
  list(APPEND program_icons ${icon} ${original})
endforeach()
add_custom_target(program_icons ALL DEPENDS ${program_icons})
