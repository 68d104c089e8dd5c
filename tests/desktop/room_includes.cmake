# cmake -DSOURCE_DIR=... -P room_includes.cmake: each room of desktop/ includes only what
# desktop/README.md allows it. The rooms include the screen and their own files, never each
# other; of the top, only the view interface (window/, mirror/) and the command table and the
# desktop process (tools/); the back ends of the real desktop (x11/, wayland/), of the mirror
# only the role interfaces they implement. Neither the screen nor the mirror includes SDL, X11
# or Wayland. The Workbench's own windows (workbench/) include the programs' keys that
# `icon set` checks, and neither SDL, X11 nor Wayland.
set(roles "desktop/mirror/connection.h" "desktop/mirror/pixel_sink.h"
    "desktop/mirror/window_source.h" "desktop/mirror/key_source.h"
    "desktop/mirror/real_desktop.h")
set(allowed_screen "desktop/screen/")
set(allowed_window "desktop/screen/" "desktop/window/" "desktop/screen_view.h")
set(allowed_mirror "desktop/screen/" "desktop/mirror/" "desktop/screen_view.h")
set(allowed_x11 "desktop/screen/" "desktop/x11/" ${roles})
set(allowed_wayland "desktop/screen/" "desktop/wayland/" ${roles})
set(allowed_workbench "desktop/screen/" "desktop/workbench/" "desktop/tools/program_keys.h")
set(allowed_tools "desktop/screen/" "desktop/tools/" "desktop/commands.h" "desktop/command_row.h"
    "desktop/desktop_process.h" "desktop/installed_files.h")

set(found "")
foreach(room screen window mirror x11 wayland tools workbench)
  file(GLOB_RECURSE files ${SOURCE_DIR}/desktop/${room}/*.h ${SOURCE_DIR}/desktop/${room}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${lines})
      string(REGEX MATCH "[\"<]([^\">]*)[\">]" ignored "${line}")
      set(header "${CMAKE_MATCH_1}")
      set(ok TRUE)
      if(header MATCHES "^desktop/")
        set(ok FALSE)
        foreach(prefix ${allowed_${room}})
          string(FIND "${header}" "${prefix}" at)
          if(at EQUAL 0)
            set(ok TRUE)
          endif()
        endforeach()
      elseif(room MATCHES "^(screen|mirror|workbench)$" AND header MATCHES "^(SDL|X11/|wayland-)")
        set(ok FALSE)
      elseif(header MATCHES "\\.\\./")
        set(ok FALSE)
      endif()
      if(NOT ok)
        string(APPEND found "  ${file}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "includes that desktop/README.md does not allow their room:\n${found}")
endif()
