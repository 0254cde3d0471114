// A game header that includes SDL: the check above must refuse it.
#pragma once
#include <SDL2/SDL_video.h>
  #  include "SDL.h"
#include "pc/sdl/clock.hpp"
