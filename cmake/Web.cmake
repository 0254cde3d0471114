# The game for the browser, configured with emcmake (see ./quobs web build).
# It builds the emulated PC, the game libraries and the web host (no PNG
# writing here), and writes the site into site/: the page,
# quobs.js, quobs.wasm and quobs.data (the data files, at /data).

set(QUOBS_WEB_DATA "" CACHE PATH "Folder of the built data files (the native build's data/)")
foreach(f ${QUOBS_DATA_FILES})
  if(NOT EXISTS "${QUOBS_WEB_DATA}/${f}")
    message(FATAL_ERROR "QUOBS_WEB_DATA must name the folder of the built data files "
      "(${f} not found in '${QUOBS_WEB_DATA}'); ./quobs web build sets it")
  endif()
endforeach()

# The game throws its errors up to its error trap, and a wait may sleep
# anywhere below a try block: exceptions and Asyncify together.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# With QUOBS_WERROR the compile is warning-free (the top CMakeLists.txt);
# emcc's own warnings at the link (settings, the JS library) count too.
if(QUOBS_WERROR)
  add_link_options(-Werror)
endif()

include("${PROJECT_SOURCE_DIR}/cmake/GameLibraries.cmake")

# The web host, on what the hosts share: the picture arithmetic and text
# screen, the key table, the tone synthesiser and the frame clock.
quobs_library(quobs_web hosts/web)
target_link_libraries(quobs_web PUBLIC quobs_host_common)

# The parts of the command line's library that the page shares with the
# window: input scripts, the recording of a game, the high-score entry.
add_library(quobs_app_web STATIC)
foreach(f options.cpp board_url.cpp script.cpp recorder.cpp recording.cpp sha256.cpp table_entry.cpp)
  target_sources(quobs_app_web PRIVATE "${PROJECT_SOURCE_DIR}/app/command/${f}")
endforeach()
target_include_directories(quobs_app_web PUBLIC "${PROJECT_SOURCE_DIR}")
target_compile_definitions(quobs_app_web PRIVATE QUOBS_VERSION="${PROJECT_VERSION}")
target_link_libraries(quobs_app_web PUBLIC quobs_shell)

set(site "${PROJECT_BINARY_DIR}/site")
add_executable(quobs app/web_main.cpp)
target_link_libraries(quobs PRIVATE quobs_web quobs_app_web quobs_shell)
set(web_library "${PROJECT_SOURCE_DIR}/hosts/web/library_quobs.js")
set(board_library "${PROJECT_SOURCE_DIR}/hosts/web/library_board.js")
set(preload)
set(preloaded)
foreach(f ${QUOBS_DATA_FILES})
  # SHELL: keeps the repeated option from being folded into one.
  list(APPEND preload "SHELL:--preload-file ${QUOBS_WEB_DATA}/${f}@/data/${f}")
  list(APPEND preloaded "${QUOBS_WEB_DATA}/${f}")
endforeach()
target_link_options(quobs PRIVATE
  -sENVIRONMENT=web
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_RUNTIME_METHODS=[]
  "--js-library=${web_library}"
  "--js-library=${board_library}"
  ${preload})
set_target_properties(quobs PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${site}"
  LINK_DEPENDS "${web_library};${board_library};${preloaded}")

# The page and its online-table panel, copied as they stand.
set(site_files)
foreach(f index.html board.js board.css)
  add_custom_command(OUTPUT "${site}/${f}"
    COMMAND ${CMAKE_COMMAND} -E copy "${PROJECT_SOURCE_DIR}/hosts/web/${f}" "${site}/${f}"
    DEPENDS "${PROJECT_SOURCE_DIR}/hosts/web/${f}")
  list(APPEND site_files "${site}/${f}")
endforeach()
add_custom_target(site_page ALL DEPENDS ${site_files})
