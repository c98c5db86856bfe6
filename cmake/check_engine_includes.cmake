# Fails when a file in a room of engine/ includes a room above its own.
#
#   cmake -DENGINE_DIR=<source>/engine -P check_engine_includes.cmake
#
# The order of the rooms is read from the one line of ENGINE_DIR/README.md
# that starts with "Order:", for example
#   Order: core <- input, output <- options <- audio, video <- setup <- transcode
# Levels run from left (lowest) to right; rooms named together share a level.
# A room may include its own files and those of the rooms on lower levels,
# never a room on its own level or above. Every folder under ENGINE_DIR must
# be named in the order, so a new room cannot escape the check.

if(NOT ENGINE_DIR)
  message(FATAL_ERROR "check_engine_includes: set ENGINE_DIR to the engine's source folder")
endif()

file(STRINGS "${ENGINE_DIR}/README.md" order_lines REGEX "^Order:")
list(LENGTH order_lines order_count)
if(NOT order_count EQUAL 1)
  message(FATAL_ERROR "${ENGINE_DIR}/README.md: expected one line starting with \"Order:\", "
                      "found ${order_count}")
endif()

string(REGEX REPLACE "^Order:" "" order "${order_lines}")
string(REPLACE "<-" ";" levels "${order}")
set(level 0)
set(rooms "")
foreach(names IN LISTS levels)
  string(REPLACE "," ";" names "${names}")
  set(named FALSE)
  foreach(room IN LISTS names)
    string(STRIP "${room}" room)
    if(room STREQUAL "")
      continue()
    endif()
    if(NOT room MATCHES "^[a-z_]+$")
      message(FATAL_ERROR "${ENGINE_DIR}/README.md: \"${room}\" in the order line is no room name")
    endif()
    if(DEFINED level_of_${room})
      message(FATAL_ERROR "${ENGINE_DIR}/README.md: room ${room} is named twice in the order line")
    endif()
    set(level_of_${room} ${level})
    list(APPEND rooms ${room})
    set(named TRUE)
  endforeach()
  if(NOT named)
    message(FATAL_ERROR "${ENGINE_DIR}/README.md: the order line has an empty level")
  endif()
  math(EXPR level "${level} + 1")
endforeach()

set(problems "")

file(GLOB entries RELATIVE "${ENGINE_DIR}" "${ENGINE_DIR}/*")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${ENGINE_DIR}/${entry}" AND NOT DEFINED level_of_${entry})
    list(APPEND problems "engine/${entry}/ is not named in the order line of engine/README.md")
  endif()
endforeach()

foreach(room IN LISTS rooms)
  file(GLOB_RECURSE files RELATIVE "${ENGINE_DIR}" "${ENGINE_DIR}/${room}/*.h"
       "${ENGINE_DIR}/${room}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${ENGINE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]engine/")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "engine/[^/\">]+" target "${line}")
      string(REGEX REPLACE "^engine/" "" target_room "${target}")
      if(target_room STREQUAL room)
        continue()
      endif()
      string(STRIP "${line}" shown)
      if(NOT DEFINED level_of_${target_room})
        list(APPEND problems "engine/${file}: ${shown} names ${target_room}, which is no room of the order")
      elseif(level_of_${target_room} GREATER level_of_${room})
        list(APPEND problems
             "engine/${file}: ${shown} runs up from ${room} to ${target_room}")
      elseif(level_of_${target_room} EQUAL level_of_${room})
        list(APPEND problems
             "engine/${file}: ${shown} joins ${room} to ${target_room} on the same level")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "Engine includes against the order of engine/README.md:\n  ${text}")
endif()
list(JOIN rooms ", " named_rooms)
message(STATUS "Engine includes follow the order of the rooms (${named_rooms})")
