#include "state/game.hpp"

namespace quobs {

bool playfield_live(const Game& g) {
  return g.game_mode != MODE_MENU || g.resume_mode < 3 ||
         (g.resume_mode == 5 && g.wave_outcome != -1);
}

}  // namespace quobs
