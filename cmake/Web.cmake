# The game for the browser, configured by the preset "web" (./quobs web build).
# It builds the emulated PC, the game libraries, the recordings library
# and the web host (no PNG writing here), and writes the site into site/:
# the page, quobs.js, quobs.wasm and quobs.data (the data files, at /data).

set(QUOBS_WEB_DATA "" CACHE PATH "Folder of the built data files (the native build's data/)")
foreach(f ${QUOBS_DATA_FILES})
  if(NOT EXISTS "${QUOBS_WEB_DATA}/${f}")
    message(FATAL_ERROR "QUOBS_WEB_DATA must name the folder of the built data files "
      "(${f} not found in '${QUOBS_WEB_DATA}'); the preset web takes build/data, which ./quobs web build fills first")
  endif()
endforeach()

# The site is built for size (./quobs web build configures MinSizeRel):
# -Oz, and below emmalloc, the smaller of Emscripten's allocators.
set(CMAKE_CXX_FLAGS_MINSIZEREL "-Oz -DNDEBUG")

# Bulk memory operations make each copy and fill of memory one
# instruction: the game copies two whole frames a pass. Every browser
# since 2021 (Safari 15, Chrome 75, Firefox 79) has them, and the page
# needs a browser of 2021 for its layout anyway.
add_compile_options(-mbulk-memory)
add_link_options(-mbulk-memory)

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

set(site "${PROJECT_BINARY_DIR}/site")
# The page offers each challenge and time trial as it ends, with its result
# as the board works it out.
add_subdirectory("${PROJECT_SOURCE_DIR}/judge" judge)
add_executable(quobs app/web_main.cpp)
target_link_libraries(quobs PRIVATE quobs_web quobs_recording quobs_shell quobs_judge)
foreach(t quobs_judge quobs)
  target_compile_options(${t} PRIVATE "SHELL:-include ${PROJECT_SOURCE_DIR}/hosts/web/bit_cast.hpp")
endforeach()
set(web_library "${PROJECT_SOURCE_DIR}/hosts/web/library_quobs.js")
set(board_library "${PROJECT_SOURCE_DIR}/hosts/web/library_board.js")
set(preload)
set(preloaded)
foreach(f ${QUOBS_DATA_FILES})
  # SHELL: keeps the repeated option from being folded into one.
  list(APPEND preload "SHELL:--preload-file ${QUOBS_WEB_DATA}/${f}@/data/${f}")
  list(APPEND preloaded "${QUOBS_WEB_DATA}/${f}")
endforeach()
# Asyncify instruments only the functions that can be on the stack while
# the game waits (waiting_functions.txt, without its comments); a call
# through invoke_* (code that may throw) inside them may unwind.
set(waiting_list "${PROJECT_SOURCE_DIR}/hosts/web/waiting_functions.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${waiting_list}")
file(STRINGS "${waiting_list}" waiting_names REGEX "^[^#]")
list(JOIN waiting_names "\n" waiting_names)
# Written only when the names change, so that the site is linked again then.
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/waiting_functions.rsp" CONTENT "${waiting_names}\n" @ONLY)
target_link_options(quobs PRIVATE
  -sENVIRONMENT=web
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  "-sASYNCIFY_IMPORTS=[invoke_*,quobs_page_wait_until]"
  "-sASYNCIFY_ONLY=@${PROJECT_BINARY_DIR}/waiting_functions.rsp"
  --emit-symbol-map
  -sALLOW_MEMORY_GROWTH=1 -sMALLOC=emmalloc
  -sEXPORTED_RUNTIME_METHODS=[]
  "--js-library=${web_library}"
  "--js-library=${board_library}"
  ${preload})
set_target_properties(quobs PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${site}"
  LINK_DEPENDS "${web_library};${board_library};${preloaded};${PROJECT_BINARY_DIR}/waiting_functions.rsp")
# The symbol map is kept out of the site; with it the linked page is
# checked for a function that reaches a wait and is not in the list.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(TARGET quobs POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E rename "${site}/quobs.js.symbols" "${PROJECT_BINARY_DIR}/quobs.js.symbols"
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/hosts/web/check_waiting_functions.py"
    "${site}/quobs.wasm" "${PROJECT_BINARY_DIR}/quobs.js.symbols" "${waiting_list}"
  VERBATIM)

# The page, its online-table panel and its web app manifest, copied as
# they stand.
set(site_files)
set(kept_files quobs.js quobs.wasm quobs.data)
foreach(f index.html board.js board.css manifest.webmanifest)
  add_custom_command(OUTPUT "${site}/${f}"
    COMMAND ${CMAKE_COMMAND} -E copy "${PROJECT_SOURCE_DIR}/hosts/web/${f}" "${site}/${f}"
    DEPENDS "${PROJECT_SOURCE_DIR}/hosts/web/${f}")
  list(APPEND site_files "${site}/${f}")
  list(APPEND kept_files "${f}")
endforeach()

# The icons, drawn by the native build from the game's art (its web_icons
# target), as icons/quobs-SIZE.png and icons/quobs-maskable-SIZE.png.
set(QUOBS_WEB_ICONS "" CACHE PATH "Folder of the page's icons (the native build's web-icons/)")
foreach(icon 32/quobs 192/quobs 512/quobs 180/quobs-maskable 512/quobs-maskable)
  if(NOT EXISTS "${QUOBS_WEB_ICONS}/${icon}.png")
    message(FATAL_ERROR "QUOBS_WEB_ICONS must name the folder of the page's icons "
      "(${icon}.png not found in '${QUOBS_WEB_ICONS}'); ./quobs web build sets it")
  endif()
  string(REGEX REPLACE "^([0-9]+)/(.*)$" "icons/\\2-\\1.png" name "${icon}")
  add_custom_command(OUTPUT "${site}/${name}"
    COMMAND ${CMAKE_COMMAND} -E copy "${QUOBS_WEB_ICONS}/${icon}.png" "${site}/${name}"
    DEPENDS "${QUOBS_WEB_ICONS}/${icon}.png")
  list(APPEND site_files "${site}/${name}")
  list(APPEND kept_files "${name}")
endforeach()

# The service worker that keeps all of them, named for their contents.
set(worker_template "${PROJECT_SOURCE_DIR}/hosts/web/sw.js")
add_custom_command(OUTPUT "${site}/sw.js"
  COMMAND ${CMAKE_COMMAND} -DSITE=${site} -DTEMPLATE=${worker_template}
    "-DFILES=${kept_files}" -P "${PROJECT_SOURCE_DIR}/cmake/SiteWorker.cmake"
  DEPENDS quobs ${site_files} "${worker_template}" "${PROJECT_SOURCE_DIR}/cmake/SiteWorker.cmake"
  VERBATIM)
add_custom_target(site_page ALL DEPENDS ${site_files} "${site}/sw.js")

# Compressed copies beside the files that compress (FILE.gz, and FILE.br
# where Debian's brotli is installed), for a server that sends the copy a
# browser takes (quobs-board --site). Each is made again with its file.
find_program(QUOBS_GZIP gzip REQUIRED)
find_program(QUOBS_BROTLI brotli)
if(NOT QUOBS_BROTLI)
  message(STATUS "brotli not found: the site gets gzip copies only (the Debian package brotli)")
endif()
set(compressed_copies)
foreach(f quobs.js quobs.wasm quobs.data index.html board.js board.css manifest.webmanifest sw.js)
  set(from "${site}/${f}")
  set(commands COMMAND ${QUOBS_GZIP} -9 -n -k -f "${from}")
  set(outputs "${from}.gz")
  if(QUOBS_BROTLI)
    list(APPEND commands COMMAND ${QUOBS_BROTLI} -q 11 -k -f "${from}")
    list(APPEND outputs "${from}.br")
  endif()
  # The program's files come with its link, the others with their copy.
  if(f MATCHES "^quobs\\.")
    set(made_by quobs)
  else()
    set(made_by "${from}")
  endif()
  add_custom_command(OUTPUT ${outputs} ${commands} DEPENDS ${made_by} VERBATIM)
  list(APPEND compressed_copies ${outputs})
endforeach()
add_custom_target(site_compressed ALL DEPENDS ${compressed_copies})
