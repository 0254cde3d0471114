# Fails when a C++ source of the repository is not laid out as its
# .clang-format says, naming each such file (clang-format -i FILE mends it).
# The sources are the C++ files git knows of, committed or not yet added
# (and not ignored), in whatever folder.
#   cmake -DROOT=<source dir> -DCLANG_FORMAT=<clang-format> -DGIT=<git> -P check_format.cmake
if(NOT ROOT OR NOT CLANG_FORMAT OR NOT GIT)
  message(FATAL_ERROR "usage: cmake -DROOT=<dir> -DCLANG_FORMAT=<program> -DGIT=<program> -P check_format.cmake"
    " (clang-format and git are both needed: ./quobs deps installs them)")
endif()
execute_process(
  COMMAND "${GIT}" -C "${ROOT}" ls-files --cached --others --exclude-standard -- "*.cpp" "*.hpp" "*.h"
  RESULT_VARIABLE status OUTPUT_VARIABLE listed ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "git cannot list the sources of ${ROOT}: ${err}")
endif()
string(REGEX MATCHALL "[^\n]+" listed "${listed}")
set(files "")
foreach(rel IN LISTS listed)
  # A file deleted but not yet committed is listed and gone.
  if(EXISTS "${ROOT}/${rel}")
    list(APPEND files "${ROOT}/${rel}")
  endif()
endforeach()
list(REMOVE_DUPLICATES files)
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
