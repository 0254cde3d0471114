#include "state/game.hpp"

namespace quobs {

bool playfield_live(const Game& g) {
  return g.session.game_mode != MODE_MENU || g.session.resume_mode < 3 ||
         (g.session.resume_mode == 5 && g.session.wave_outcome != WaveOutcome::none);
}

}  // namespace quobs
