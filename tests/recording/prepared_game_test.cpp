/*
 * Feeds recording and script texts through read_playback, then prepare_game, and checks what game
 * comes out: its events, end, seed and the folder it plays in. The sample texts differ by a single
 * trait, such as a missing game line or end line, so that each case shows which trait decides the
 * outcome. A game given a folder of its own holds it through its scratch member, so the folder
 * lasts as long as the game; the tests use inner blocks to end that lifetime and then look at the
 * disk. The last test covers ScratchFolder by itself.
 */
#include "recording/prepared_game.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/data_files.hpp"
#include "recording/user_input.hpp"
#include "support/scratch_dir.hpp"

namespace fs = std::filesystem;

namespace quobs::recording {
namespace {

// A recording as the window writes it, naming its game and the table it
// started from.
const std::string kRecording =
    "# seed 77\n"
    "# game quobs 0.1.0 data " +
    std::string(64, 'a') +
    "\n"
    "# table 4164612020\n"
    "0 mouse 160 100 0\n"
    "250 key space\n"
    "# end 1500\n";
// The same without its game line: a recording of an earlier form.
const std::string kUnnamed =
    "# seed 77\n"
    "# table 4164612020\n"
    "0 mouse 160 100 0\n"
    "250 key space\n"
    "# end 1500\n";
// The same cut short before its end line, as a run killed leaves it.
const std::string kUnended = kRecording.substr(0, kRecording.find("# end"));
// With no game, table or end line, this is a plain script: it brings a seed and two events, and no
// end time.
const std::string kScript =
    "# seed 5\n"
    "0 mouse 160 100 0\n"
    "250 key space\n";

// The folder depends on both the SaveFolder choice and the text. Under own_for_recordings the game
// line decides: kUnnamed has a table line yet plays in the given save folder, while kUnended lacks
// only its end and still gets its own. Under own even a plain script gets one, but without a table
// in it.
TEST(PreparedGame, EachKindOfPlaybackPlaysWhereItsEntryPointWantsIt) {
  struct Case {
    const char* what;
    const std::string& text;
    SaveFolder folder;
    bool own;      // plays in a folder of its own
    bool table;    // which holds the recorded table
    double end_s;  // 0: no end
  };
  const Case cases[] = {
      {"a recording in a headless run", kRecording, SaveFolder::given, false, false, 1.5},
      {"a recording in the window", kRecording, SaveFolder::own_for_recordings, true, true, 1.5},
      {"a recording without its end line in the window", kUnended, SaveFolder::own_for_recordings,
       true, true, 0},
      {"a recording without its game line in the window", kUnnamed, SaveFolder::own_for_recordings,
       false, false, 1.5},
      {"a plain script in the window", kScript, SaveFolder::own_for_recordings, false, false, 0},
      {"a plain script fetched", kScript, SaveFolder::own, true, false, 0},
      {"a recording replayed", kRecording, SaveFolder::own, true, true, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir root("quobs-prepared");
    const fs::path save = root / "save";
    fs::path played_in;
    {
      PreparedGame g =
          prepare_game(read_playback(c.text, "game.rec"), {.folder = c.folder,
                                                           .save_dir = save,
                                                           .scratch_parent = root / "scratch",
                                                           .scratch_prefix = "watch-"});
      ASSERT_EQ(g.events.size(), 2u);
      // Script times are in milliseconds and event times in seconds, so 250 becomes 0.25, as the
      // end line's 1500 becomes 1.5.
      EXPECT_DOUBLE_EQ(g.events[1].time, 0.25);
      EXPECT_EQ(g.end_seconds.value_or(0), c.end_s);
      EXPECT_EQ(g.scratch != nullptr, c.own);
      // Copied out because g, and any folder it owns, is gone by the check after the block.
      played_in = g.save_dir;
      if (!c.own) {
        EXPECT_EQ(played_in, save);
        // Skips the removal check too, which holds only for a folder the game owns.
        continue;
      }
      EXPECT_EQ(played_in.parent_path(), root / "scratch");
      EXPECT_EQ(played_in.filename().string().rfind("watch-", 0), 0u) << played_in;
      const fs::path table = played_in / std::string(data_files::high_scores);
      EXPECT_EQ(fs::exists(table), c.table);
      if (c.table) {
        // The table line's hex digits are the file's bytes: 41 64 61 20 20 is "Ada" and two
        // spaces.
        EXPECT_EQ(testing::read_text(table), "Ada  ");
      }
    }
    EXPECT_FALSE(fs::exists(played_in)) << "the folder of its own outlived the game";
  }
}

TEST(PreparedGame, TheSeedAskedForWinsOverTheScriptsAndTheDefaultComesLast) {
  struct Case {
    const std::string& text;
    std::optional<uint32_t> asked;
    uint32_t seed;
  };
  // The cases hold references to their texts, so this string has to be a named variable that
  // outlives them.
  const std::string no_seed = "0 mouse 1 1 0\n";
  // The last case asks for seed 0 and must get 0: a zero is a seed like another, and only nullopt
  // means none was asked for.
  const Case cases[] = {
      {kRecording, std::nullopt, 77},        {kRecording, 9, 9}, {kScript, std::nullopt, 5},
      {no_seed, std::nullopt, kDefaultSeed}, {no_seed, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 12));
    EXPECT_EQ(prepare_game(read_playback(c.text, "s.txt"), {.seed = c.asked}).seed, c.seed);
  }
  EXPECT_EQ(prepare_game(Playback{}, {}).seed, kDefaultSeed);
}

TEST(PreparedGame, AMalformedScriptNamesItsFileAndLineAndAFolderThatCannotBeMadeIsSaid) {
  try {
    read_playback("# seed 1\n0 mouse 1 1 0\nbad line\n", "mine.txt");
    ADD_FAILURE() << "accepted";
  } catch (const UsageError& e) {
    EXPECT_NE(std::string(e.what()).find("mine.txt:3"), std::string::npos) << e.what();
  }
  // A plain file stands where the parent folder should be, so no folder can be made beneath it.
  testing::ScratchDir root("quobs-prepared");
  root.write("file", std::string("x"));
  EXPECT_THROW(prepare_game(read_playback(kRecording, "r"),
                            {.folder = SaveFolder::own, .scratch_parent = root / "file"}),
               std::runtime_error);
}

// A file that starts as a recording (its seed line, then its game line)
// and is not a whole one is refused, naming the file, rather than played as
// a plain script on the player's own table; a script without that head is
// a plain script as before.
TEST(PreparedGame, AFileThatStartsAsARecordingButIsBrokenIsRefused) {
  const std::string head = kUnended.substr(0, kUnended.find("0 mouse"));
  const std::pair<std::string, std::string> refused[] = {
      {head + "# table 00\n", "game.rec: not a whole recording (recording:4: a second table line)"},
      {kUnended + "# end soon\n",
       "game.rec: not a whole recording (recording:6: the end line is '# end MS')"},
      {head + "250 key nosuchkey\n", "game.rec:4:"},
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
  // The second text has the same head after an event, and a head that is not at the very start
  // does not make a recording.
  for (const std::string& text : {kScript, "0 mouse 1 1 0\n" + head}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(starts_as_recording(text));
    EXPECT_FALSE(read_playback(text, "s.txt").names_its_game);
  }
  // A missing end line alone is no breakage for read_playback, which plays kUnended;
  // parse_recording is stricter and throws.
  EXPECT_TRUE(starts_as_recording(kUnended));
  EXPECT_THROW(parse_recording(kUnended), RecordingError) << "the table's replay needs the end";
}

TEST(ScratchFolder, EachIsNewAndGoesWithWhatItHolds) {
  testing::ScratchDir root("quobs-scratch");
  fs::path first, second;
  {
    ScratchFolder a(root / "made/on/demand", "replay-");
    // Same parent and same prefix as the first, while that one still exists, so the names must
    // differ by themselves.
    ScratchFolder b(root / "made/on/demand", "replay-");
    first = a.path();
    second = b.path();
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::is_directory(first));
    // A nested file makes sure that removal goes through the whole tree, not just an empty folder.
    fs::create_directories(first / "deep");
    std::ofstream(first / "deep" / "f") << "x";
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
  // At a path of its own: emptied of what was there before.
  fs::create_directories(root / "watch");
  std::ofstream(root / "watch" / "old") << "x";
  {
    // Without a prefix the path given is the folder itself, so leftovers from an earlier use are
    // cleared on construction.
    ScratchFolder at(root / "watch");
    EXPECT_TRUE(fs::is_directory(at.path()));
    EXPECT_FALSE(fs::exists(at.path() / "old"));
  }
  EXPECT_FALSE(fs::exists(root / "watch"));
}

}  // namespace
}  // namespace quobs::recording
