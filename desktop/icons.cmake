# The programs' icons, made by the freshly built workbench beside the executables, where
# PROGDIR: finds them. Each is rebuilt when its art or its tool type list changes; a rebuilt
# workbench alone leaves them (and any settings made in them) alone.
target_sources(workbench PRIVATE icon_art.cpp)

set(program_icons_dir ${CMAKE_CURRENT_SOURCE_DIR}/icons)
set(program_icons)
foreach(program velmora frissel)
  set(icon ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${program}.info)
  set(art ${program_icons_dir}/${program}.txt)
  set(tooltypes ${program_icons_dir}/${program}.tooltypes)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${icon}
    COMMAND workbench icon create ${icon} --image ${art} --tooltypes ${tooltypes}
    DEPENDS ${art} ${tooltypes}
    COMMENT "Making the icon ${program}.info"
    VERBATIM)
  list(APPEND program_icons ${icon})
endforeach()
add_custom_target(program_icons ALL DEPENDS ${program_icons})
