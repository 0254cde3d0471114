// A recording cut short (its run killed or crashed before the end line) is
// still a recording: it plays on the table it started from, in a folder of
// its own, never as a plain script on the player's own table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/data_files.hpp"
#include "recording/format.hpp"
#include "recording/prepared_game.hpp"
#include "recording/user_input.hpp"
#include "support/scratch_dir.hpp"

namespace fs = std::filesystem;

namespace quobs::recording {
namespace {

const std::string kHead =
    "# seed 77\n# game quobs 0.1.0 data " + std::string(64, 'a') + "\n# table 4164612020\n";
const std::string kInput = "0 mouse 160 100 0\n250 key space\n";

TEST(UnendedRecording, PlaysOnItsOwnTableInAFolderOfItsOwn) {
  for (const std::string& text : {kHead + kInput, kHead, kHead + kInput + "# end 1500\n"}) {
    SCOPED_TRACE(text);
    testing::ScratchDir root("quobs-unended");
    const Playback p = read_playback(text, "game.rec");
    EXPECT_TRUE(p.names_its_game);
    EXPECT_EQ(p.seed, 77u);
    EXPECT_EQ(p.end_ms.has_value(), text.find("# end") != std::string::npos);
    PreparedGame g = prepare_game(p, {.folder = SaveFolder::own_for_recordings,
                                      .save_dir = root / "save",
                                      .scratch_parent = root.path(),
                                      .scratch_prefix = "watch-"});
    ASSERT_TRUE(g.scratch);
    EXPECT_NE(g.save_dir, root / "save");
    EXPECT_EQ(testing::read_text(g.save_dir / std::string(data_files::high_scores)), "Ada  ");
  }
  EXPECT_THROW(parse_recording(kHead + kInput), RecordingError) << "the table still needs its end";
  EXPECT_NO_THROW(parse_recording(kHead + kInput, EndLine::optional));
}

// A text that starts as a recording and is not a whole one is refused,
// naming the file, rather than played as a plain script on the player's
// table; one without the game's head lines is a plain script as before.
TEST(UnendedRecording, ABrokenOneIsRefusedAndAPlainScriptStaysOne) {
  const std::pair<std::string, std::string> refused[] = {
      {kHead + "# table 00\n" + kInput,
       "game.rec: not a whole recording (recording:4: a second table line)"},
      {kHead + kInput + "# end soon\n",
       "game.rec: not a whole recording (recording:6: the end line is '# end MS')"},
      {kHead + "250 key nosuchkey\n", "game.rec:4:"},
  };
  for (const auto& [text, words] : refused) {
    SCOPED_TRACE(text);
    try {
      read_playback(text, "game.rec");
      ADD_FAILURE() << "played";
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(words, 0), 0u) << e.what();
    }
  }
  const std::string plain[] = {"# seed 5\n" + kInput, kInput + "# game quobs 0.1.0 data x\n"};
  for (const std::string& text : plain) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(starts_as_recording(text));
    EXPECT_FALSE(read_playback(text, "s.txt").names_its_game);
  }
}

}  // namespace
}  // namespace quobs::recording
