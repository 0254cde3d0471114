#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fixture.hpp"
#include "frontend/menus.hpp"
#include "frontend/text.hpp"

namespace quobs {
namespace {

using testing::error_of;
using testing::GameTest;
using testing::menu_pass;

const std::string kRight{'\0', 77}, kLeft{'\0', 75};
constexpr uint8_t kDecorationColour = 99;

struct Box {
  int x0 = 1000, y0 = 1000, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
  double cx() const { return (x0 + x1) / 2.0; }
  double cy() const { return (y0 + y1) / 2.0; }
};

// Pixels with colours lo..hi, within columns from..to.
Box box_of(const Frame& f, int lo, int hi, int from = 0, int to = kScreenWidth - 1) {
  Box b;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = from; x <= to; ++x) {
      int c = f[static_cast<size_t>(y * kScreenWidth + x)];
      if (c < lo || c > hi) continue;
      b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
      b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
    }
  }
  return b;
}

class MenuEngine : public GameTest {
 protected:
  MenuEngine() { g_.menu.menu_id = 3; }
  void line(int menu, int k, std::string text, int16_t colour = 15) {
    g_.menu.table.set_text(menu, k, std::move(text));
    g_.menu.table.colour(menu, k).text = colour;
  }
  void solid_decoration() {
    auto& img = g_.images.quob_images.at(8);
    img.fill(kDecorationColour);
    img[0] = 128, img[1] = 0, img[2] = 16, img[3] = 0;  // 16 x 8 bits wide, 16 high
  }
  int16_t run(int16_t mouse_y, int16_t buttons = 0, const std::string& key = "") {
    g_.back_buffer->fill(0);
    return menu_pass(g_, mouse_y, buttons, key);
  }
};

TEST_F(MenuEngine, CentresTheMenuOnItsLastNonEmptyLine) {
  struct Case {
    int last;
    int title_row;
  } cases[] = {{4, 75}, {10, 45}, {1, 90}};
  for (const Case& c : cases) {
    Game g(machine_);
    g.back_buffer = std::make_unique<Frame>();
    g.menu.menu_id = 2;
    g.menu.table.set_text(2, 0, "MMM");
    g.menu.table.colour(2, 0).text = 16;
    g.menu.table.set_text(2, c.last, "MM");  // the lines between stay empty
    g.menu.table.colour(2, c.last).text = 48;
    menu_pass(g, 0, 0, "");
    EXPECT_EQ(box_of(*g.back_buffer, 16, 23).y0, c.title_row) << c.last;
    EXPECT_EQ(box_of(*g.back_buffer, 48, 55).y0, c.title_row + 10 * c.last) << c.last;
    EXPECT_EQ(g.menu.engine.last_line, c.last);
  }
}

TEST_F(MenuEngine, CentresLabelsAndPutsTheDecorationsBesideThem) {
  solid_decoration();
  line(3, 0, "MMM", 16);
  line(3, 1, "MMMMMMM", 32);
  line(3, 4, "MM", 48);
  run(0);
  Box label = box_of(*g_.back_buffer, 32, 39);
  EXPECT_EQ(label.y0, 85);
  EXPECT_EQ(label.x0, 132);
  EXPECT_EQ(label.x1, 186);  // column 187 is the blank right column of 'M'
  Box left = box_of(*g_.back_buffer, kDecorationColour, kDecorationColour, 0, 159);
  Box right = box_of(*g_.back_buffer, kDecorationColour, kDecorationColour, 160, 319);
  ASSERT_FALSE(left.empty());
  ASSERT_FALSE(right.empty());
  EXPECT_NEAR(left.cx(), 122, 1.5);
  EXPECT_NEAR(left.cy(), 90, 1.5);
  EXPECT_NEAR(right.cx(), 198, 1.5);
  EXPECT_NEAR(right.cy(), 90, 1.5);
  EXPECT_EQ(g_.menu.engine.decoration_angle, 4);
  run(0);
  EXPECT_EQ(g_.menu.engine.decoration_angle, 8);
}

// The resume line's colours come from whether a game is held, pass after
// pass, not from the colour the menu file gave it.
TEST_F(MenuEngine, DrawsTheResumeLineLitOnlyWhileAGameIsHeld) {
  g_.menu.menu_id = menus::main;
  line(menus::main, 1, "MM", 48);
  line(menus::main, menus::resume_line, "MMMM", 32);
  for (bool held : {true, true, false, false, true}) {
    g_.menu.resume_available = held;
    run(0);
    EXPECT_TRUE(box_of(*g_.back_buffer, 32, 39).empty()) << held;
    Box lit = box_of(*g_.back_buffer, 15, 22);
    EXPECT_EQ(lit.empty(), !held) << held;
    if (held) {
      EXPECT_EQ(lit.y0, box_of(*g_.back_buffer, 48, 55).y0 + 20);
    }
  }
}

TEST_F(MenuEngine, KeepsTheCountUntilTheMenuChanges) {
  line(3, 0, "MMM", 16);
  line(3, 4, "MM");
  run(0);
  line(3, 6, "MM");  // written by code while the menu is shown
  run(0);
  EXPECT_EQ(box_of(*g_.back_buffer, 16, 23).y0, 75);
  g_.menu.menu_id = 4;
  run(0);
  g_.menu.menu_id = 3;
  run(0);
  EXPECT_EQ(box_of(*g_.back_buffer, 16, 23).y0, 65);
}

TEST_F(MenuEngine, PointerRowPicksTheHighlightedLine) {
  // last_line 4: line k at row 10k + 75.
  line(3, 0, "Title");
  line(3, 1, "A");
  line(3, 2, "B");
  line(3, 4, "/\\1-9:5");  // an option without a label can be highlighted
  struct Case {
    int16_t mouse_y, before, after;
  } cases[] = {
      {85, 2, 1},  {94, 2, 1},  {95, 1, 2}, {104, 1, 2}, {75, 2, 2},  // the title row
      {105, 1, 1},                                                    // an empty line
      {115, 1, 4}, {125, 2, 2}, {0, 2, 2},  {199, 4, 4},
  };
  for (const Case& c : cases) {
    g_.menu.menu_item = c.before;
    run(c.mouse_y);
    EXPECT_EQ(g_.menu.menu_item, c.after) << "pointer at row " << c.mouse_y;
  }
}

TEST_F(MenuEngine, PlainLineIsReportedInEveryFrameTheButtonIsHeld) {
  line(3, 1, "Play");
  run(0);  // the button up once this menu shows
  EXPECT_EQ(run(0, 1), 1);
  EXPECT_EQ(run(0, 1), 1);
  EXPECT_EQ(g_.menu.menu_armed, 1);
  EXPECT_EQ(run(0, 2), 0);
  EXPECT_EQ(run(0, 3), 0);  // both buttons count as neither
  g_.menu.menu_armed = 0;
  g_.menu.menu_lock_time = machine_.clock();
  EXPECT_EQ(run(0, 1), 0);
}

TEST_F(MenuEngine, OptionStepping) {
  struct Case {
    const char* value;  // text after the ':'
    const std::string* key;
    int16_t buttons, armed;
    int16_t want_value, want_chosen, want_armed;
  } cases[] = {
      {"10", &kRight, 0, 1, 10, 0, 0}, {"10", &kLeft, 0, 1, 9, 0, 0},
      {"1 ", nullptr, 1, 1, 1, 1, 0},  {"5 ", nullptr, 1, 1, 4, 1, 0},
      {"5 ", nullptr, 2, 1, 6, 0, 0},  {"5 ", nullptr, 2, 0, 5, 0, 0},
      {"5 ", nullptr, 1, 0, 5, 0, 0},  {"5 ", nullptr, 3, 1, 5, 0, 1},
      {"5 ", &kRight, 0, 0, 6, 0, 0},  {"5 ", &kLeft, 0, 0, 4, 0, 0},
      {"5 ", nullptr, 0, 1, 5, 0, 1},
  };
  for (const Case& c : cases) {
    line(3, 1, std::string("Zap/\\1-10:") + c.value);
    g_.menu.menu_item = 1;
    g_.menu.menu_armed = c.armed;
    g_.menu.menu_lock_time = machine_.clock();
    run(0);  // the button up before the press
    int16_t chosen = run(0, c.buttons, c.key ? *c.key : "");
    std::string what = std::string(c.value) + " buttons " + std::to_string(c.buttons);
    EXPECT_EQ(get_option_value(g_.menu.table, 3, 1), c.want_value) << what;
    EXPECT_EQ(g_.menu.table.text(3, 1).size(), 12u) << what;
    EXPECT_EQ(chosen, c.want_chosen) << what;
    EXPECT_EQ(g_.menu.menu_armed, c.want_armed) << what;
  }
}

TEST_F(MenuEngine, OptionLineShowsItsValue) {
  line(3, 1, "Zap/\\1-10:9 ", 32);
  g_.menu.menu_item = 2;  // no decoration on this line
  run(0);
  Frame expected{};
  // "Zap < 9 >" is 9 characters: from column 160 - 36; line 1 of 1 at row 100.
  draw_text(expected, 124, 100, "Zap < 9 >", 32);
  EXPECT_EQ(*g_.back_buffer, expected);
}

// The pass that steps a line draws it with the label it began the pass
// with and the value the step wrote, even where the step writes over the
// line's "/\" (a line whose ":" comes before it, as a wave's briefing
// line may hold).
TEST_F(MenuEngine, ASteppedLineIsDrawnWithItsLabelAndTheNewValue) {
  struct Case {
    const char* text;
    const std::string& key;
    const char* shown;
    const char* stored;
  } cases[] = {
      {"Zap/\\1-10:9 ", kRight, "Zap < 10 >", "Zap/\\1-10:10"},
      {"Zap/\\1-10:9 ", kLeft, "Zap < 8 >", "Zap/\\1-10:8 "},
      {"a:3/\\1-9", kLeft, "a:3 < 2 >", "a:2     "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    line(3, 1, c.text, 32);
    g_.menu.menu_item = 1;
    run(0, 0, c.key);
    EXPECT_EQ(g_.menu.table.text(3, 1), c.stored);
    // Line 1 of 1 at row 100, centred on column 160.
    Frame expected{};
    const std::string shown = c.shown;
    draw_text(expected, static_cast<int16_t>(160 - 4 * static_cast<int>(shown.size())), 100, shown,
              32);
    EXPECT_TRUE(*g_.back_buffer == expected) << "not drawn as " << shown;
  }
}

TEST_F(MenuEngine, LinkClickSwitchesMenuFromTheNextFrame) {
  g_.menu.menu_id = 1;
  line(1, 1, "Stay");
  line(1, 2, "Go>MENU5");  // last_line 2: line 2 at row 105
  line(5, 1, "One");
  line(5, 2, "Two");
  line(5, 3, "Three");  // last_line 3: line 3 at row 110
  host_.advance(2.0);
  run(106);  // the pointer reaches the line before the click
  EXPECT_EQ(g_.menu.menu_item, 2);
  EXPECT_EQ(run(106, 1), 0);
  EXPECT_EQ(g_.menu.menu_id, 5);
  EXPECT_EQ(g_.menu.menu_item, 1);
  EXPECT_EQ(g_.menu.menu_armed, 0);
  EXPECT_EQ(g_.menu.menu_lock_time, machine_.clock());
  run(0);
  EXPECT_EQ(g_.menu.menu_item, 1);
  EXPECT_EQ(g_.menu.engine.last_line, 3);
  run(112);
  EXPECT_EQ(g_.menu.menu_item, 3);
}

// A press that followed a link, or that was down when the menu changed,
// does not choose or link again in the new menu; the button must come up
// first. Stepping an option repeats while the button is held.
TEST_F(MenuEngine, LinkOrChoiceNeedsAFreshPressWhileSteppingRepeats) {
  g_.menu.menu_id = 1;
  line(1, 1, "Opt/\\1-10:9 ");
  line(1, 2, "Go>MENU5");  // last_line 2: line k at row 10k + 85
  line(5, 1, "One");
  line(5, 2, "Two");
  host_.advance(2.0);
  const double pass = 1.0 / 70;
  auto hold = [&](int16_t row, double seconds, int16_t buttons = 1) {
    int16_t chosen = 0;
    for (double t = 0; t < seconds; t += pass) {
      host_.advance(pass);
      chosen = std::max(chosen, run(row, buttons));
    }
    return chosen;
  };

  // A 250 ms press on the link: the new menu does not take it.
  run(106);
  EXPECT_EQ(hold(106, 0.25), 0);
  EXPECT_EQ(g_.menu.menu_id, 5);
  EXPECT_EQ(g_.menu.menu_armed, 1);
  EXPECT_EQ(hold(106, 1.0), 0);
  run(106);
  EXPECT_EQ(run(106, 1), 2);

  // Held while the menu is switched from outside the engine.
  g_.menu.menu_id = 1;
  line(1, 2, "Plain");
  EXPECT_EQ(hold(106, 0.5), 0);
  run(106);
  EXPECT_EQ(run(106, 1), 2);

  // The option line: reported once, stepped down about every 0.2 s.
  run(96);
  EXPECT_EQ(run(96, 1), 1);
  EXPECT_EQ(get_option_value(g_.menu.table, 1, 1), 8);
  EXPECT_EQ(hold(96, 0.9), 0);
  EXPECT_EQ(get_option_value(g_.menu.table, 1, 1), 4);
  hold(96, 0.9, 2);
  EXPECT_EQ(get_option_value(g_.menu.table, 1, 1), 8);
}

TEST_F(MenuEngine, LinksToNoMenuOfTheTableAreIgnored) {
  for (const char* text : {"Bad>MENU12", "Bad>MENU0", "Bad>MENU", "Bad>", "Bad>MENU-3"}) {
    g_.menu.menu_id = 1;
    line(1, 1, text);
    g_.menu.menu_item = 1;
    g_.menu.menu_armed = 1;
    EXPECT_EQ(run(0, 1), 0) << text;
    EXPECT_EQ(g_.menu.menu_id, 1) << text;
    EXPECT_EQ(g_.menu.menu_armed, 1) << text;
  }
}

TEST_F(MenuEngine, RearmsOnlyAfterTheLockTime) {
  line(3, 1, "A");
  const double tick = 1.0 / pc::kTimerHz;
  host_.advance(10 * tick);
  g_.menu.menu_armed = 0;
  g_.menu.menu_lock_time = machine_.clock();
  host_.advance(3 * tick);  // 0.165 s
  run(0);
  EXPECT_EQ(g_.menu.menu_armed, 0);
  host_.advance(tick);  // 0.220 s
  run(0);
  EXPECT_EQ(g_.menu.menu_armed, 1);
  // A lock time set ahead of the clock holds clicks off longer.
  g_.menu.menu_armed = 0;
  g_.menu.menu_lock_time = machine_.clock() + 2.0f;
  host_.advance(1.0);
  run(0);
  EXPECT_EQ(g_.menu.menu_armed, 0);
}

TEST_F(MenuEngine, SetOptionValueWritesInPlace) {
  // The value then reads back from the text as written.
  struct Case {
    const char* before;
    int16_t value;
    const char* after;
    int16_t reads;
  } cases[] = {
      {"Z/\\1-99:5 ", 100, "Z/\\1-99:10", 10},  // only what the line holds is written
      {"Z/\\1-99:5 ", 25, "Z/\\1-99:25", 25},
      {"Z/\\1-99:5 ", 7, "Z/\\1-99:7 ", 7},
      {"Z/\\1-99:25", 0, "Z/\\1-99:0 ", 0},
      {"a:b:c", 4, "a:4  ", 4},  // the first ':'
      {"x:", 9, "x:", 0},
      {"x:5 ", -3, "x:3 ", 3},  // the sign lands on the ':' and is lost
  };
  for (const Case& c : cases) {
    line(3, 1, c.before);
    set_option_value(g_.menu.table, 3, 1, c.value);
    EXPECT_EQ(g_.menu.table.text(3, 1), c.after) << c.before << " <- " << c.value;
    EXPECT_EQ(get_option_value(g_.menu.table, 3, 1), c.reads) << c.before << " <- " << c.value;
  }
  line(3, 1, "no colon");
  EXPECT_EQ(error_of([&] { set_option_value(g_.menu.table, 3, 1, 1); }),
            pc::err::illegal_function_call);
  EXPECT_EQ(g_.menu.table.text(3, 1), "no colon");
}

// A line that is not widened by the menu reader (a wave's briefing line)
// is drawn whatever its fields hold; a field that cannot be read fails the
// step that reads it, not the writing or the drawing of the line.
TEST_F(MenuEngine, AnOptionFieldThatCannotBeReadFailsOnlyTheStepThatReadsIt) {
  line(3, 1, "Fast-mode/\\1-9:5");  // the label's "-" leaves the minimum no room
  g_.menu.menu_item = 1;
  EXPECT_EQ(error_of([&] { run(0); }), -1);
  EXPECT_EQ(error_of([&] { run(0, 0, kRight); }), -1);
  EXPECT_EQ(get_option_value(g_.menu.table, 3, 1), 0);  // the maximum read "mode/\\1-9"
  EXPECT_EQ(error_of([&] { run(0, 0, kLeft); }), pc::err::illegal_function_call);
}

TEST_F(MenuEngine, GetOptionValueReadsAfterTheFirstColon) {
  struct Case {
    const char* text;
    int16_t value;
  } cases[] = {{"Z/\\1-99:25", 25}, {"12abc", 12}, {"a:  7.5", 8},
               {"a:6.5", 6},        {"a:x", 0},    {"", 0}};
  for (const Case& c : cases) {
    line(3, 1, c.text);
    EXPECT_EQ(get_option_value(g_.menu.table, 3, 1), c.value) << c.text;
  }
}

}  // namespace
}  // namespace quobs
