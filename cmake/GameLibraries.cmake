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
