// Recordings made by an earlier build still replay on the board to the
// entries they earned then. Each file in tests/board/kept/ is a recording
// as the game writes it (its head made by the game's own code), of a won
// first wave played from a table that already held an entry. With
// QUOBS_MAKE_KEPT=FOLDER set, the test writes a fresh one there instead,
// for when the data files have changed (a recording plays only on the data
// it was made with, and the board refuses it on any other). A recording
// made on a wave file since changed is kept in a folder of its own beside
// that wave file, and replays on the shipped data with it put back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "board/board_support.hpp"
#include "board/replay.hpp"
#include "engine/data_files.hpp"
#include "pc/dos.hpp"
#include "recording/format.hpp"
#include "recording/script.hpp"
#include "support/autopilot.hpp"
#include "support/game_folder.hpp"
#include "support/scratch_dir.hpp"

namespace fs = std::filesystem;

namespace quobs::testing {
namespace {

struct Kept {
  const char* file;  // under tests/board/kept/
  const char* name;
  int32_t score;
  int16_t start_wave, reached_wave;
};

const Kept kKept[] = {
    {"won_wave_0.1.0.rec", "Kept", 3200, 1, 1},
    // Made by the release before the waves were rebalanced, on its own waves.
    {"before_rebalance/won_wave_0.1.0.rec", "Kept", 2100, 1, 1},
};

// The data a kept recording plays on: the shipped data, with the wave file
// kept beside the recording in its place when there is one.
fs::path data_for(const fs::path& recording, const fs::path& scratch) {
  const fs::path waves = recording.parent_path() / std::string(data_files::waves);
  if (!fs::exists(waves)) return data_dir();
  const fs::path data = scratch / "data";
  fs::create_directories(data);
  copy_game_data(data_dir(), data);
  fs::copy_file(waves, data / std::string(data_files::waves), fs::copy_options::overwrite_existing);
  return data;
}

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
    const fs::path file = fs::path(QUOBS_SOURCE_DIR) / "tests/board/kept" / k.file;
    recording::Recording r = recording::parse_recording(read_text(file));
    ASSERT_FALSE(r.table.empty()) << "made on a table holding an entry";
    ScratchDir scratch("quobs-kept-replay");
    const fs::path data = data_for(file, scratch.path());
    ASSERT_EQ(r.data_digest, recording::data_digest(pc::Dos(data, data)))
        << "the data files have changed since the recording was made; make it again with "
           "QUOBS_MAKE_KEPT=tests/board/kept, or keep it in a folder beside the wave file it "
           "was made on";
    const fs::path replays = scratch.path() / "replays";
    fs::create_directories(replays);
    board::Replay played = board::replay(r, data, replays, board::ReplayLimits{});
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
