// A Game on the headless PC with its own scratch folder for files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/text.hpp"
#include "pc/headless_host.hpp"
#include "state/game.hpp"
#include "support/scratch_dir.hpp"

namespace quobs::testing {

class ShellTest : public ::testing::Test {
 protected:
  static constexpr double kVirtualTimeLimit = 600.0;

  void SetUp() override {
    // A wait that never ends fails the test instead of hanging it.
    host.stop_at(kVirtualTimeLimit);
    machine_ = std::make_unique<pc::Pc>(host, pc::Dos(dir(), dir()));
    game_ = std::make_unique<Game>(*machine_);
    game_->back_buffer = std::make_unique<Frame>();
    game_->background_buffer = std::make_unique<Frame>();
  }
  void TearDown() override {
    game_.reset();
    machine_.reset();
  }

  Game& g() { return *game_; }
  pc::Pc& machine() { return *machine_; }
  const std::filesystem::path& dir() const { return scratch_.path(); }

  void write_file(std::string_view name, const std::vector<uint8_t>& bytes) {
    scratch_.write(name, bytes);
  }
  void write_file(std::string_view name, std::string_view text) { scratch_.write(name, text); }
  bool file_exists(std::string_view name) const { return std::filesystem::exists(scratch_ / name); }

  void press_key(uint8_t ascii, uint8_t scan = 0) { machine_->push_key(pc::Key{ascii, scan}); }

  // Tones heard since the test began, as (frequency, ticks) pairs.
  std::vector<std::pair<float, float>> tones() const {
    std::vector<std::pair<float, float>> out;
    for (const auto& t : host.tones) out.emplace_back(t.frequency, t.ticks);
    return out;
  }

  pc::HeadlessHost host;

 private:
  ScratchDir scratch_{"quobs-shell"};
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
