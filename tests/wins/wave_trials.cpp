// Plays every wave of a wave file as the nine kinds of player and prints
// their table of wins, then every target of the difficulty curve that the
// table misses. For trying waves out before they go into data/aims.qob: a
// file of candidate blocks (each with a code of its own) is played in one
// run, each block on its own.
//
//   wave_trials [--games] DATA WAVES [SEEDS [THREADS [FIRST]]]
//
// DATA is a folder with the game's data files; WAVES is played in place of
// its wave file, over SEEDS seeds (50) from FIRST on (1), on THREADS
// threads (6). With
// --games it prints a line for every game instead, for a search to read:
// wave, player, seed, won (0 or 1), seconds played and the seconds at
// which each quob got home.
//
//   wave_trials --script FILE DATA [PLAYER [SEED [WAVE]]]
//
// plays the waves of DATA one after another from wave 1 (or from WAVE,
// entered by its code) in one game as
// player PLAYER of the win table (0..8, default 8: expert juggling),
// a lost wave again until it is won (at most ten tries), and writes the
// input as a script for `zavid --playback FILE` to show in the window.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/data_files.hpp"
#include "menus/menus.hpp"
#include "recording/script.hpp"
#include "support/human.hpp"
#include "support/scratch_dir.hpp"

namespace {

using namespace quobs;
using namespace quobs::testing;

int write_script(const char* file, const char* data, size_t player, uint32_t seed,
                 int16_t first_wave) {
  ScratchDir dir("wave-trials-script");
  for (const auto& e : std::filesystem::directory_iterator(data))
    if (e.is_regular_file()) std::filesystem::copy_file(e.path(), dir.path() / e.path().filename());
  const std::vector<ShippedWave> waves = waves_in_file(dir.path() / std::string(data_files::waves));
  const auto first = std::find_if(waves.begin(), waves.end(),
                                  [&](const ShippedWave& w) { return w.number == first_wave; });
  if (first == waves.end()) return 1;
  Driver d(dir.path(), seed);
  if (!d.start()) return 1;
  d.run_for(0.3);
  if (first_wave == 1 ? !d.choose(5) || !d.choose(1) : !d.enter_wave_code(first->code)) return 1;
  Human human(kPlayers.at(player), seed);
  const int16_t last_wave = waves.back().number;
  for (int tries = 0; d.g().menu.menu_id == menus::briefing && tries < 10;) {
    const int16_t wave = d.g().session.current_wave;
    if (!d.choose(6)) return 1;
    PlayStyle style;
    ready_for_wave(d.g().session, human, style);
    d.play([](Game& g) { return g.session.game_mode != MODE_WAVES; }, 600, style);
    const bool won = d.g().session.wave_outcome == WaveOutcome::won;
    std::fprintf(stderr, "wave %d %s at %.0f s\n", wave, won ? "won" : "lost", d.now_ms() / 1000);
    tries = won ? 0 : tries + 1;
    // On to the next wave or this one again; after the last, the name entry.
    d.run_for(2.5);
    const bool last = won && wave == last_wave;
    if (!d.choose(5, last ? typed("TRIALS") : std::vector<std::string>{}) || last) break;
  }
  d.run_for(1);
  std::ofstream(file, std::ios::binary) << recording::seed_line(seed) << "\n" << d.script();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--script") {
    const size_t player = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : kPlayers.size() - 1;
    const auto seed = static_cast<uint32_t>(argc > 5 ? std::strtoul(argv[5], nullptr, 10) : 1);
    const auto wave = static_cast<int16_t>(argc > 6 ? std::atoi(argv[6]) : 1);
    if (player >= kPlayers.size()) return 2;
    return write_script(argv[2], argv[3], player, seed, wave);
  }
  const bool games = argc > 1 && std::string(argv[1]) == "--games";
  if (games) --argc, ++argv;
  if (argc < 3) {
    std::fprintf(stderr, "usage: wave_trials [--games] DATA WAVES [SEEDS [THREADS [FIRST]]]\n");
    return 2;
  }
  const int seeds = argc > 3 ? std::atoi(argv[3]) : 50;
  const int threads = argc > 4 ? std::atoi(argv[4]) : 6;
  const long first = argc > 5 ? std::atol(argv[5]) : 1;
  const std::vector<ShippedWave> waves = waves_in_file(argv[2]);
  if (waves.empty() || seeds < 1 || threads < 1 || first < 1) {
    std::fprintf(stderr, "wave_trials: no waves with codes in %s, or no seeds or threads\n",
                 argv[2]);
    return 2;
  }
  const WinTable table = win_table(argv[1], waves, seeds, static_cast<unsigned>(threads), argv[2],
                                   static_cast<uint32_t>(first));
  if (games) {
    size_t job = 0;
    for (size_t p = 0; p < kPlayers.size(); ++p)
      for (const ShippedWave& w : waves)
        for (int k = 0; k < seeds; ++k, ++job) {
          const WaveRun& run = table.runs[job];
          std::printf("%d %zu %ld %d %.3f", w.number, p, first + k, run.won ? 1 : 0, run.seconds);
          for (double t : run.saved_at) std::printf(" %.3f", t);
          std::printf("\n");
        }
    return 0;
  }
  std::printf("%s", markdown(table).c_str());
  if (table.unfinished != 0) std::printf("unfinished games: %d\n", table.unfinished);
  for (const std::string& miss : missed_targets(table)) std::printf("missed: %s\n", miss.c_str());
  return 0;
}
