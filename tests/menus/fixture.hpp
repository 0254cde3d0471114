// The menu tests' fixture: a HeadlessGame with helpers for files
// and typed keys.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.hpp"  // menu_screen
#include "support/error_of.hpp"
#include "support/headless_game.hpp"

namespace quobs::testing {

class GameTest : public ::testing::Test {
 protected:
  void write_file(const std::string& name, std::string_view bytes) { scratch_.write(name, bytes); }
  std::vector<uint8_t> file_bytes(const std::string& name) { return scratch_.read(name); }
  // Queues the characters of `text` as keys at time t.
  void type(double t, std::string_view text) {
    for (char c : text) host_.add_key(t, pc::Key{static_cast<uint8_t>(c), 0});
  }
  void type_extended(double t, uint8_t scan) { host_.add_key(t, pc::Key{0, scan}); }

  HeadlessGame headless_{"quobs"};
  ScratchDir& scratch_ = headless_.scratch;
  const std::filesystem::path dir_ = scratch_.path();
  hosts::HeadlessHost& host_ = headless_.host;
  pc::Pc& machine_ = headless_.machine;
  Game& g_ = headless_.game;
};

}  // namespace quobs::testing
