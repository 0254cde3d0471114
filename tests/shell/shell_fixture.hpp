// A Game on the headless PC with its own scratch folder for files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/text.hpp"
#include "pc/headless_host.hpp"
#include "shell/game.hpp"

namespace quobs::testing {

class ShellTest : public ::testing::Test {
 protected:
  static constexpr double kVirtualTimeLimit = 600.0;

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir_ = std::filesystem::current_path() / ("scratch_" + name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // A wait that never ends fails the test instead of hanging it.
    host.stop_at(kVirtualTimeLimit);
    machine_ = std::make_unique<pc::Pc>(host, pc::Dos(dir_, dir_));
    game_ = std::make_unique<Game>(*machine_);
    game_->back_buffer = std::make_unique<Frame>();
    game_->background_buffer = std::make_unique<Frame>();
  }
  void TearDown() override {
    game_.reset();
    machine_.reset();
    std::filesystem::remove_all(dir_);
  }

  Game& g() { return *game_; }
  pc::Pc& machine() { return *machine_; }
  const std::filesystem::path& dir() const { return dir_; }

  void write_file(std::string_view name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  void write_file(std::string_view name, std::string_view text) {
    write_file(name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  bool file_exists(std::string_view name) const { return std::filesystem::exists(dir_ / name); }

  void press_key(uint8_t ascii, uint8_t scan = 0) { machine_->push_key(pc::Key{ascii, scan}); }

  // Tones heard since the test began, as (frequency, ticks) pairs.
  std::vector<std::pair<float, float>> tones() const {
    std::vector<std::pair<float, float>> out;
    for (const auto& t : host.tones) out.emplace_back(t.frequency, t.ticks);
    return out;
  }

  pc::HeadlessHost host;

 private:
  std::filesystem::path dir_;
  std::unique_ptr<pc::Pc> machine_;
  std::unique_ptr<Game> game_;
};

// A piece of text as draw_text would put it.
struct TextAt {
  int16_t x, y;
  std::string text;
  int16_t colour;
};

inline Frame compose(const Frame& base, const std::vector<TextAt>& texts) {
  Frame f = base;
  for (const TextAt& t : texts) draw_text(f, t.x, t.y, t.text, t.colour);
  return f;
}

}  // namespace quobs::testing
