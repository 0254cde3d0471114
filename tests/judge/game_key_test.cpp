// The key of a game: one for every copy of a game, another for any other
// play.
#include "judge/game_key.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "hosts/headless/headless_host.hpp"
#include "judge/judge_support.hpp"
#include "judge/state_hash.hpp"
#include "recording/format.hpp"

namespace quobs::testing {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string text_of(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// The index of the n-th line (from 0) that `pick` takes.
size_t nth_line(const std::vector<std::string>& lines, int n,
                const std::function<bool(const std::string&)>& pick) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (pick(lines[i]) && n-- == 0) return i;
  throw std::logic_error("no such line");
}

bool is_play_mouse(const std::string& l) {
  // The test player points at the menus from x 160 and plays on row 100.
  std::istringstream in(l);
  std::string t, verb;
  int x = 0, y = 0;
  in >> t >> verb >> x >> y;
  return verb == "mouse" && x != 160 && y == 100;
}

const std::string& base_game() {
  static const std::string text = record([](Driver& d) { points_then_quit(d, "Ada"); });
  return text;
}

TEST(GameKey, EveryCopyOfAGameHasItsKeyAndEveryOtherPlayAnother) {
  const std::string& base = base_game();
  const Judged first = judge_recording(base);
  ASSERT_EQ(first.entries.size(), 1u);
  EXPECT_EQ(first.entries[0].name, "Ada");
  ASSERT_EQ(first.entries[0].key.size(), 32u);

  std::vector<std::string> lines = lines_of(base);
  const size_t play = nth_line(lines, 5, is_play_mouse);

  // The same pointer again just after it was put there.
  std::vector<std::string> no_op = lines;
  {
    std::istringstream in(lines[play]);
    double t = 0;
    std::string rest;
    in >> t;
    std::getline(in, rest);
    char time[32];
    std::snprintf(time, sizeof time, "%.6f", t + 0.002);
    no_op.insert(no_op.begin() + static_cast<long>(play) + 1, std::string(time) + rest);
  }
  std::vector<std::string> padded = lines;
  padded.insert(padded.begin() + 3, "# a comment the game never reads");
  padded.insert(padded.begin() + static_cast<long>(play), "");
  padded.insert(padded.begin() + static_cast<long>(play), "   # " + std::string(20000, 'x'));
  for (std::string& l : padded)
    if (l.find(" mouse ") != std::string::npos) l += "   ";
  std::vector<std::string> fuller_table = lines;
  fuller_table[2] = recording::table_line(table_of({{"Zed", 20}, {"Yan", 10}}));
  std::vector<std::string> moved = lines;
  {
    std::istringstream in(lines[play]);
    std::string t, verb;
    int x = 0, y = 0, b = 0;
    in >> t >> verb >> x >> y >> b;
    moved[play] =
        t + " mouse " + std::to_string(x > 100 ? x - 9 : x + 9) + " 100 " + std::to_string(b);
  }
  // Ended a millisecond after the name: in the pass that asked for it.
  std::vector<std::string> cut = lines;
  {
    const size_t enter = nth_line(
        lines, 0, [](const std::string& l) { return l.find(" key enter") != std::string::npos; });
    cut.back() = "# end " + std::to_string(std::stod(lines[enter]) + 1);
  }
  std::vector<std::string> longer = lines;
  longer.back() = "# end " + std::to_string(std::stod(lines.back().substr(6)) + 5000);
  std::vector<std::string> other_seed = lines;
  other_seed[0] = "# seed 2";
  // Started on kept options: the same physics as start-up, but the custom
  // challenge size and the options lines taken from the first pass.
  auto with_options = [&](const char* line) {
    std::vector<std::string> l = lines;
    l.insert(l.begin() + 3, line);
    return text_of(l);
  };

  const struct {
    const char* what;
    std::string recording;
    bool same;
  } cases[] = {
      {"another name of the same length", record([](Driver& d) { points_then_quit(d, "Bob"); }),
       true},
      {"a longer name", record([](Driver& d) { points_then_quit(d, "Adalovelace"); }), true},
      {"the pointer put where it already was", text_of(no_op), true},
      {"comments, blank lines and padding", text_of(padded), true},
      {"a table that still lets the score in", text_of(fuller_table), true},
      {"the recording ended in the pass of the name", text_of(cut), true},
      {"the recording going on longer", text_of(longer), true},
      {"the catcher elsewhere for a pass", text_of(moved), false},
      {"another seed", text_of(other_seed), false},
      {"kept options", with_options("# options 25 8 10"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Judged j = judge_recording(c.recording);
    if (c.same) {
      ASSERT_EQ(j.entries.size(), 1u);
      EXPECT_EQ(j.entries[0].key, first.entries[0].key);
    } else {
      for (const Judged::Entry& e : j.entries) EXPECT_NE(e.key, first.entries[0].key);
    }
  }

  // Two games on kept options that differ in one value alone.
  const Judged kept = judge_recording(with_options("# options 25 8 10"));
  const Judged other = judge_recording(with_options("# options 26 8 10"));
  ASSERT_EQ(kept.entries.size(), 1u);
  ASSERT_EQ(other.entries.size(), 1u);
  EXPECT_NE(kept.entries[0].key, other.entries[0].key);

  // A table that keeps the score out: no name asked for, no entry.
  std::vector<std::string> full = lines;
  std::vector<std::pair<std::string, int32_t>> best(9, {"Top", 1000000});
  full[2] = recording::table_line(table_of(best));
  EXPECT_TRUE(judge_recording(text_of(full)).entries.empty());
}

// One pass of a game with a menu line changed, between two passes as
// they were: the key sees the change unless the line shows the table.
TEST(GameKey, SeesEveryMenuLineButTheTables) {
  const struct {
    const char* what;
    std::function<void(MenuTable&)> change;
    bool seen;
  } cases[] = {
      {"an option's value", [](MenuTable& t) { t.set_text(menus::options, 1, "Quobs/\\1-99:26"); },
       true},
      {"a line's colour", [](MenuTable& t) { t.colour(menus::main, 3).text = 15; }, true},
      {"a line written again as it was", [](MenuTable& t) { t.set_text(menus::main, 2, ""); },
       false},
      {"a line of the table's",
       [](MenuTable& t) { t.set_plain_text(menus::high_scores, 1, "Zed"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hosts::HeadlessHost host;
    pc::Pc machine(host, pc::Dos());
    Game g(machine);
    judge::GameKey as_it_was, changed;
    as_it_was.after_pass(g);
    changed.after_pass(g);
    as_it_was.after_pass(g);
    const MenuTable kept = g.menu.table;
    c.change(g.menu.table);
    changed.after_pass(g);
    g.menu.table = kept;
    as_it_was.after_pass(g);
    changed.after_pass(g);
    EXPECT_EQ(as_it_was.key_now("") != changed.key_now(""), c.seen);
  }
}

// The hash is the same on every machine: integers by value, floats by
// their bits, strings by length and bytes.
TEST(StateHash, GivesTheSameDigestsOnEveryMachine) {
  const struct {
    const char* what;
    std::function<void(judge::StateHash&)> feed;
    const char* hex;
  } cases[] = {
      {"nothing", [](judge::StateHash&) {}, "1ce48af411b444e67b7f0e0b7fbea662"},
      {"a 16-bit -1", [](judge::StateHash& h) { h.add(int16_t{-1}); },
       "7a8d035421539e2d3fab2cd13410605b"},
      {"0.1f", [](judge::StateHash& h) { h.add(0.1f); }, "b4fb1a0792b377471da70e601bc3ce01"},
      {"-0.0f", [](judge::StateHash& h) { h.add(-0.0f); }, "3ee0085e5d837e7b0c57f4902d993498"},
      {"a hundred 16-bit numbers, floats between",
       [](judge::StateHash& h) {
         for (int16_t i = 0; i < 100; ++i) h.add(i).add(static_cast<float>(i) / 3.0f);
       },
       "29952c861cdd34a24c3d24e80752d446"},
      {"a text", [](judge::StateHash& h) { h.add("Superb. Very good"); },
       "1da3c150fb507d1a9af03f119fcb310b"},
  };
  for (const auto& c : cases) {
    judge::StateHash h;
    c.feed(h);
    EXPECT_EQ(h.hex(), c.hex) << c.what;
  }
}

}  // namespace
}  // namespace quobs::testing
