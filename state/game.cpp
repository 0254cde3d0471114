/*
 * The playfield stands still only in the menus with a scoring game held, ended waves excepted.
 */
#include "state/game.hpp"

namespace quobs {

bool playfield_live(const Game& g) {
  return g.session.game_mode != Mode::menu || !freezes_when_held(g.session.resume_mode) ||
         (g.session.resume_mode == Mode::waves && g.session.wave_outcome != WaveOutcome::none);
}

}  // namespace quobs
