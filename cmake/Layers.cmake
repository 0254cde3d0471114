# The layers of the source tree, lowest first: FOLDER=LEVEL. A source file
# may include headers of its own folder and of folders of a lower level,
# never of a higher level nor of another folder of the same level (the test
# includes_go_down holds it, tests/layers/check_layers.cmake). The board
# server (board/) and every program of tools/ (tools/NAME other than
# tools/artwork) stand at the top beside app/. The libraries of cmake/GameLibraries.cmake link in the same
# order. Only the folders of QUOBS_SDL_FOLDERS include SDL.
set(QUOBS_LAYERS
  pc=0 png=0 compression=0
  hosts/common=1 engine=1
  hosts/headless=2 hosts/window=2 hosts/web=2 state=2 tools/artwork=2
  play=3 menus=3
  shell=4 judge=4
  recording=5
  app/command=6
  app=7 board=7)
set(QUOBS_TOOLS_LEVEL 7)
set(QUOBS_SDL_FOLDERS hosts/window app)
