# Runs the layer check on the fixture and holds its failure to the table
# below: each offending include is named with its reason, and no other line
# is named.
#   cmake -DCHECK=<check_layers.cmake> -DFIXTURE=<fixture dir> -P fixture_test.cmake
set(offending
  "base/more/detail.hpp: #include \"host/window.hpp\" (base is level 0, host level 1)"
  "game/reaches_up.hpp: #include <SDL2/SDL_video.h> (SDL is for the window host only)"
  "game/reaches_up.hpp: #  include \"SDL.h\" (SDL is for the window host only)"
  "game/reaches_up.hpp: #include \"host/window.hpp\" (game is level 1, host level 1)"
  "game/reaches_up.hpp: #include \"shell/game.hpp\" (game is level 1, shell level 2)"
  "game/reaches_up.hpp: #include \"../shell/game.hpp\" (an include names a folder from the top, never with ..)"
  "game/reaches_up.hpp: #include <shell/game.hpp> (game is level 1, shell level 2)"
  "game/reaches_up.hpp: #include \"notes/todo.hpp\" (notes/todo.hpp is in no folder with a level)"
  "game/reaches_up.hpp: #include \"view/screen.hpp\" (game is level 1, game/view level 2)"
  "game/view/screen.hpp: #include \"shell/game.hpp\" (game/view is level 2, shell level 2)")

execute_process(
  COMMAND "${CMAKE_COMMAND}" "-DROOT=${FIXTURE}" "-DLAYERS=base=0;host=1;game=1;game/view=2;shell=2"
    -DSDL=host -P "${CHECK}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0)
  message(FATAL_ERROR "the layer check passed the fixture:\n${out}")
endif()

set(faults "")
foreach(row IN LISTS offending)
  string(FIND "${out}" "${row}" at)
  if(at EQUAL -1)
    list(APPEND faults "not named: ${row}")
  endif()
endforeach()
string(REGEX MATCHALL "[a-z/_]+\\.hpp: [^\n]*" named "${out}")
foreach(line IN LISTS named)
  list(FIND offending "${line}" row)
  if(row EQUAL -1)
    list(APPEND faults "named, but fine: ${line}")
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "the layer check's report on the fixture is wrong:\n  ${text}\nIt said:\n${out}")
endif()
