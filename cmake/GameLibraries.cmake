# The emulated PC, what its hosts share, and the game itself, one library
# per subsystem, each on the ones below it in cmake/Layers.cmake; the
# native and the web builds both take them from here.
quobs_library(quobs_pc pc)
quobs_library(quobs_host_common hosts/common)
target_link_libraries(quobs_host_common PUBLIC quobs_pc)
quobs_library(quobs_engine engine)
target_link_libraries(quobs_engine PUBLIC quobs_pc)
quobs_library(quobs_state state)
target_link_libraries(quobs_state PUBLIC quobs_engine)
quobs_library(quobs_menus menus)
target_link_libraries(quobs_menus PUBLIC quobs_state)
quobs_library(quobs_play play)
target_link_libraries(quobs_play PUBLIC quobs_state)
quobs_library(quobs_shell shell)
target_link_libraries(quobs_shell PUBLIC quobs_play quobs_menus)
# Recordings of games and what reads them: the recording format, input
# scripts, the new entry in the high-score table, the data and save
# folders, and the errors a user is shown for what they hand over. The
# window, the page, the headless run and the online table share it.
quobs_library(quobs_recording recording)
target_link_libraries(quobs_recording PUBLIC quobs_shell quobs_host_common)
target_compile_definitions(quobs_recording PRIVATE QUOBS_VERSION="${PROJECT_VERSION}")
