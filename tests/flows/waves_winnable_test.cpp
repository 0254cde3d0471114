// Every wave of the shipped wave file, played by the autopilot from its
// wave code to a win.
#include <gtest/gtest.h>
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "flows/flow_fixture.hpp"

namespace quobs::flows {
namespace {

struct ShippedWave {
  int16_t number = 0;
  std::array<int, 4> code{};
};

// The waves and codes of the built wave file, read the way the game reads
// them: keywords in any case from column 1, each code character on its own.
std::vector<ShippedWave> shipped_waves() {
  std::vector<ShippedWave> waves;
  if (!fs::is_directory(QUOBS_DATA_DIR)) return waves;
  fs::path file;
  for (const auto& e : fs::directory_iterator(QUOBS_DATA_DIR))
    if (::strcasecmp(e.path().filename().c_str(), "aims.qob") == 0) file = e.path();
  if (file.empty()) return waves;
  std::istringstream in(read_file(file));
  auto starts = [](const std::string& line, const char* key) {
    return ::strncasecmp(line.c_str(), key, std::strlen(key)) == 0;
  };
  int16_t current = 0;
  for (std::string line; std::getline(in, line);) {
    if (starts(line, "TEXT:")) {
      // Briefing lines are never keywords.
      for (int n = std::atoi(line.c_str() + 5); n > 0 && std::getline(in, line); --n) {
      }
      continue;
    }
    if (starts(line, "WAVE:")) current = static_cast<int16_t>(std::atoi(line.c_str() + 5));
    if (starts(line, "CODE:")) {
      ShippedWave w{current, {}};
      for (int i = 0; i < 4; ++i) {
        char c = line.size() > static_cast<size_t>(5 + i) ? line[5 + i] : ' ';
        w.code[i] = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : 0;
      }
      waves.push_back(w);
    }
  }
  return waves;
}

class EveryWave : public FlowTest, public ::testing::WithParamInterface<ShippedWave> {};

TEST_P(EveryWave, IsWonByTheAutopilot) {
  const ShippedWave wave = GetParam();
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(enter_wave_code(wave.code));
  ASSERT_EQ(g().menu_id, menus::briefing);
  ASSERT_EQ(g().current_wave, wave.number);
  ASSERT_TRUE(d().choose(6));
  ASSERT_EQ(g().game_mode, MODE_WAVES);
  const double start_ms = d().now_ms();
  ASSERT_TRUE(play_wave());
  const double seconds = (d().now_ms() - start_ms) / 1000;
  std::printf("wave %2d: %s, score %d, saved %d of %d needed, %d jumped, %.1f s\n", wave.number,
              g().wave_outcome == 1 ? "won " : "LOST", static_cast<int>(g().score),
              g().saved_count, g().home_target, g().jumped_count, seconds);
  RecordProperty("score", static_cast<int>(g().score));
  RecordProperty("seconds", static_cast<int>(seconds));
  EXPECT_EQ(g().wave_outcome, 1) << g().menu.text(menus::outcome, 0) << " / "
                                 << g().menu.text(menus::outcome, 1);
  EXPECT_EQ(g().menu_id, menus::outcome);
}

INSTANTIATE_TEST_SUITE_P(Shipped, EveryWave, ::testing::ValuesIn(shipped_waves()),
                         [](const auto& info) { return "Wave" + std::to_string(info.param.number); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EveryWave);

}  // namespace
}  // namespace quobs::flows
