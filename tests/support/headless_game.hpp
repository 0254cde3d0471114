// A Game on the headless PC, with both off-screen frames and its files in
// a scratch folder of its own. A wait that never ends stops at ten minutes
// of virtual time, so it fails the test instead of hanging it. The test
// fixtures of the game's folders are built on it.
#pragma once

#include <memory>
#include <string_view>

#include "hosts/headless/headless_host.hpp"
#include "pc/pc.hpp"
#include "state/game.hpp"
#include "support/scratch_dir.hpp"

namespace quobs::testing {

struct HeadlessGame {
  static constexpr double kVirtualTimeLimit = 600.0;

  explicit HeadlessGame(std::string_view prefix)
      : scratch(prefix), machine(host, pc::Dos(scratch.path(), scratch.path())), game(machine) {
    game.back_buffer = std::make_unique<Frame>();
    game.background_buffer = std::make_unique<Frame>();
    host.stop_at(kVirtualTimeLimit);
    host.keep_tones = true;  // the tests look at what was played
  }

  ScratchDir scratch;
  hosts::HeadlessHost host;
  pc::Pc machine;
  Game game;
};

}  // namespace quobs::testing
