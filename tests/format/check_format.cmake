# Fails when a C++ source of the repository is not laid out as its
# .clang-format says, naming each such file (clang-format -i FILE mends it).
#   cmake -DROOT=<source dir> -DCLANG_FORMAT=<clang-format> -P check_format.cmake
if(NOT ROOT OR NOT CLANG_FORMAT)
  message(FATAL_ERROR "usage: cmake -DROOT=<dir> -DCLANG_FORMAT=<program> -P check_format.cmake")
endif()
set(folders app bench board engine frontend fuzz hosts pc play png shell state tests tools)
set(files "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE found "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.hpp" "${ROOT}/${folder}/*.h")
  list(APPEND files ${found})
endforeach()
# The layer check's fixture keeps its odd include lines on purpose.
list(FILTER files EXCLUDE REGEX "/tests/layers/fixture/")
set(unformatted "")
foreach(f IN LISTS files)
  execute_process(COMMAND "${CLANG_FORMAT}" --style=file --dry-run --Werror "${f}"
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    file(RELATIVE_PATH rel "${ROOT}" "${f}")
    list(APPEND unformatted "${rel}")
  endif()
endforeach()
list(LENGTH files n)
if(unformatted)
  list(JOIN unformatted "\n  " text)
  message(FATAL_ERROR "not laid out as .clang-format says (clang-format -i FILE):\n  ${text}")
endif()
message(STATUS "${n} files laid out as .clang-format says")
