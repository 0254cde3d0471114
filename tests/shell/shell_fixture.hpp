// The shell tests' fixture: a HeadlessGame with helpers for files, keys and tones.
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
#include "support/headless_game.hpp"
#include "support/scratch_dir.hpp"

namespace quobs::testing {

class ShellTest : public ::testing::Test {
 protected:
  Game& g() { return headless_.game; }
  pc::Pc& machine() { return headless_.machine; }
  const std::filesystem::path& dir() const { return scratch_.path(); }

  void write_file(std::string_view name, const std::vector<uint8_t>& bytes) {
    scratch_.write(name, bytes);
  }
  void write_file(std::string_view name, std::string_view text) { scratch_.write(name, text); }
  bool file_exists(std::string_view name) const { return std::filesystem::exists(scratch_ / name); }

  void press_key(uint8_t ascii, uint8_t scan = 0) { machine().push_key(pc::Key{ascii, scan}); }

  // Tones heard since the test began, as (frequency, ticks) pairs.
  std::vector<std::pair<float, float>> tones() const {
    std::vector<std::pair<float, float>> out;
    for (const auto& t : host.tones) out.emplace_back(t.frequency, t.ticks);
    return out;
  }

  HeadlessGame headless_{"quobs-shell"};
  pc::HeadlessHost& host = headless_.host;

 private:
  ScratchDir& scratch_ = headless_.scratch;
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
