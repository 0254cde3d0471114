# The data files that ship with the game (data_files::shipped in
# engine/data_files.hpp names the same): the menus and waves, copied from
# data/, and the pictures and palette, which art-draw draws. Everything that
# copies, installs or preloads the data takes the list from here.
set(QUOBS_TEXT_DATA menu.qob aims.qob)
set(QUOBS_DRAWN_DATA graphics.gfx zavid.RGB)
set(QUOBS_DATA_FILES ${QUOBS_TEXT_DATA} ${QUOBS_DRAWN_DATA})
