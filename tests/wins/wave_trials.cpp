// Plays every wave of a wave file as the six kinds of player and prints
// their table of wins, then every target of the difficulty curve that the
// table misses. For trying waves out before they go into data/aims.qob: a
// file of candidate blocks (each with a code of its own) is played in one
// run, each block on its own.
//
//   wave_trials [--games] DATA WAVES [SEEDS [THREADS]]
//
// DATA is a folder with the game's data files; WAVES is played in place of
// its wave file, over seeds 1..SEEDS (50) on THREADS threads (6). With
// --games it prints a line for every game instead, for a search to read:
// wave, player, seed, won (0 or 1), seconds played and the seconds at
// which each quob got home.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "flows/human.hpp"

int main(int argc, char** argv) {
  using namespace quobs::testing;
  const bool games = argc > 1 && std::string(argv[1]) == "--games";
  if (games) --argc, ++argv;
  if (argc < 3) {
    std::fprintf(stderr, "usage: wave_trials [--games] DATA WAVES [SEEDS [THREADS]]\n");
    return 2;
  }
  const int seeds = argc > 3 ? std::atoi(argv[3]) : 50;
  const int threads = argc > 4 ? std::atoi(argv[4]) : 6;
  const std::vector<ShippedWave> waves = waves_in_file(argv[2]);
  if (waves.empty() || seeds < 1 || threads < 1) {
    std::fprintf(stderr, "wave_trials: no waves with codes in %s, or no seeds or threads\n",
                 argv[2]);
    return 2;
  }
  const WinTable table = win_table(argv[1], waves, seeds, static_cast<unsigned>(threads), argv[2]);
  if (games) {
    size_t job = 0;
    for (size_t p = 0; p < kPlayers.size(); ++p)
      for (const ShippedWave& w : waves)
        for (int seed = 1; seed <= seeds; ++seed, ++job) {
          const WaveRun& run = table.runs[job];
          std::printf("%d %zu %d %d %.3f", w.number, p, seed, run.won ? 1 : 0, run.seconds);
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
