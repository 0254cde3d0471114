#include "menus/high_scores.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.hpp"
#include "menus/menus.hpp"
#include "menus/text.hpp"

namespace quobs {
namespace {

using testing::error_of;
using testing::GameTest;

std::string record(const std::string& name, int32_t score) {
  std::string r = name;
  r.resize(12, ' ');
  uint32_t v = static_cast<uint32_t>(score);
  for (int b = 0; b < 4; ++b) r.push_back(static_cast<char>(v >> (8 * b)));
  return r;
}

std::string table_file(const std::vector<int32_t>& scores) {
  std::string f;
  for (size_t i = 0; i < scores.size(); ++i) f += record("P" + std::to_string(i + 1), scores[i]);
  return f;
}

std::string name_of(const HighScoreEntry& e) { return std::string(e.name.begin(), e.name.end()); }

TEST(HighScoreRecords, ShortFilesReadAsZeroes) {
  std::vector<uint8_t> bytes(100);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  HighScoreTable t = decode_high_scores(bytes);
  EXPECT_EQ(t[0].name[0], 1);
  EXPECT_EQ(t[0].score, 0x100F0E0D);  // bytes 13..16, least significant first
  EXPECT_EQ(t[5].score, static_cast<int32_t>(0x605F5E5Du));
  EXPECT_EQ(name_of(t[6]), std::string("\x61\x62\x63\x64", 4) + std::string(8, '\0'));
  EXPECT_EQ(t[6].score, 0);
  for (int i : {7, 8}) {
    EXPECT_EQ(name_of(t[i]), std::string(12, '\0'));
    EXPECT_EQ(t[i].score, 0);
  }
}

TEST(HighScoreRecords, RoundTripKeepsSignsAndTrailingBytes) {
  std::string file = table_file({7, -2, 2147483647, -2147483647 - 1, 0, 1, 2, 3, 4}) + "tail";
  std::vector<uint8_t> bytes(file.begin(), file.end());
  HighScoreTable t = decode_high_scores(bytes);
  EXPECT_EQ(t[1].score, -2);
  EXPECT_EQ(t[3].score, -2147483647 - 1);
  EXPECT_EQ(encode_high_scores(t, bytes), bytes);
  EXPECT_EQ(encode_high_scores(t, {1, 2, 3}).size(), 144u);
}

class HighScores : public GameTest {
 protected:
  std::string line(int i) { return g_.menu.table.text(menus::high_scores, i); }
  HighScoreTable saved() { return decode_high_scores(file_bytes("zavid.hsc")); }
};

TEST_F(HighScores, FirstRunCreatesAnEmptyFileAndShowsEmptyLines) {
  load_high_scores(g_.pc.dos(), g_.menu.table);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "zavid.hsc"));
  EXPECT_EQ(std::filesystem::file_size(dir_ / "zavid.hsc"), 0u);
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(line(i), std::string(12, '\0') + " 0");
}

TEST_F(HighScores, LinesShowNameAndSignedScore) {
  write_file("zavid.hsc", record("Alice", 500) + record("Bob", -7));
  load_high_scores(g_.pc.dos(), g_.menu.table);
  EXPECT_EQ(line(1), "Alice        500");
  EXPECT_EQ(line(2), "Bob         -7");
  EXPECT_EQ(line(3), std::string(12, '\0') + " 0");
}

// Names may hold the characters that mark links and options in other
// menu lines; on the high-score page they are only text.
TEST_F(HighScores, NamesWithMenuMarkersShowAsTextAndNeverActAsLinksOrOptions) {
  write_file("zavid.hsc", record("a/\\b", 120) + record("Bob>", 90) + record("Go>MENU1", 80) +
                              record("q/\\1-9:5", 70));
  load_high_scores(g_.pc.dos(), g_.menu.table);
  g_.session.score = 100;  // typed now, goes in at position 2
  type(0.0, "Z/\\>MENU2\r");
  enter_high_score(g_.pc, g_.frame_counter, g_.session, g_.menu.table);
  ASSERT_EQ(line(2), "Z/\\>MENU2    100");

  g_.menu.menu_id = menus::high_scores;
  g_.menu.table.set_text(menus::high_scores, 0, "");
  g_.menu.table.set_text(menus::high_scores, 10, "");
  g_.menu.menu_item = 10;  // no line is highlighted
  g_.back_buffer->fill(0);
  run_menu(g_.menu, MenuPointer{}, "", menu_screen(g_));
  // Nine lines, line k at row 10k + 50, each the whole text centred.
  Frame expected{};
  for (int k = 1; k <= 9; ++k) {
    const std::string text = line(k);
    draw_text(expected, static_cast<int16_t>(160 - 4 * static_cast<int>(text.size())),
              static_cast<int16_t>(10 * k + 50), text,
              g_.menu.table.colour(menus::high_scores, k).text);
  }
  EXPECT_TRUE(*g_.back_buffer == expected) << "the lines differ from their texts drawn whole";

  const std::string left{'\0', 75}, right{'\0', 77};
  for (int k = 1; k <= 9; ++k) {
    const std::string before = line(k);
    const auto row = static_cast<int16_t>(10 * k + 52);
    for (int16_t buttons : {0, 1, 2}) {
      for (const std::string& key : {std::string(), left, right}) {
        g_.menu.menu_armed = 1;
        run_menu(g_.menu, MenuPointer{.x = 160, .y = row}, "",
                 menu_screen(g_));  // a fresh press: the button was up
        EXPECT_EQ(error_of([&] {
                    run_menu(g_.menu, MenuPointer{.x = 160, .y = row, .buttons = buttons}, key,
                             menu_screen(g_));
                  }),
                  -1)
            << before;
        EXPECT_EQ(g_.menu.menu_id, menus::high_scores) << before;
        EXPECT_EQ(line(k), before);
      }
    }
  }
}

TEST_F(HighScores, Insertion) {
  const std::vector<int32_t> ladder = {90, 80, 70, 60, 50, 40, 30, 20, 10};
  struct Case {
    const char* what;
    std::vector<int32_t> before;  // empty: no file records at all
    int32_t score;
    int pos;  // 0: not entered
    std::vector<int32_t> after;
  } cases[] = {
      {"first entry", {}, 5, 1, {5, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"zero never enters", {}, 0, 0, {}},
      {"negative never enters an empty table", {}, -3, 0, {}},
      {"tie with the ninth", ladder, 10, 0, {}},
      {"below equal scores", ladder, 70, 4, {90, 80, 70, 70, 60, 50, 40, 30, 20}},
      {"best", ladder, 1000, 1, {1000, 90, 80, 70, 60, 50, 40, 30, 20}},
      {"just above the ninth", ladder, 11, 9, {90, 80, 70, 60, 50, 40, 30, 20, 11}},
      {"signed compare",
       {-1, -1, -1, -1, -1, -1, -1, -1, -1},
       1,
       1,
       {1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"negative entry", {9, 8, 7, 6, 5, 4, 3, 2, -5}, -1, 9, {9, 8, 7, 6, 5, 4, 3, 2, -1}},
  };
  for (const Case& c : cases) {
    std::string old = c.before.empty() ? "" : table_file(c.before);
    write_file("zavid.hsc", old);
    machine_.vram.fill(0);
    g_.session.score = c.score;
    type(host_.now(), "Al\r");
    enter_high_score(g_.pc, g_.frame_counter, g_.session, g_.menu.table);
    if (c.pos == 0) {
      EXPECT_EQ(file_bytes("zavid.hsc"), std::vector<uint8_t>(old.begin(), old.end())) << c.what;
      EXPECT_EQ(std::count(machine_.vram.begin(), machine_.vram.end(), 0), 64000) << c.what;
      while (!machine_.read_key().empty()) continue;  // the unused name keys
      continue;
    }
    HighScoreTable t = saved();
    ASSERT_EQ(file_bytes("zavid.hsc").size(), 144u) << c.what;
    for (int i = 0; i < 9; ++i) EXPECT_EQ(t[i].score, c.after[i]) << c.what << " entry " << i + 1;
    EXPECT_EQ(name_of(t[c.pos - 1]), "Al          ") << c.what;
    // The others keep their names, moved down with their scores.
    if (!c.before.empty() && c.pos < 9) {
      EXPECT_EQ(name_of(t[c.pos]).substr(0, 3), "P" + std::to_string(c.pos) + " ") << c.what;
    }
    EXPECT_EQ(line(c.pos), "Al          " + number_text(c.score)) << c.what;
  }
}

TEST_F(HighScores, PromptsAreDrawnOnTheScreen) {
  g_.session.score = 5;
  type(0.0, "\r");
  machine_.vram.fill(0);
  enter_high_score(g_.pc, g_.frame_counter, g_.session, g_.menu.table);
  auto has_colour_in_rows = [&](uint8_t colour, int y0, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = 0; x < 136; ++x)
        if (machine_.vram[static_cast<size_t>(y * 320 + x)] == colour) return true;
    return false;
  };
  EXPECT_TRUE(has_colour_in_rows(240, 1, 8));
  EXPECT_TRUE(has_colour_in_rows(16, 30, 37));
  // Enter at once: the empty name is stored as twelve blanks.
  EXPECT_EQ(name_of(saved()[0]), std::string(12, ' '));
}

TEST_F(HighScores, UntouchedEntriesKeepZeroNamesAndTrailingBytesStay) {
  write_file("zavid.hsc", record("Zed", 40) + std::string(16 * 8, '\0') + "extra!");
  g_.session.score = 50;
  type(0.0, "Q\r");
  enter_high_score(g_.pc, g_.frame_counter, g_.session, g_.menu.table);
  std::vector<uint8_t> bytes = file_bytes("zavid.hsc");
  ASSERT_EQ(bytes.size(), 150u);
  EXPECT_EQ(std::string(bytes.end() - 6, bytes.end()), "extra!");
  HighScoreTable t = saved();
  EXPECT_EQ(name_of(t[1]), "Zed         ");
  EXPECT_EQ(name_of(t[2]), std::string(12, '\0'));
}

TEST_F(HighScores, FailedWriteLeavesTheOldFile) {
  const std::string old = table_file({9, 8, 7, 6, 5, 4, 3, 2, 1});
  write_file("zavid.hsc", old);
  // A folder where the new file would be written beside the old one: the
  // write fails whoever runs the test (root included).
  std::filesystem::create_directory(dir_ / "zavid.hsc.new");
  g_.session.score = 100;
  type(0.0, "Al\r");
  int error =
      error_of([&] { enter_high_score(g_.pc, g_.frame_counter, g_.session, g_.menu.table); });
  EXPECT_GT(error, 0);
  EXPECT_EQ(file_bytes("zavid.hsc"), std::vector<uint8_t>(old.begin(), old.end()));
  EXPECT_EQ(line(1).substr(0, 3), "P1 ");
}

TEST_F(HighScores, UncreatableFileRaisesAnError) {
  write_file("plain", "x");
  pc::Pc other(host_, pc::Dos(dir_, dir_ / "plain" / "saves"));
  Game g(other);
  EXPECT_GT(error_of([&] { load_high_scores(g.pc.dos(), g.menu.table); }), 0);
}

}  // namespace
}  // namespace quobs
