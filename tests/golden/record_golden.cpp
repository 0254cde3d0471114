// Records the input scripts of the golden runs: a few whole games played by
// the test player on the built data with seed 1, each written as
// NAME.input with the number of passes it lasts on its first line. The
// golden check (golden.cmake) replays them with the executable and
// compares digests of what the runs write.
//
//   golden_record DATA_FOLDER OUT_FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "state/menu_table.hpp"
#include "support/autopilot.hpp"
#include "support/game_folder.hpp"
#include "support/scratch_dir.hpp"

namespace fs = std::filesystem;
using quobs::Game;
using quobs::testing::Driver;
using quobs::testing::PlayStyle;
namespace menus = quobs::menus;

namespace {

PlayStyle style_of(bool catch_quobs, int call_while_fewer_than, double wait_key_delay_ms) {
  PlayStyle s;
  s.catch_quobs = catch_quobs;
  s.call_while_fewer_than = call_while_fewer_than;
  s.wait_key_delay_ms = wait_key_delay_ms;
  return s;
}

// Start-up past the title, and the main menu for a moment.
bool start(Driver& d) {
  if (!d.start()) return false;
  d.run_for(0.3);
  return true;
}

bool attract(Driver& d) {
  if (!start(d)) return false;
  d.run_for(20);
  return d.g().session.game_mode == quobs::MODE_MENU;
}

bool challenge(Driver& d) {
  if (!start(d) || !d.choose(2) || !d.choose(1, {"space"})) return false;
  if (d.g().session.game_mode != quobs::MODE_CHALLENGE) return false;
  const PlayStyle catching = style_of(true, 3, 2000);
  if (!d.play([](Game& g) { return g.session.saved_count >= 10; }, 120, catching)) return false;
  // The rest are let fall; the results screen waits two seconds for its key.
  const PlayStyle let_fall = style_of(false, 3, 2000);
  if (!d.play([](Game& g) { return g.session.game_mode == quobs::MODE_MENU; }, 120, let_fall))
    return false;
  d.run_for(1);
  return d.g().session.survival_percent > 0;
}

bool first_wave_won(Driver& d) {
  if (!start(d) || !d.choose(5) || !d.choose(1) || !d.choose(6)) return false;
  if (d.g().session.game_mode != quobs::MODE_WAVES) return false;
  if (!d.play([](Game& g) { return g.session.game_mode != quobs::MODE_WAVES; }, 600)) return false;
  return d.g().session.wave_outcome == quobs::WaveOutcome::won &&
         d.g().menu.menu_id == menus::outcome;
}

bool wave_won(Driver& d) {
  if (!first_wave_won(d)) return false;
  d.run_for(1);
  return true;
}

// A won wave, then quit from the main menu: the score goes into the table.
bool name_entered(Driver& d) {
  if (!first_wave_won(d) || !d.choose(7)) return false;
  d.press("esc");
  d.pass();
  if (d.g().menu.menu_id != menus::quit) return false;
  if (!d.choose(1, quobs::testing::typed("Ada"))) return false;
  d.run_for(1);
  return d.g().menu.menu_id == menus::high_scores;
}

bool time_trial_lost(Driver& d) {
  if (!start(d) || !d.choose(4) || !d.choose(5, {"space"})) return false;
  if (d.g().session.game_mode != quobs::MODE_TIME_TRIAL) return false;
  const PlayStyle idle = style_of(false, 0, 2000);
  if (!d.play([](Game& g) { return g.session.game_mode == quobs::MODE_MENU; }, 120, idle))
    return false;
  d.run_for(1);
  return d.g().session.saved_count < d.g().session.home_target;
}

struct Run {
  const char* name;
  std::function<bool(Driver&)> play;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: golden_record DATA_FOLDER OUT_FOLDER\n");
    return 2;
  }
  const fs::path data = argv[1], out = argv[2];
  const std::vector<Run> runs = {{"attract", attract},
                                 {"challenge", challenge},
                                 {"wave_won", wave_won},
                                 {"name_entered", name_entered},
                                 {"time_trial_lost", time_trial_lost}};
  int failed = 0;
  for (const Run& run : runs) {
    quobs::testing::ScratchDir dir("zavid-golden");
    quobs::testing::copy_game_data(data, dir.path());
    Driver d(dir.path(), 1);
    if (!run.play(d)) {
      std::fprintf(stderr, "golden_record: %s did not play out as meant\n", run.name);
      ++failed;
      continue;
    }
    std::ofstream file(out / (std::string(run.name) + ".input"), std::ios::binary);
    file << "# passes " << d.g().passes << "\n" << d.script();
    if (!file) {
      std::fprintf(stderr, "golden_record: cannot write %s.input\n", run.name);
      ++failed;
      continue;
    }
    std::printf("%s: %u passes\n", run.name, d.g().passes);
  }
  return failed == 0 ? 0 : 1;
}
