// The options a game starts with: the recording's options line, carried
// to the prepared game, and the file the window keeps them in.
#include "recording/option_values.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "recording/canonical.hpp"
#include "recording/format.hpp"
#include "recording/prepared_game.hpp"
#include "support/scratch_dir.hpp"

namespace fs = std::filesystem;

namespace quobs::recording {
namespace {

const std::string kHead =
    "# seed 77\n"
    "# game quobs 0.1.0 data " +
    std::string(64, 'a') +
    "\n"
    "# table\n";
const std::string kBody =
    "0 mouse 160 100 0\n"
    "250 key space\n"
    "# end 1500\n";

TEST(OptionsLine, IsReadCarriedToTheGameAndKeptInTheCanonicalForm) {
  const std::string text = kHead + "# options 40 12 3\n" + kBody;
  const Recording r = parse_recording(text);
  ASSERT_TRUE(r.options.has_value());
  EXPECT_EQ(*r.options, (OptionValues{40, 12, 3}));

  // The canonical form keeps it where the game writes it, and reads back.
  const std::string canonical = canonical_recording(text);
  EXPECT_NE(canonical.find("# table\n# options 40 12 3\n0 mouse"), std::string::npos) << canonical;
  EXPECT_EQ(parse_recording(canonical).options, r.options);

  // The options are part of the game: another set is another game.
  const Recording without = parse_recording(kHead + kBody);
  EXPECT_FALSE(without.options.has_value());
  EXPECT_NE(game_digest(r), game_digest(without));
  EXPECT_NE(game_digest_until(r, 300), game_digest_until(without, 300));
  EXPECT_NE(game_digest(r), game_digest(parse_recording(kHead + "# options 40 12 4\n" + kBody)));

  // The prepared game starts on them, unless the options asked for win.
  EXPECT_EQ(prepare_game(playback_of(r), {}).options, r.options);
  EXPECT_EQ(prepare_game(read_playback(text, "r.rec"), {}).options, r.options);
  EXPECT_EQ(prepare_game(playback_of(r), {.options = OptionValues{1, 1, 1}}).options,
            (OptionValues{1, 1, 1}));
  EXPECT_FALSE(prepare_game(playback_of(without), {}).options.has_value());
}

// A recording of a game started on the menu file's own options has no
// options line, and reads, digests and stores as every recording made
// before the line was known.
TEST(OptionsLine, ARecordingWithoutItIsAsBefore) {
  const std::string text = kHead + kBody;
  EXPECT_EQ(canonical_recording(text), text);
  // SHA-256 of "seed 77\n# table\n0 mouse 160 100 0\n249.999999 key space\n
  // end 1499.999999\n": the digest the table has always stored for it.
  EXPECT_EQ(game_digest(parse_recording(text)),
            "e46a0cf8362c27a405e466ee5d0ad917ae14c6154227925ba3a738c457a92e91");
}

TEST(OptionsLine, AMalformedOneIsRefusedNamingItsLine) {
  const struct {
    const char* line;
    const char* words;
  } cases[] = {
      {"# options", "the options line is '# options L1 L2 L3'"},
      {"# options 25 7", "the options are 3 whole numbers"},
      {"# options 25 7 10 4", "the options are 3 whole numbers"},
      {"# options 25,7,10", "the options line is '# options L1 L2 L3'"},
      {"# options 25 seven 10", "the jump rate is a whole number from 1 to 14, not 'seven'"},
      {"# options 0 7 10", "the challenge's quobs is a whole number from 1 to 99, not '0'"},
      {"# options 100 7 10", "from 1 to 99, not '100'"},
      {"# options 25 15 10", "the jump rate is a whole number from 1 to 14, not '15'"},
      {"# options 25 7 31", "the gravity is a whole number from 1 to 30, not '31'"},
      {"# options 25 7 +10", "not '+10'"},
      {"# options 25 7 1e1", "not '1e1'"},
      {"# options 25 7 10\n# options 25 7 10", "recording:5: a second options line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    try {
      parse_recording(kHead + c.line + "\n" + kBody);
      ADD_FAILURE() << "accepted";
    } catch (const RecordingError& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind("recording:4: ", 0) == 0 || what.rfind("recording:5: ", 0) == 0, true)
          << what;
      EXPECT_NE(what.find(c.words), std::string::npos) << what;
    }
  }
}

TEST(KeptOptions, AreWrittenWholeAndReadBack) {
  testing::ScratchDir dir("quobs-options");
  const fs::path file = dir / "config" / "zavid" / "options";
  std::string why;
  ASSERT_TRUE(keep_options(file, {40, 12, 3}, why)) << why;
  std::ostringstream err;
  EXPECT_EQ(read_kept_options(file, err), (OptionValues{40, 12, 3}));
  ASSERT_TRUE(keep_options(file, {99, 14, 30}, why)) << why;
  EXPECT_EQ(read_kept_options(file, err), (OptionValues{99, 14, 30}));
  EXPECT_EQ(err.str(), "");
  EXPECT_FALSE(fs::exists(file.string() + ".new"));
  // Nothing kept yet is no fault.
  EXPECT_FALSE(read_kept_options(dir / "none", err).has_value());
  EXPECT_EQ(err.str(), "");

  // A file in the way of the folder: not kept, and said why.
  dir.write("blocked", std::string("x"));
  EXPECT_FALSE(keep_options(dir / "blocked" / "options", {25, 7, 10}, why));
  EXPECT_NE(why.find("blocked"), std::string::npos) << why;
}

TEST(KeptOptions, ADamagedFileIsPassedOverWithOneLine) {
  testing::ScratchDir dir("quobs-options");
  const struct {
    const char* what;
    std::string bytes;
    const char* words;
  } cases[] = {
      {"empty", "", "holds no values"},
      {"a comment only", "# nothing\n", "holds no values"},
      {"cut short", "25 7", "3 whole numbers"},
      {"out of range", "25 7 99\n", "the gravity is a whole number from 1 to 30"},
      {"garbage", std::string("\x01\xff\x1b[2J", 6), "3 whole numbers"},
      {"two lines of values", "25 7 10\n30 7 10\n", "more than one line"},
      {"far too long", std::string(5000, '1'), "far longer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("options", c.bytes);
    std::ostringstream err;
    EXPECT_FALSE(read_kept_options(dir / "options", err).has_value());
    const std::string line = err.str();
    EXPECT_NE(line.find(c.words), std::string::npos) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << "a control byte reached the terminal";
  }
  // Blanks, a carriage return and comments around the values are fine.
  dir.write("options", std::string("# kept\r\n  25\t7 10 \r\n"));
  std::ostringstream err;
  EXPECT_EQ(read_kept_options(dir / "options", err), (OptionValues{25, 7, 10}));
  // A folder where the file should be cannot be read.
  fs::create_directory(dir / "folder");
  EXPECT_FALSE(read_kept_options(dir / "folder", err).has_value());
  EXPECT_NE(err.str().find("cannot be read"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace quobs::recording
