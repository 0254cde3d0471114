/*
 * Checks what a run writes out: JSON strings and numbers, tone log lines, the state line for a
 * frame, and PNG screenshots. The text helpers are tested alone first; the StateLine tests then
 * set fields in a Game and look for them in the line from state_json. One of them holds that line
 * against the list in docs/headless.md, so a member added, removed or moved has to change in both
 * places. Pictures are read back and compared with the frame and palette they came from.
 */
#include "app/command/run_output.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.hpp"
#include "state/game.hpp"
#include "support/png_read.hpp"
#include "support/scratch_dir.hpp"

namespace quobs::app {
namespace {

TEST(Json, StringsKeepEveryByteAndStayValid) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "\"\""},
      {"Play", "\"Play\""},
      {"say \"hi\" \\ ok", "\"say \\\"hi\\\" \\\\ ok\""},
      {std::string("\0K", 2), "\"\\u0000K\""},  // an extended key
      {"\x1b", "\"\\u001b\""},
      {"\r\n\t", "\"\\u000d\\u000a\\u0009\""},
      {"\x7f", "\"\\u007f\""},
      {"\x80\xff\xe9", "\"\\u0080\\u00ff\\u00e9\""},  // not UTF-8: each byte on its own
  };
  for (const auto& [bytes, json] : cases) EXPECT_EQ(json_string(bytes), json);
}

TEST(Json, FloatsReadBackToTheSameSingle) {
  // Includes negative zero, the smallest and largest positive floats, and 16777217, which a float
  // can only hold as 16777216.
  for (float v : {0.1f, 3.5f, -0.0f, 1.0f / 3.0f, 1e-45f, 3.4028235e38f, 16777217.0f, -270.25f}) {
    std::string s = json_float(v);
    float back = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), back);
    ASSERT_EQ(ec, std::errc()) << s;
    EXPECT_EQ(end, s.data() + s.size());
    // -0.0f equals 0.0f, so the comparison below would miss a lost sign.
    EXPECT_EQ(std::signbit(back), std::signbit(v)) << s;
    EXPECT_EQ(back, v) << s;
  }
  EXPECT_EQ(json_float(0.1f), "0.1");
  // JSON has no number for infinity or NaN, so they are written as strings.
  EXPECT_EQ(json_float(INFINITY), "\"inf\"");
  EXPECT_EQ(json_float(NAN), "\"nan\"");
}

TEST(Json, MillisecondsHaveAtMostThreeDecimals) {
  EXPECT_EQ(ms_text(0), "0");
  EXPECT_EQ(ms_text(14.26800000001), "14.268");
  EXPECT_EQ(ms_text(1000.5), "1000.5");
  // Rounded to three decimals this is 2.000, and the trailing zeros go together with the point.
  EXPECT_EQ(ms_text(2.0004), "2");
  hosts::ToneRecord t{1234.5678, 440.5f, 0.1f};
  // Only the time is rounded to three decimals; 0.1f is written as json_float writes it.
  EXPECT_EQ(tone_line(t), "1234.568 440.5 0.1");
}

class StateLine : public ::testing::Test {
 protected:
  // The order of these members matters: machine is built on host, and g on machine.
  hosts::HeadlessHost host;
  pc::Pc machine{host, pc::Dos(".", ".")};
  Game g{machine};
};

TEST_F(StateLine, HoldsStateTablesAndTheShownMenu) {
  g.rules.gravity = 0.15f;
  g.session.score = 123456;
  g.input.key_pressed = std::string("\0H", 2);
  g.playfield.quobs.at(2).x = 10.5f;
  g.playfield.quobs.at(2).active = 1;
  g.playfield.drifters.at(14).kind = DrifterKind::rescue_boat;
  // The log begins with slot 1, so seat 5 comes out as the last of five numbers.
  g.playfield.seats.at(5) = 3;
  // Particles are logged as a count: a colour in two scattered slots gives particles_in_use 2.
  g.playfield.particles.at(7).colour = 4;
  g.playfield.particles.at(99).colour = 9;
  g.menu.menu_id = 3;
  g.menu.table.set_text(3, 0, "Quit?");
  g.menu.table.colour(3, 1) = {43, 48};
  std::string line = state_json(g, 17, 242.5);

  EXPECT_EQ(line.rfind("{\"frame\":17,\"ms\":242.5,\"game_mode\":1,", 0), 0u) << line;
  EXPECT_EQ(line.back(), '}');
  EXPECT_EQ(line.find('\n'), std::string::npos);
  // The comma or bracket closing a part pins the end of its value: "score":123456, would not match
  // a longer number.
  for (const char* part :
       {"\"gravity\":0.15,", "\"score\":123456,", "\"key_pressed\":\"\\u0000H\",",
        "\"wave_outcome\":-1,", "\"ground_line\":151,", "\"survival_percent\":0,",
        "\"quobs\":[{\"x\":0,",
        "{\"x\":10.5,\"y\":0,\"look\":0,\"vx\":0,\"vy\":0,\"spin\":0,"
        "\"angle\":0,\"active\":1}",
        "\"kind\":6}],\"swimmers\":[", "\"seats\":[0,0,0,0,3],",
        "\"boat\":{\"passenger_count\":0,\"state\":0,\"target_row\":0,\"boarding_timer\":0,"
        "\"bob_phase\":0},",
        "\"particles_in_use\":2,",
        "\"menu\":[{\"text\":\"Quit?\",\"colour\":[0,0]},{\"text\":\"\",\"colour\":[43,48]},"}) {
    EXPECT_NE(line.find(part), std::string::npos) << part;
  }
  auto count = [&](const std::string& s) {
    size_t n = 0;
    for (size_t at = line.find(s); at != std::string::npos; at = line.find(s, at + 1)) ++n;
    return n;
  };
  // These counts are table sizes. The opening quote in the searched key keeps bob_phase out of the
  // count for phase, and the bracket limits colour to those written as lists.
  EXPECT_EQ(count("\"active\":"), 10u);
  EXPECT_EQ(count("\"kind\":"), 14u);
  EXPECT_EQ(count("\"phase\":"), 6u);
  EXPECT_EQ(count("\"colour\":["), 11u);
}

// docs/headless.md's list of the log's members, one "- `name`: ..." item each, in the
// log's order. "`first` to `last`" stands for a run of members; "N records
// of `a`, `b`" (or "one record of") gives a table's size and its fields,
// "N integers" a table of numbers.
TEST_F(StateLine, DocsListTheLogsMembersAndFieldsInOrder) {
  std::ifstream doc_file(QUOBS_SOURCE_DIR "/docs/headless.md");
  ASSERT_TRUE(doc_file) << "docs/headless.md";
  std::vector<std::string> items;
  bool in_section = false, list_ended = false;
  for (std::string line; std::getline(doc_file, line);) {
    // Each second-level heading sets the flag anew, so the section ends at the next one; a "###"
    // heading does not match.
    if (line.rfind("## ", 0) == 0) in_section = line == "## State log";
    if (!in_section || list_ended) continue;
    if (line.rfind("- `", 0) == 0) {
      items.push_back(line.substr(2));
    } else if (!items.empty() && line.rfind("  ", 0) == 0) {
      // Wrapped lines are joined with a space because the patterns below match an item as a single
      // line.
      items.back() += " " + line.substr(2);
    } else if (!items.empty()) {
      // The first line that is neither an item nor indented, a blank one included, ends the list.
      list_ended = true;
    }
  }
  ASSERT_FALSE(items.empty()) << "no list under ## State log";

  // The menu must be one inside the table: otherwise its array is empty and table.at(0) below
  // would throw.
  g.menu.menu_id = 1;
  // ordered_json keeps members as written; plain json would sort them and lose the order under
  // test.
  const auto doc = nlohmann::ordered_json::parse(state_json(g, 1, 0));
  std::vector<std::string> keys;
  for (const auto& [key, value] : doc.items()) keys.push_back(key);
  const std::regex item_re(R"(^`(\w+)`(?: to `(\w+)`)?: (.*)$)");
  const std::regex table_re(R"(^(\d+|one) (records? of|integers)(.*)$)");
  const std::regex name_re(R"(`(\w+)`)");
  size_t at = 0;
  for (const std::string& item : items) {
    SCOPED_TRACE(item);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(item, m, item_re));
    const std::string first = m[1], last = m[2], text = m[3];
    ASSERT_LT(at, keys.size());
    ASSERT_EQ(keys[at], first);
    // A run is checked by its two ends; the members between are skipped without being compared.
    if (!last.empty()) {
      while (at < keys.size() && keys[at] != last) ++at;
      ASSERT_LT(at, keys.size()) << last << " does not follow " << first;
    }
    ++at;
    std::smatch t;
    if (!std::regex_match(text, t, table_re)) continue;
    const nlohmann::ordered_json& table = doc.at(first);
    std::vector<std::string> fields;
    const std::string listed = t[3];
    for (std::sregex_iterator n(listed.begin(), listed.end(), name_re), end; n != end; ++n)
      fields.push_back((*n)[1]);
    auto keys_of = [](const nlohmann::ordered_json& record) {
      std::vector<std::string> out;
      for (const auto& [key, value] : record.items()) out.push_back(key);
      return out;
    };
    // "one record" is a plain object rather than an array, so its keys are compared directly.
    if (t[1] == "one") {
      EXPECT_EQ(keys_of(table), fields);
      continue;
    }
    ASSERT_TRUE(table.is_array());
    ASSERT_EQ(table.size(), std::stoul(t[1]));
    if (t[2] == "integers") {
      for (const auto& v : table) EXPECT_TRUE(v.is_number_integer()) << v;
    } else {
      EXPECT_EQ(keys_of(table.at(0)), fields);  // every record has the same fields
    }
  }
  // A gap in the middle already fails at the next item; this catches members after the last
  // documented one.
  EXPECT_EQ(at, keys.size()) << "members of the log that docs/headless.md leaves out, from "
                             << (at < keys.size() ? keys[at] : "");
}

TEST_F(StateLine, MenuOutsideTheTableLogsNoLines) {
  g.menu.menu_id = 12;
  // The closing brace in the pattern also pins menu as the last member of the line.
  EXPECT_NE(state_json(g, 1, 0).find("\"menu\":[]}"), std::string::npos);
}

using testing::PngRead;
using testing::read_png;

TEST(Png, IndexedPictureWithTheLiveDacScaledTo8Bits) {
  pc::Frame frame{};
  // Adding the row number makes swapped or shifted rows show: row 0 starts with 0, row 1 with
  // (2240 + 1) & 255 = 193.
  for (size_t i = 0; i < frame.size(); ++i)
    frame[i] = static_cast<uint8_t>((i * 7 + i / 320) & 255);
  std::array<uint8_t, 768> dac{};
  // DAC levels have 6 bits, 0 to 63, with three to a colour.
  for (int i = 0; i < 768; ++i) dac[i] = static_cast<uint8_t>((i * 5) % 64);
  testing::ScratchDir dir;
  auto file = dir / "shot.png";
  ASSERT_TRUE(write_png(file, frame, dac));

  PngRead png = read_png(file);
  EXPECT_EQ(png.width, 320);
  EXPECT_EQ(png.height, 200);
  EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(png.bit_depth, 8);
  ASSERT_EQ(png.palette.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    auto scaled = [&](int c) {
      // Scaling by 255/63 takes 63 to full 255, where a shift by two bits would stop at 252.
      return static_cast<int>(std::lround(dac[i * 3 + c] * 255.0 / 63.0));
    };
    ASSERT_EQ(png.palette[i].red, scaled(0)) << i;
    ASSERT_EQ(png.palette[i].green, scaled(1)) << i;
    ASSERT_EQ(png.palette[i].blue, scaled(2)) << i;
  }
  // The pixels stay palette indices, in the frame's own order.
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), png.pixels.begin()));
}

TEST(Png, UnwritablePathReportsFailure) {
  // A missing directory is not created, and the failure comes back as false.
  EXPECT_FALSE(write_png("/nonexistent-dir/x.png", pc::Frame{}, {}));
}

}  // namespace
}  // namespace quobs::app
