// A game's recording as --record writes it: the "# seed N" line, one script
// line for every input as it reached the game, "# shot T" for each
// screenshot and "# end T" where the run ended. The window writes it to a
// file line by line; the page and the online table keep it in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "hosts/common/script_player.hpp"

namespace quobs::recording {

class GameRecorder {
 public:
  // Each piece as it is added: the head, then each line (without its
  // newline), e.g. to write it out as it comes.
  using LineSink = std::function<void(std::string_view text)>;

  // `head`: the recording's first lines ("# seed N" and what names the
  // game it is played on), each ending in a newline.
  explicit GameRecorder(std::string head, LineSink sink = {});

  void add(const hosts::ScriptEvent& e);
  void shot(double seconds);
  void end(double seconds);

  // The lines so far.
  const std::string& text() const { return text_; }
  // The lines so far with an end line at `seconds`: a replay of it stops
  // at the first wait or keyboard read at or after that time.
  std::string ended_at(double seconds) const;

 private:
  void line(const std::string& l);
  std::string text_;
  LineSink sink_;
};

}  // namespace quobs::recording
