// Whole-game tests: a scratch folder for the in-process player and one for
// the executable, each with a fresh copy of the game's data, and readers
// for what a headless run writes (state log, tone log).
#pragma once

#include <gtest/gtest.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/data_files.hpp"
#include "menus/menus.hpp"
#include "menus/text.hpp"
#include "pc/ascii.hpp"
#include "state/menu_table.hpp"
#include "support/autopilot.hpp"
#include "support/game_folder.hpp"
#include "support/scratch_dir.hpp"

namespace quobs::testing {

namespace fs = std::filesystem;

// One line of the state log, read as JSON: top-level values and the lines
// of the menu shown.
class StateLine {
 public:
  explicit StateLine(const std::string& line) : doc_(nlohmann::json::parse(line)) {}

  const nlohmann::json& json() const { return doc_; }

  // A top-level number; the log writes a float that is not finite as the
  // string "inf", "-inf" or "nan". NaN when there is no such value.
  double num(const std::string& name) const {
    auto it = doc_.find(name);
    if (it == doc_.end()) return NAN;
    if (it->is_number()) return it->get<double>();
    if (it->is_string()) {
      const std::string v = it->get<std::string>();
      if (v == "inf") return INFINITY;
      if (v == "-inf") return -INFINITY;
    }
    return NAN;
  }
  // A top-level string, byte for byte as the game held it.
  std::string text(const std::string& name) const { return bytes_of(doc_.at(name)); }
  // Lines 0..10 of the menu shown, with their text colours.
  std::vector<std::pair<std::string, int>> menu() const {
    std::vector<std::pair<std::string, int>> out;
    for (const nlohmann::json& line : doc_.at("menu"))
      out.emplace_back(bytes_of(line.at("text")), line.at("colour").at(0).get<int>());
    return out;
  }

 private:
  // The log writes every byte from 80h up as \u00XX, which a JSON reader
  // gives back as UTF-8: each such character is the one byte again.
  static std::string bytes_of(const nlohmann::json& value) {
    const std::string utf8 = value.get<std::string>();
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
      const auto c = static_cast<unsigned char>(utf8[i]);
      if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
        out +=
            static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
      } else {
        out += static_cast<char>(c);
      }
    }
    return out;
  }

  nlohmann::json doc_;
};

struct Tone {
  double ms;
  float frequency, ticks;
};

struct ExeRun {
  int status = -1;
  std::string out, err;
  std::vector<StateLine> states;
  std::vector<Tone> tones;

  const StateLine& frame(size_t n) const { return states.at(n - 1); }
  bool heard(float frequency, float ticks) const {
    for (const Tone& t : tones)
      if (t.frequency == frequency && t.ticks == ticks) return true;
    return false;
  }
};

struct TextAt {
  int16_t x, y;
  std::string text;
  int16_t colour;
};

// Pieces of one line drawn left to right from x 1, each after the last.
inline std::vector<TextAt> line_of(int16_t y,
                                   const std::vector<std::pair<std::string, int16_t>>& pieces) {
  std::vector<TextAt> out;
  int16_t x = 1;
  for (const auto& [text, colour] : pieces) {
    out.push_back(TextAt{x, y, text, colour});
    x = static_cast<int16_t>(x + 8 * text.size());
  }
  return out;
}

// The texts are on the picture: drawing them again changes no pixel.
inline ::testing::AssertionResult shows(const Frame& picture, const std::vector<TextAt>& texts) {
  for (const TextAt& t : texts) {
    Frame f = picture;
    draw_text(f, t.x, t.y, t.text, t.colour);
    if (f != picture) {
      return ::testing::AssertionFailure() << "\"" << t.text << "\" is not at (" << t.x << ", "
                                           << t.y << ") in colour " << t.colour;
    }
  }
  return ::testing::AssertionSuccess();
}

inline void PrintTo(const ShippedWave& w, std::ostream* os) {
  *os << "wave " << w.number << " code " << w.code[0] << w.code[1] << w.code[2] << w.code[3];
}

// The waves and codes of the built wave file.
inline std::vector<ShippedWave> shipped_waves() {
  if (!fs::is_directory(QUOBS_DATA_DIR)) return {};
  for (const auto& e : fs::directory_iterator(QUOBS_DATA_DIR))
    if (pc::same_ignoring_case(e.path().filename().string(), data_files::waves))
      return waves_in_file(e.path());
  return {};
}

class FlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    scratch_ = std::make_unique<testing::ScratchDir>("zavid-flows-" + name);
    root_ = scratch_->path();
    for (const char* sub : {"play", "exe"}) fs::create_directories(root_ / sub);
    copy_data(root_ / "play");
    copy_data(root_ / "exe");
    if (!have_data_) GTEST_FAIL() << "game data not built in " << QUOBS_DATA_DIR;
    // Another seed for a look at how the same flows fare with other luck.
    if (const char* seed = std::getenv("QUOBS_FLOWS_SEED")) seed_ = std::strtoul(seed, nullptr, 10);
    driver_ = std::make_unique<Driver>(play_dir(), seed_);
  }
  void TearDown() override {
    driver_.reset();
    if (HasFailure() || std::getenv("QUOBS_KEEP_FLOWS") != nullptr) {
      scratch_->keep();
      std::printf("scratch folders kept in %s\n", root_.c_str());
    }
    scratch_.reset();
  }

  fs::path play_dir() const { return root_ / "play"; }
  fs::path exe_dir() const { return root_ / "exe"; }
  Driver& d() { return *driver_; }
  Game& g() { return driver_->g(); }

  // Runs the executable on the player's recorded input with the same seed.
  // `frames` stops it after that many passes (none: it runs until it ends).
  // Without `logs` no state or tone log is written (for long games).
  ExeRun replay(std::optional<uint32_t> frames, const std::string& extra = "", bool logs = true) {
    std::ofstream(exe_dir() / "input.txt", std::ios::binary) << d().script();
    std::string args = "--headless --seed " + std::to_string(seed_) + " --input input.txt " + extra;
    if (logs) args += " --state-log state.jsonl --tone-log tones.txt";
    if (frames) args += " --frames " + std::to_string(*frames);
    std::string cmd = "cd '" + exe_dir().string() + "' && '" QUOBS_GAME "' " + args +
                      " >stdout.txt 2>stderr.txt </dev/null";
    int raw = std::system(cmd.c_str());
    ExeRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_text(exe_dir() / "stdout.txt");
    r.err = read_text(exe_dir() / "stderr.txt");
    std::istringstream states(read_text(exe_dir() / "state.jsonl"));
    for (std::string line; std::getline(states, line);) r.states.push_back(StateLine{line});
    std::istringstream tones(read_text(exe_dir() / "tones.txt"));
    for (Tone t; tones >> t.ms >> t.frequency >> t.ticks;) r.tones.push_back(t);
    return r;
  }

  // Start-up past the title, then the main menu shown for a moment.
  void start() {
    ASSERT_TRUE(d().start());
    d().run_for(0.3);
  }

  // From the main menu through the waves menu into the wave-code menu, the
  // four digits set with the arrow keys, and the code used.
  bool enter_wave_code(const std::array<int, 4>& digits) { return d().enter_wave_code(digits); }

  // Plays the wave under way until it ends (the outcome menu).
  bool play_wave(double seconds = 600, PlayStyle style = {}) {
    return d().play([](Game& gm) { return gm.session.game_mode != MODE_WAVES; }, seconds, style);
  }

  std::unique_ptr<Driver> driver_;

 private:
  void copy_data(const fs::path& to) {
    have_data_ = copy_game_data(QUOBS_DATA_DIR, to) == static_cast<int>(data_files::shipped.size());
  }

  std::unique_ptr<testing::ScratchDir> scratch_;
  fs::path root_;
  bool have_data_ = false;
  uint32_t seed_ = 1;
};

}  // namespace quobs::testing
