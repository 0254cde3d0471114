# Fails when a source file includes a header of a folder that is not below
# its own, or includes SDL outside the folders that may.
#
# Each listed folder has a level. Its subfolders belong to it unless they
# are listed themselves (hosts/web/ is a folder of its own, not part of hosts/).
# A file may include headers of its own folder and of folders of a lower
# level, never of a higher level nor of another folder of the same level.
#
# An include is the repository's when the file it names is found beside the
# including file (for "..." includes) or under ROOT, or when its first part
# is a folder of ROOT. Such an include must reach a folder with a level.
# No include may climb with "..". The others (the system's and libraries'
# headers) are not looked at, except that SDL, directly or through a
# header, is for the folders named in SDL only.
#   cmake -DROOT=<source dir> -DLAYERS="pc=0;hosts/common=1;engine=1;..." [-DSDL="hosts/window;app"]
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
  if(NOT IS_DIRECTORY "${ROOT}/${folder}")
    message(FATAL_ERROR "no folder ${ROOT}/${folder}")
  endif()
  set(level_${folder} "${CMAKE_MATCH_2}")
  list(APPEND folders "${folder}")
endforeach()

file(GLOB top_folders LIST_DIRECTORIES true RELATIVE "${ROOT}" "${ROOT}/*")
list(FILTER top_folders EXCLUDE REGEX "^\\.")

# The listed folder that a folder of the repository belongs to: itself, or
# its nearest listed parent; empty when it has no level.
function(owner_of dir out)
  while(NOT dir STREQUAL "" AND NOT DEFINED level_${dir})
    cmake_path(GET dir PARENT_PATH dir)
  endwhile()
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

set(files "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE found RELATIVE "${ROOT}"
    "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.hpp" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.c")
  list(APPEND files ${found})
endforeach()
list(REMOVE_DUPLICATES files)
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "no sources found in ${folders}")
endif()

set(offenders "")
foreach(rel IN LISTS files)
  cmake_path(GET rel PARENT_PATH dir)
  owner_of("${dir}" folder)
  list(FIND SDL "${folder}" sdl_allowed)
  file(STRINGS "${ROOT}/${rel}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" shown)
    if(NOT line MATCHES "include[ \t]*([<\"])([^>\"]*)[>\"]")
      continue()
    endif()
    set(quoted "${CMAKE_MATCH_1}")
    set(path "${CMAKE_MATCH_2}")
    if(path MATCHES "^SDL")
      if(sdl_allowed EQUAL -1)
        list(APPEND offenders "${rel}: ${shown} (SDL is for the window host only)")
      endif()
      continue()
    endif()
    if(path MATCHES "(^|/)\\.\\.(/|$)")
      list(APPEND offenders "${rel}: ${shown} (an include names a folder from the top, never with ..)")
      continue()
    endif()
    cmake_path(NORMAL_PATH path)
    string(REGEX MATCH "^[^/]+" first "${path}")
    list(FIND top_folders "${first}" top)
    if(quoted STREQUAL "\"" AND EXISTS "${ROOT}/${dir}/${path}")
      cmake_path(APPEND dir "${path}" OUTPUT_VARIABLE target)
    elseif(EXISTS "${ROOT}/${path}" OR (path MATCHES "/" AND NOT top EQUAL -1))
      set(target "${path}")
    else()
      continue()
    endif()
    cmake_path(GET target PARENT_PATH target_dir)
    owner_of("${target_dir}" target_folder)
    if(target_folder STREQUAL folder)
      continue()
    endif()
    if(target_folder STREQUAL "")
      list(APPEND offenders "${rel}: ${shown} (${target} is in no folder with a level)")
    elseif(NOT level_${target_folder} LESS level_${folder})
      list(APPEND offenders
        "${rel}: ${shown} (${folder} is level ${level_${folder}}, ${target_folder} level ${level_${target_folder}})")
    endif()
  endforeach()
endforeach()

list(LENGTH files scanned)
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "a folder includes only from folders below it:\n  ${text}")
endif()
message(STATUS "${scanned} files, every include goes down")
