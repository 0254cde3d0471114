# The data files that ship with the game, as data_files::shipped in
# engine/data_files.hpp lists them (the one place they are named): the
# menus and waves, copied from data/, and the pictures and palette, which
# art-draw draws. Everything that copies, installs or preloads the data
# takes QUOBS_DATA_FILES from here.
set(quobs_names "${PROJECT_SOURCE_DIR}/engine/data_files.hpp")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${quobs_names}")
file(READ "${quobs_names}" quobs_names_text)
if(NOT quobs_names_text MATCHES "shipped = {([^}]*)}")
  message(FATAL_ERROR "${quobs_names}: no list data_files::shipped = {...}")
endif()
string(REGEX REPLACE "[ \t\r\n]" "" quobs_shipped "${CMAKE_MATCH_1}")
string(REPLACE "," ";" quobs_shipped "${quobs_shipped}")
set(QUOBS_DATA_FILES "")
foreach(name IN LISTS quobs_shipped)
  string(REGEX MATCH "string_view ${name} = \"([^\"]+)\"" quobs_line "${quobs_names_text}")
  set(quobs_file "${CMAKE_MATCH_1}")
  if(quobs_line STREQUAL "")
    message(FATAL_ERROR "${quobs_names}: data_files::shipped names ${name}, which has no file name there")
  endif()
  list(APPEND QUOBS_DATA_FILES "${quobs_file}")
endforeach()
# The text files are in data/; the others are drawn.
set(QUOBS_TEXT_DATA ${QUOBS_DATA_FILES})
list(FILTER QUOBS_TEXT_DATA INCLUDE REGEX "\\.qob$")
set(QUOBS_DRAWN_DATA ${QUOBS_DATA_FILES})
list(FILTER QUOBS_DRAWN_DATA EXCLUDE REGEX "\\.qob$")
