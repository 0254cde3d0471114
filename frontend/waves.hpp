// The wave file and wave codes.
#pragma once

#include <cstdint>

#include "pc/dos.hpp"

namespace quobs {

struct Game;

// Takes the game: a wave sets the session's limits, the rules, the briefing
// menu and the backdrop, read through the PC's files.
void load_wave(Game& g, int16_t n);
int16_t find_wave_by_code(const pc::Dos& dos, int16_t d1, int16_t d2, int16_t d3, int16_t d4);

}  // namespace quobs
