// Flags for input no person could give: raised for programs, never for a
// game played in the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "judge/judge_support.hpp"
#include "recording/format.hpp"
#include "recording/script.hpp"
#include "recording/version.hpp"
#include "support/human.hpp"
#include "support/scratch_dir.hpp"

namespace quobs::testing {
namespace {

using Names = std::vector<std::string>;

std::string head(uint32_t seed = 1) {
  const std::string digest = recording::data_digest(pc::Dos(data_dir(), data_dir()));
  return recording::seed_line(seed) + "\n" +
         recording::game_line(recording::game_version(), digest) + "\n# table\n";
}

// A mouse line at the game's read of the mouse in pass `k` of the frame
// loop (which starts a retrace after the title's key), as the window
// stamps it.
std::string at_read(int k, int x, int buttons, bool touch = false) {
  return recording::script_time(pc::retrace_period_start(k)) + " mouse " + std::to_string(x) +
         " 100 " + std::to_string(buttons) + (touch ? " touch" : "") + "\n";
}

// The title passed at 300 ms, the pointer at x 10, then `line` for every
// pass from 100 on, and the end two seconds after the last.
std::string synthetic(int passes, const std::function<std::string(int)>& line) {
  std::string text = head() + "0 mouse 10 100 0\n300 key space\n";
  for (int k = 100; k < 100 + passes; ++k) text += line(k);
  return text + "# end " + recording::script_time(pc::retrace_period_start(100 + passes) + 2.0) +
         "\n";
}

std::string file_text(const std::string& name) {
  std::ifstream in(std::string(QUOBS_SOURCE_DIR) + "/tests/judge/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

Names sorted(Names n) {
  std::sort(n.begin(), n.end());
  return n;
}

TEST(InputFlags, EachLimitFlagsPastItsThresholdAndNotBefore) {
  // The pointer at 10, then `jumps` times to the other side and back.
  auto jumping = [](int jumps, bool touch) {
    return synthetic(jumps + 20, [=](int k) {
      const int i = std::min(k - 100, jumps - 1);
      return at_read(k, i % 2 == 0 ? 300 : 10, 0, touch);
    });
  };
  auto pressing = [](int presses) {
    // A press in one pass, let go in the next: 35 a second at the most.
    return synthetic(2 * presses + 20, [=](int k) {
      const int i = k - 100;
      return at_read(k, 10, i < 2 * presses && i % 2 == 0 ? 1 : 0);
    });
  };
  const struct {
    const char* what;
    std::string recording;
    Names flags;
  } cases[] = {
      {"nine jumps", jumping(9, false), {}},
      {"ten jumps", jumping(10, false), {"pointer_jumps"}},
      {"a finger tapping in ten places", jumping(10, true), {}},
      {"25 presses within a second", pressing(25), {}},
      {"26 presses within a second", pressing(26), {"click_rate"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sorted(judge_recording(c.recording).flag_names()), c.flags);
  }
}

// The pointer jumping 319 pixels every millisecond while its button goes
// down a thousand times a second; the test player's own games; a game
// played in the window (under Xvfb, driven by xdotool: the times are the
// window's own); and a game played by the test player with a person's
// delay, hand and aim.
TEST(InputFlags, ProgramsAreFlaggedAndAGamePlayedInTheWindowIsNot) {
  std::string impossible = head() + "300 key space\n";
  for (int ms = 2000; ms < 4000; ++ms)
    impossible +=
        std::to_string(ms) + " mouse 319 100 1\n" + std::to_string(ms) + ".5 mouse 0 100 0\n";
  impossible += "# end 5000\n";

  const std::string autopilot = record([](Driver& d) { points_then_quit(d, "Ada"); });
  // Three time trials played with no button pressed, the key after each
  // coming `delay_ms` after its message.
  auto answering_after = [](double delay_ms) {
    return record([delay_ms](Driver& d) {
      PlayStyle style;
      style.call_while_fewer_than = 0;
      style.wait_key_delay_ms = delay_ms;
      d.choose(4);
      d.step_option(1, -8);  // two quobs home
      for (int trial = 0; trial < 3; ++trial) {
        d.choose(4);
        d.choose(5, {"space"});
        d.play([](Game& g) { return g.session.game_mode == MODE_MENU; }, 300, style);
      }
      d.run_for(1);
    });
  };
  const std::string human = record([](Driver& d) {
    Human hand(kExpert, 7);
    PlayStyle style;
    style.human = &hand;
    d.choose(2);
    d.choose(1, {"space"});
    d.play([](Game& g) { return g.session.game_mode == MODE_MENU; }, 60, style);
  });

  const struct {
    const char* what;
    std::string recording;
    Names raised;  // and no other, where `exact`
    bool exact;
  } cases[] = {
      {"the impossible input",
       impossible,
       {"click_rate", "pointer_jumps", "scripted_timing"},
       true},
      {"the test player", autopilot, {"scripted_timing"}, false},
      {"the test player answering at once",
       answering_after(0),
       {"fast_reactions", "scripted_timing"},
       false},
      {"the window", file_text("window_game.rec"), {}, true},
      // A program with a person's hand and reactions: the moments it
      // writes its input at give it away, nothing else.
      {"the test player with a person's hand", human, {"scripted_timing"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Names raised = sorted(judge_recording(c.recording).flag_names());
    if (c.exact) {
      EXPECT_EQ(raised, c.raised);
    } else {
      for (const std::string& name : c.raised)
        EXPECT_NE(std::find(raised.begin(), raised.end(), name), raised.end()) << name;
    }
  }
  // A key 150 ms after each message is a person's reaction.
  const Names slower = judge_recording(answering_after(150)).flag_names();
  EXPECT_EQ(std::find(slower.begin(), slower.end(), "fast_reactions"), slower.end());
}

}  // namespace
}  // namespace quobs::testing
