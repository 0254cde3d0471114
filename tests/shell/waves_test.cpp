/*
 * Checks load_wave and find_wave_by_code against small wave files that the tests write as
 * aims.qob. A test writes the file, makes the call, then reads the outcome from the shared game
 * state: session limits, rules, current menu and the lines of the briefing menu. Failures are
 * compared as error numbers through error_of, where -1 stands for no error. The file has to be in
 * place before the call, since both functions read it from disk.
 */
#include "menus/waves.hpp"

#include <gtest/gtest.h>

#include "menus/fixture.hpp"
#include "shell/shell.hpp"

namespace quobs {
namespace {

using testing::error_of;
using testing::GameTest;

// BACK:7 names no picture, so it only copies the screen into the
// background buffer; that shows whether (and when) it ran.
const char* kExample =
    "WAVE:1\r\nQUOBLIMIT:8\r\nHOME:5\r\nGRAVITY:10\r\nJUMPRATE:4\r\nBACK:7\r\nCODE:1234\r\n"
    "TEXT:2\r\nGet five of the eight quobs\r\nhome safely.\r\n"
    "WAVE:2\r\nQUOBLIMIT:12\r\nHOME:10\r\nTIME LIMIT:90\r\nGRAVITY:12\r\nJUMPRATE:8\r\nBACK:1\r\n"
    "CODE:5678\r\nTEXT:1\r\nTen home within ninety seconds.\r\n";

class Waves : public GameTest {
 protected:
  const std::string& briefing(int k) const { return g_.menu.table.text(menus::briefing, k); }
  // The looping tests call this once per case and count on the new text replacing the old file
  // whole.
  void wave_file(const std::string& text) { write_file("aims.qob", text); }
};

TEST_F(Waves, LoadsTheRequestedBlockAndItsBriefing) {
  wave_file(kExample);
  for (int k = 0; k <= 10; ++k)
    g_.menu.table.set_text(menus::briefing, k, "old " + std::to_string(k));
  machine_.vram.fill(77);
  load_wave(g_, 1);
  EXPECT_EQ(g_.session.quob_limit, 8);
  EXPECT_EQ(g_.session.home_target, 5);
  EXPECT_EQ(g_.session.time_limit, 0);
  // GRAVITY counts hundredths, so 10 becomes 0.1.
  EXPECT_EQ(g_.rules.gravity, 0.1f);
  EXPECT_EQ(g_.rules.jump_interval, 5.5f);
  EXPECT_EQ((*g_.background_buffer)[0], 77);  // the backdrop step ran
  EXPECT_EQ(g_.menu.menu_id, menus::briefing);
  EXPECT_EQ(g_.menu.menu_item, 1);
  EXPECT_EQ(briefing(0), "Next wave...");
  EXPECT_EQ(briefing(1), "Get five of the eight quobs");
  EXPECT_EQ(briefing(2), "home safely.");
  EXPECT_EQ(briefing(3), "");
  EXPECT_EQ(briefing(4), "");
  EXPECT_EQ(briefing(5), "CODE=1234");
  EXPECT_EQ(briefing(6), "[WAVE 1]");
  EXPECT_EQ(briefing(7), "old 7");
}

TEST_F(Waves, OtherBlocksAreOnlyReadAndBackdropsLoadOnlyForTheirWave) {
  // Wave 2's BACK:1 would need the picture archive, which is not there.
  wave_file(kExample);
  EXPECT_EQ(error_of([&] { load_wave(g_, 1); }), -1);
  EXPECT_EQ(error_of([&] { load_wave(g_, 2); }), pc::err::file_not_found);
}

TEST_F(Waves, MissingWaveOnlyEndsTheSeries) {
  wave_file(kExample);
  // None of these values is a default, so a reset on the not-found path would show up below.
  g_.session.home_target = 3, g_.session.time_limit = 4, g_.rules.gravity = 0.3f,
  g_.menu.menu_id = 7;
  g_.menu.table.set_text(menus::briefing, 5, "keep");
  load_wave(g_, 3);
  // -1 marks a wave that was not found; a block that is found but has no QUOBLIMIT leaves 0
  // instead.
  EXPECT_EQ(g_.session.quob_limit, -1);
  EXPECT_EQ(g_.session.home_target, 3);
  EXPECT_EQ(g_.session.time_limit, 4);
  EXPECT_EQ(g_.rules.gravity, 0.3f);
  EXPECT_EQ(g_.menu.menu_id, 7);
  EXPECT_EQ(briefing(5), "keep");
}

TEST_F(Waves, SettingsBelongToTheBlockTheyStandIn) {
  // The first HOME stands before any WAVE line and must not count, so wave 4 gets 7 and not 9.
  // Lower-case keywords and bare newlines are accepted as well.
  wave_file(
      "HOME:9\nwave:4\njumprate:1\ntime limit:30\nGRAVITY:25\nQUOBLIMIT:3\nHOME:7\n"
      "WAVE:5\nHOME:8\nCODE:0000\n");
  load_wave(g_, 4);
  EXPECT_EQ(g_.session.home_target, 7);
  EXPECT_EQ(g_.rules.jump_interval, 7.0f);
  EXPECT_EQ(g_.session.time_limit, 30);
  EXPECT_EQ(g_.rules.gravity, 0.25f);
  EXPECT_EQ(g_.session.quob_limit, 3);
  // Settings come from the defaults, not from the previous wave.
  load_wave(g_, 5);
  EXPECT_EQ(g_.session.home_target, 8);
  EXPECT_EQ(g_.session.time_limit, 0);
  EXPECT_EQ(g_.session.quob_limit, 0);
  EXPECT_EQ(g_.rules.gravity, 0.1f);
  // The default interval equals that of JUMPRATE:8.
  EXPECT_EQ(g_.rules.jump_interval, 3.5f);
  EXPECT_EQ(g_.menu.menu_id, 1);  // no TEXT: line, no switch to the briefing
  EXPECT_EQ(briefing(5), "CODE=0000");
}

TEST_F(Waves, JumpRates) {
  // Rates 1, 4, 8 and 14 follow (15 - rate) / 2, so 4 gives 5.5. Rate 0 is an exception: it gives
  // 0, not 7.5.
  struct Case {
    const char* value;
    float interval;
  } cases[] = {{"0", 0.0f}, {"1", 7.0f}, {"14", 0.5f}, {"15", 0.0f}, {"4", 5.5f}, {" 8", 3.5f}};
  for (const Case& c : cases) {
    wave_file(std::string("WAVE:1\nJUMPRATE:") + c.value + "\n");
    load_wave(g_, 1);
    EXPECT_EQ(g_.rules.jump_interval, c.interval) << c.value;
  }
}

// Settings are read by the same number reader as the menu file: no
// exponent, and a tab ends the number instead of being skipped.
TEST_F(Waves, SettingsTakeNoExponentAndStopAtATab) {
  wave_file("WAVE:1\nHOME:2E1\nGRAVITY:1D1\nQUOBLIMIT:1E5\nTIME LIMIT:\t30\n");
  load_wave(g_, 1);
  EXPECT_EQ(g_.session.home_target, 2);
  // The number stops at the D, leaving 1 and so 0.01. Read as an exponent it would be 10, giving
  // 0.1, the same as the default.
  EXPECT_EQ(g_.rules.gravity, 0.01f);
  EXPECT_EQ(g_.session.quob_limit, 1);
  EXPECT_EQ(g_.session.time_limit, 0);
}

TEST_F(Waves, TwoBlocksOfOneNumberApplyInTurn) {
  wave_file("WAVE:2\nHOME:4\nQUOBLIMIT:6\nCODE:1111\nWAVE:2\nHOME:5\nCODE:2222\n");
  load_wave(g_, 2);
  EXPECT_EQ(g_.session.home_target, 5);
  // The second block starts from the defaults again, so the 6 from the first one is gone.
  EXPECT_EQ(g_.session.quob_limit, 0);
  EXPECT_EQ(briefing(5), "CODE=2222");
  EXPECT_EQ(find_wave_by_code(g_.pc.dos(), 1, 1, 1, 1), 2);
  EXPECT_EQ(find_wave_by_code(g_.pc.dos(), 2, 2, 2, 2), 2);
}

TEST_F(Waves, BriefingLinesAreNeverKeywords) {
  wave_file("WAVE:1\nTEXT:3\nWAVE:9\nHOME:99\nCODE:9999\nWAVE:2\nHOME:1\n");
  load_wave(g_, 1);
  EXPECT_EQ(g_.session.home_target, 0);
  EXPECT_EQ(briefing(1), "WAVE:9");
  EXPECT_EQ(briefing(2), "HOME:99");
  EXPECT_EQ(briefing(3), "CODE:9999");
  // The WAVE:9 line was consumed as briefing text, so no such wave exists.
  load_wave(g_, 9);
  EXPECT_EQ(g_.session.quob_limit, -1);
  load_wave(g_, 2);
  EXPECT_EQ(g_.session.home_target, 1);
}

TEST_F(Waves, LongBriefingFillsAtMostTheLastMenuLine) {
  std::string file = "WAVE:1\nTEXT:12\n";
  for (int i = 1; i <= 12; ++i) file += "line " + std::to_string(i) + "\n";
  file += "HOME:6\n";
  wave_file(file);
  load_wave(g_, 1);
  EXPECT_EQ(briefing(5), "line 5");
  EXPECT_EQ(briefing(6), "line 6");
  EXPECT_EQ(briefing(10), "line 10");
  EXPECT_EQ(g_.session.home_target, 6);  // reading carried on after the text
}

TEST_F(Waves, ReadingFailures) {
  // A final line without a newline still counts as a line, and a negative TEXT count reads none.
  struct Case {
    const char* file;  // nullptr: no file at all
    int16_t wave;
    int error;
  } cases[] = {
      {nullptr, 1, pc::err::file_not_found},
      {"", 1, pc::err::input_past_end},
      {"WAVE:1\nTEXT:3\none\ntwo\n", 1, pc::err::input_past_end},
      {"WAVE:1\nWAVE:2\nTEXT:3\none\n", 1, pc::err::input_past_end},  // also for other waves
      {"WAVE:1\nTEXT:2\none\ntwo", 1, -1},
      {"WAVE:1\nTEXT:-2\n", 1, -1},
  };
  for (const Case& c : cases) {
    // Without this the file of an earlier case would still be there for a case that needs none.
    std::filesystem::remove(dir_ / "aims.qob");
    if (c.file) wave_file(c.file);
    EXPECT_EQ(error_of([&] { load_wave(g_, c.wave); }), c.error) << (c.file ? c.file : "(none)");
  }
  std::filesystem::remove(dir_ / "aims.qob");
  EXPECT_EQ(error_of([&] { find_wave_by_code(g_.pc.dos(), 0, 0, 0, 0); }), pc::err::file_not_found);
  // An empty file is an error, whereas a file without the wanted code gives 0.
  wave_file("");
  EXPECT_EQ(error_of([&] { find_wave_by_code(g_.pc.dos(), 0, 0, 0, 0); }), pc::err::input_past_end);
}

TEST_F(Waves, CodeSearchReadsEachCharacterAlone) {
  // A character that is no digit counts as 0, and so does a missing one: "5a6b" is 5 0 6 0 and
  // "98" is 9 8 0 0. A leading space keeps its place, so " 789" is 0 7 8 9. Text after the fourth
  // character is ignored.
  wave_file(
      "WAVE:1\nCODE:1234\nWAVE:2\nCODE:12 4\nWAVE:3\nCODE:5a6b\nWAVE:4\nCODE: 789\n"
      "WAVE:5\nCODE:98\nwave:6\ncode:4321 trailing\n");
  struct Case {
    int16_t d[4];
    int16_t wave;
  } cases[] = {
      {{1, 2, 3, 4}, 1}, {{1, 2, 0, 4}, 2}, {{5, 0, 6, 0}, 3}, {{0, 7, 8, 9}, 4},
      {{9, 8, 0, 0}, 5}, {{4, 3, 2, 1}, 6}, {{7, 8, 9, 0}, 0}, {{1, 2, 3, 5}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_wave_by_code(g_.pc.dos(), c.d[0], c.d[1], c.d[2], c.d[3]), c.wave)
        << c.d[0] << c.d[1] << c.d[2] << c.d[3];
  }
}

TEST_F(Waves, CodeSearchFindsTheFileWhateverTheCaseOfItsName) {
  write_file("Aims.Qob", "WAVE:3\nCODE:0042\n");
  EXPECT_EQ(find_wave_by_code(g_.pc.dos(), 0, 0, 4, 2), 3);
  load_wave(g_, 3);
  // The code is shown as written, with its leading zeros.
  EXPECT_EQ(briefing(5), "CODE=0042");
}

}  // namespace
}  // namespace quobs
