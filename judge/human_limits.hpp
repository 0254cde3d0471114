// Flags for input no person could give, from a recording's events and the
// replay that read them. A flag is never a refusal: the game was played
// and replayed, and its result stands; a flagged game waits for a person
// to look at it before it is shown in a public table.
//
//   pointer_jumps    the pointer went 150 pixels or more (nearly half the
//                    screen) between two reads of the mouse, one retrace
//                    apart, ten times or more. An aimed move of a hand
//                    across that distance takes a tenth of a second or more;
//                    a single jump is a pointer leaving the window and
//                    coming back elsewhere, a few are a restless player, ten
//                    are a program putting the pointer where it wants it.
//                    Passes in which the pointer is a finger do not count: a
//                    tap lands wherever the finger does.
//   scripted_timing  nine events in ten or more (of twenty or more) fall at
//                    moments when the game was not reading its input. The
//                    window and the page stamp every input with the moment
//                    the game read it, so their recordings have every
//                    event at a read; a recording written by a program
//                    that puts events between the reads (the project's own
//                    test players do) was not played in either.
//   fast_reactions   three or more of the game's waits for a key or a click
//                    (a prompt, a message, the results, the name entry)
//                    answered sooner than 100 ms after the wait began by a
//                    player who had pressed nothing for half a second
//                    before it. 100 ms is the floor of a person's simple
//                    reaction to something seen (the false-start rule of a
//                    sprint start); a key already pressed before the wait,
//                    or pressed again and again, is not counted.
//   click_rate       more than 25 presses of a button (or taps) within one
//                    second. The fastest people click about 15 times a
//                    second with one finger and about 25 with two.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "hosts/common/script_player.hpp"
#include "state/game.hpp"

namespace quobs::judge {

struct Flag {
  std::string name;    // pointer_jumps, scripted_timing, fast_reactions, click_rate
  std::string detail;  // what was measured, in words
};

struct HumanLimits {
  int jump_pixels = 150;
  int jumps_flagged = 10;
  double scripted_share = 0.9;
  int scripted_min_events = 20;
  double reaction_floor_ms = 100;
  double idle_before_ms = 500;
  int fast_reactions_flagged = 3;
  int presses_per_second = 25;
};

class InputFlags {
 public:
  // `events`: the recording's input, in time order; kept by reference.
  explicit InputFlags(const std::vector<hosts::ScriptEvent>& events, HumanLimits limits = {});

  // After every read of the mouse or the keyboard, with the virtual time
  // (seconds) once the read has taken the events due.
  void mouse_read(double now);
  void keyboard_read(double now);
  // After every pass of the frame loop.
  void after_pass(const Game& g);

  std::vector<Flag> flags() const;

 private:
  void take_events(double now);

  const std::vector<hosts::ScriptEvent>& events_;
  HumanLimits limits_;
  size_t next_ = 0;
  // Events read at the moment they were stamped with, and between reads.
  int at_read_ = 0, between_reads_ = 0;
  // The pointer the game read at the last pass.
  bool seen_pointer_ = false;
  int16_t last_x_ = 0, last_y_ = 0;
  bool last_touch_ = false;
  int jumps_ = 0;
  // The keyboard reads of the pass under way, and the presses taken in it.
  int reads_this_pass_ = 0;
  double first_read_ = 0;
  std::vector<double> responses_this_pass_;
  double last_response_before_pass_ = -1e9;
  int waits_answered_ = 0, fast_reactions_ = 0;
  double fastest_reaction_ms_ = 1e9;
  // The presses of a button (or taps) in the last second, and the most
  // there were within one second.
  uint16_t last_buttons_ = 0;
  std::deque<double> presses_;
  int most_presses_per_second_ = 0;
};

}  // namespace quobs::judge
