# Fails when a source file below one of the given folders includes SDL,
# directly (<SDL.h>, <SDL2/...>, "SDL_...") or through the window host's
# headers (pc/sdl/), which include it themselves.
#   cmake -DROOT=<source dir> -DDIRS="shell;play;..." -P check_no_sdl.cmake
if(NOT ROOT OR NOT DIRS)
  message(FATAL_ERROR "usage: cmake -DROOT=<dir> -DDIRS=<folders> -P check_no_sdl.cmake")
endif()

set(offenders "")
set(scanned 0)
foreach(dir IN LISTS DIRS)
  if(NOT IS_DIRECTORY "${ROOT}/${dir}")
    message(FATAL_ERROR "no folder ${ROOT}/${dir}")
  endif()
  file(GLOB_RECURSE files "${ROOT}/${dir}/*.cpp" "${ROOT}/${dir}/*.hpp" "${ROOT}/${dir}/*.h")
  foreach(f IN LISTS files)
    math(EXPR scanned "${scanned} + 1")
    file(STRINGS "${f}" hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](SDL|pc/sdl/)")
    foreach(line IN LISTS hits)
      file(RELATIVE_PATH rel "${ROOT}" "${f}")
      string(STRIP "${line}" line)
      list(APPEND offenders "${rel}: ${line}")
    endforeach()
  endforeach()
endforeach()

if(scanned EQUAL 0)
  message(FATAL_ERROR "no sources found below ${DIRS}")
endif()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "SDL is for the window host only; these game files include it:\n  ${text}")
endif()
message(STATUS "${scanned} files, none includes SDL")
