// A game started on the player's kept options: the table replays it on
// them, to the entry the game wrote, as the game itself replays it
// headless, from the recording as sent and as stored.
#include <gtest/gtest.h>

#include "board/board_support.hpp"
#include "board/replay.hpp"
#include "menus/high_scores.hpp"
#include "recording/canonical.hpp"
#include "recording/format.hpp"
#include "recording/script.hpp"
#include "support/autopilot.hpp"
#include "support/game_folder.hpp"
#include "support/scratch_dir.hpp"

namespace fs = std::filesystem;

namespace quobs::testing {
namespace {

// Options whose physics differ from the start-up's: the scene behind the
// menus launches and falls otherwise before the wave is begun.
constexpr OptionValues kKept = {40, 12, 20};

struct Played {
  std::string text;
  int32_t score = 0;
};

// The won first wave, played in a game started on kKept, recorded as the
// window records it.
Played won_wave_on_kept_options() {
  ScratchDir dir("quobs-board-options");
  copy_game_data(data_dir(), dir.path());
  Driver d(dir.path(), 3);
  d.g().start_options = kKept;
  const std::string head = recording::recording_head(3, d.machine().dos(), kKept);
  play_won_wave(d, "Opt");
  Played p;
  p.score = decode_high_scores(d.machine().dos().read_file("zavid.hsc"))[0].score;
  p.text = head + d.script() + "# end " + recording::script_time(d.now_ms() / 1000.0) + "\n";
  return p;
}

board::Replay replayed(const std::string& text) {
  ScratchDir scratch("quobs-board-options-replay");
  return board::replay(recording::parse_recording(text), data_dir(), scratch.path(), {});
}

TEST(KeptOptions, AGameOnThemReplaysToItsEntryOnTheTableAndHeadless) {
  const Played game = won_wave_on_kept_options();
  ASSERT_NE(game.text.find("\n# options 40 12 20\n"), std::string::npos);
  ASSERT_GT(game.score, 0);

  const board::Replay sent = replayed(game.text);
  ASSERT_EQ(sent.entries.size(), 1u);
  EXPECT_EQ(sent.entries[0].name, "Opt");
  EXPECT_EQ(sent.entries[0].score, game.score);
  EXPECT_EQ(replayed_entries(game.text),
            (std::vector<std::pair<std::string, int32_t>>{{"Opt", game.score}}));
  const board::Replay stored = replayed(recording::canonical_recording(game.text));
  ASSERT_EQ(stored.entries.size(), 1u);
  EXPECT_EQ(stored.entries[0].key, sent.entries[0].key);

  // Read without its options line the same input plays another game.
  std::string bare = game.text;
  bare.erase(bare.find("# options"), std::string("# options 40 12 20\n").size());
  for (const board::Entry& e : replayed(bare).entries) EXPECT_NE(e.key, sent.entries[0].key);

  // The table takes it and ranks the entry it replayed.
  LocalBoard b;
  const std::string answer = b.post(game.text);
  ASSERT_EQ(status_of(answer), 201) << answer;
  EXPECT_EQ(body_of(answer)["score"], game.score);
}

}  // namespace
}  // namespace quobs::testing
