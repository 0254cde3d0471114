// The wave file and wave codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos.hpp"

namespace quobs {

// What the wave file says for one wave, in the order it says it; the shell
// applies it to the game (load_wave).
struct WaveSpec {
  int16_t number = 0;
  // A WAVE: line has the number. The wave then starts from the defaults (no
  // limits, the default rules) and the values below replace them; without
  // one, the series is over.
  bool found = false;
  std::optional<int16_t> home_target, time_limit, quob_limit;
  std::optional<float> gravity, jump_interval;
  // BACK: numbers, in file order: each is loaded, the last one stays.
  std::vector<int16_t> backdrops;
  // A TEXT: block makes the briefing menu the one shown, at its first line.
  bool opens_briefing = false;
  // Lines of the briefing menu, written in this order. `origin` is where
  // the text was read from, empty for a line the game writes itself.
  struct BriefingLine {
    int16_t line = 0;
    std::string text, origin;
  };
  std::vector<BriefingLine> briefing;
};

// Wave `n` of the wave file's text; errors name `shown` and the line.
WaveSpec parse_wave(std::string_view text, std::string_view shown, int16_t n);
// Wave `n` of the wave file read through the PC's files.
WaveSpec read_wave(const pc::Dos& dos, int16_t n);
int16_t find_wave_by_code(const pc::Dos& dos, int16_t d1, int16_t d2, int16_t d3, int16_t d4);

}  // namespace quobs
