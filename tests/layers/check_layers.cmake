# Fails when a source file includes a header of a folder that is not below
# its own, or includes SDL outside the folders that may.
#
# Each folder has a level; a file may include headers of its own folder and
# of folders of a lower level, never of a higher level nor of another
# folder of the same level. Only the files directly in a folder belong to
# it (pc/sdl/ is a folder of its own, not part of pc/). Includes of folders
# that have no level (tests' helpers) are not looked at. SDL, directly or
# through a header, is for the folders named in SDL only.
#   cmake -DROOT=<source dir> -DLAYERS="pc=0;pc/sdl=1;platform=1;..." [-DSDL="pc/sdl;app"]
#         -P check_layers.cmake
if(NOT ROOT OR NOT LAYERS)
  message(FATAL_ERROR "usage: cmake -DROOT=<dir> -DLAYERS=<folder=level;...> [-DSDL=<folders>] -P check_layers.cmake")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

set(folders "")
foreach(entry IN LISTS LAYERS)
  if(NOT entry MATCHES "^([^=]+)=([0-9]+)$")
    message(FATAL_ERROR "bad layer '${entry}': expected FOLDER=LEVEL")
  endif()
  set(folder "${CMAKE_MATCH_1}")
  set(level_${folder} "${CMAKE_MATCH_2}")
  list(APPEND folders "${folder}")
endforeach()

set(offenders "")
set(scanned 0)
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY "${ROOT}/${folder}")
    message(FATAL_ERROR "no folder ${ROOT}/${folder}")
  endif()
  list(FIND SDL "${folder}" sdl_allowed)
  file(GLOB files "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.hpp" "${ROOT}/${folder}/*.h")
  foreach(f IN LISTS files)
    math(EXPR scanned "${scanned} + 1")
    file(RELATIVE_PATH rel "${ROOT}" "${f}")
    file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" shown)
      if(line MATCHES "include[ \t]*[<\"]SDL" AND sdl_allowed EQUAL -1)
        list(APPEND offenders "${rel}: ${shown} (SDL is for the window host only)")
        continue()
      endif()
      if(NOT line MATCHES "include[ \t]*\"((.+)/[^/]+)\"")
        continue()
      endif()
      set(target "${CMAKE_MATCH_2}")
      if(target STREQUAL folder OR NOT DEFINED level_${target})
        continue()
      endif()
      if(NOT level_${target} LESS level_${folder})
        list(APPEND offenders
          "${rel}: ${shown} (${folder} is level ${level_${folder}}, ${target} level ${level_${target}})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(scanned EQUAL 0)
  message(FATAL_ERROR "no sources found in ${folders}")
endif()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "a folder includes only from folders below it:\n  ${text}")
endif()
message(STATUS "${scanned} files, every include goes down")
