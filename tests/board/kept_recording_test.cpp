// Recordings made by an earlier build still replay on the board to the
// entries they earned then. Each file in tests/board/kept/ is a recording
// as the game writes it (its head made by the game's own code), of a won
// first wave played from a table that already held an entry. With
// QUOBS_MAKE_KEPT=FOLDER set, the test writes a fresh one there instead,
// for when the data files have changed (a recording plays only on the data
// it was made with, and the board refuses it on any other).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "board/board_support.hpp"
#include "board/replay.hpp"
#include "engine/data_files.hpp"
#include "recording/format.hpp"
#include "recording/script.hpp"
#include "support/autopilot.hpp"
#include "support/game_folder.hpp"
#include "support/scratch_dir.hpp"

namespace fs = std::filesystem;

namespace quobs::testing {
namespace {

struct Kept {
  const char* file;
  const char* name;
  int32_t score;
  int16_t start_wave, reached_wave;
};

const Kept kKept[] = {
    {"won_wave_0.1.0.rec", "Kept", 3200, 1, 1},
};

// The won first wave with seed 2, typed "Kept", after a first game with
// seed 1 put "Ada" into the table.
std::string make_kept_recording() {
  ScratchDir dir("quobs-kept");
  copy_game_data(data_dir(), dir.path());
  {
    Driver first(dir.path(), 1);
    play_won_wave(first, "Ada");
  }
  Driver d(dir.path(), 2);
  const std::string head = recording::recording_head(2, d.machine().dos());
  play_won_wave(d, "Kept");
  return head + d.script() + "# end " + recording::script_time(d.now_ms() / 1000.0) + "\n";
}

TEST(KeptRecordings, ReplayToTheEntriesTheyEarned) {
  if (const char* out = std::getenv("QUOBS_MAKE_KEPT")) {
    std::ofstream(fs::path(out) / kKept[0].file, std::ios::binary) << make_kept_recording();
    GTEST_SKIP() << "wrote " << kKept[0].file << " into " << out;
  }
  for (const Kept& k : kKept) {
    SCOPED_TRACE(k.file);
    const std::string text = read_text(fs::path(QUOBS_SOURCE_DIR) / "tests/board/kept" / k.file);
    recording::Recording r = recording::parse_recording(text);
    ASSERT_FALSE(r.table.empty()) << "made on a table holding an entry";
    ASSERT_EQ(r.data_digest, data_digest())
        << "the data files have changed since the recording was made; make it again with "
           "QUOBS_MAKE_KEPT=tests/board/kept";
    ScratchDir scratch("quobs-kept-replay");
    board::Replay played = board::replay(r, data_dir(), scratch.path(), board::ReplayLimits{});
    ASSERT_EQ(played.entries.size(), 1u);
    const board::Entry& e = played.entries[0];
    EXPECT_EQ(e.name, k.name);
    EXPECT_EQ(e.score, k.score);
    EXPECT_EQ(e.start_wave, k.start_wave);
    EXPECT_EQ(e.reached_wave, k.reached_wave);
  }
}

}  // namespace
}  // namespace quobs::testing
