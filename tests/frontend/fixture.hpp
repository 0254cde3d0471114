// A real game state on the headless PC, with its files in a scratch
// folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/headless_host.hpp"
#include "state/game.hpp"
#include "support/error_of.hpp"
#include "support/scratch_dir.hpp"

namespace quobs::testing {

class GameTest : public ::testing::Test {
 protected:
  GameTest() : dir_(scratch_.path()), machine_(host_, pc::Dos(dir_, dir_)), g_(machine_) {
    g_.back_buffer = std::make_unique<Frame>();
    g_.background_buffer = std::make_unique<Frame>();
    host_.stop_at(600.0);  // a loop that never ends fails instead of hanging
  }

  void write_file(const std::string& name, std::string_view bytes) { scratch_.write(name, bytes); }
  std::vector<uint8_t> file_bytes(const std::string& name) { return scratch_.read(name); }
  // Queues the characters of `text` as keys at time t.
  void type(double t, std::string_view text) {
    for (char c : text) host_.add_key(t, pc::Key{static_cast<uint8_t>(c), 0});
  }
  void type_extended(double t, uint8_t scan) { host_.add_key(t, pc::Key{0, scan}); }

  ScratchDir scratch_;
  std::filesystem::path dir_;
  pc::HeadlessHost host_;
  pc::Pc machine_;
  Game g_;
};

}  // namespace quobs::testing
