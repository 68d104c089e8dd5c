# The programs' icons, made by the freshly built workbench beside the executables, where
# PROGDIR: finds them. Their tool type lists come from the programs' tool type tables
# (tool_type_docs); an icon is remade only when its art or its list changes, so a rebuild
# leaves the icons (and any settings made in them) alone. A second, untouched copy of each in
# desktop/installed/ is what `cmake --install` installs.

set(program_icons_dir ${CMAKE_CURRENT_SOURCE_DIR}/icons)
set(icons_beside_programs)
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
  list(APPEND icons_beside_programs ${icon})
  list(APPEND program_icons ${original})
  # The same image as PNG pictures for the desktop menus' entries (share/icons/hicolor).
  foreach(size 48 64 128)
    set(picture ${CMAKE_CURRENT_BINARY_DIR}/menu_icons/${size}x${size}/${program}.png)
    add_custom_command(
      OUTPUT ${picture}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/menu_icons/${size}x${size}
      COMMAND icon_png ${CMAKE_CURRENT_BINARY_DIR}/installed ${program} ${size} ${picture}
      DEPENDS icon_png ${original}
      COMMENT "Drawing ${program}.png at ${size} x ${size}"
      VERBATIM)
    list(APPEND program_icons ${picture})
  endforeach()
endforeach()
# The icons a build run in place reads, apart, so that ./build.sh run makes no more than those.
add_custom_target(icons_beside_programs ALL DEPENDS ${icons_beside_programs})
add_custom_target(program_icons ALL DEPENDS ${program_icons})
add_dependencies(program_icons icons_beside_programs)
