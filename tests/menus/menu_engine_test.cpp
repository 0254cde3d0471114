#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fixture.hpp"
#include "menus/menus.hpp"
#include "menus/text.hpp"

namespace quobs {
namespace {

using testing::error_of;
using testing::GameTest;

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
  // The pointer in the middle of the row (where every line is).
  int16_t run(int16_t mouse_y, int16_t buttons = 0, const std::string& key = "",
              int16_t mouse_x = 160) {
    g_.back_buffer->fill(0);
    return run_menu(g_.menu, MenuPointer{.x = mouse_x, .y = mouse_y, .buttons = buttons}, key,
                    menu_screen(g_));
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
    run_menu(g.menu, MenuPointer{}, "", menu_screen(g));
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
  line(3, 1, "Play");  // line 1 of 1 at row 100
  run(100);            // the button up once this menu shows
  EXPECT_EQ(run(100, 1), 1);
  EXPECT_EQ(run(100, 1), 1);
  EXPECT_EQ(g_.menu.menu_armed, 1);
  EXPECT_EQ(run(100, 2), 0);
  EXPECT_EQ(run(100, 3), 0);  // both buttons count as neither
  g_.menu.menu_armed = 0;
  g_.menu.menu_lock_time = machine_.clock();
  EXPECT_EQ(run(100, 1), 0);  // held on: it waits to be re-armed
}

// The pointer is at the line's row in each case (line 1 of 1, row 100);
// `lock` is how far ahead of the clock the menu was locked.
TEST_F(MenuEngine, OptionStepping) {
  struct Case {
    const char* value;  // text after the ':'
    const std::string* key;
    int16_t buttons, armed;
    float lock;
    int16_t want_value, want_chosen, want_armed;
  } cases[] = {
      {"10", &kRight, 0, 1, 0, 10, 0, 0},
      {"10", &kLeft, 0, 1, 0, 9, 0, 0},
      {"1 ", nullptr, 1, 1, 0, 1, 1, 0},
      {"5 ", nullptr, 1, 1, 0, 4, 1, 0},
      {"5 ", nullptr, 2, 1, 0, 6, 0, 0},
      // A new press acts at once, though the last step was just now ...
      {"5 ", nullptr, 2, 0, 0, 6, 0, 0},
      {"5 ", nullptr, 1, 0, 0, 4, 1, 0},
      // ... but not while the shell holds clicks off.
      {"5 ", nullptr, 2, 0, 0.5f, 5, 0, 0},
      {"5 ", nullptr, 1, 0, 0.5f, 5, 0, 0},
      {"5 ", nullptr, 3, 1, 0, 5, 0, 1},
      {"5 ", &kRight, 0, 0, 0, 6, 0, 0},
      {"5 ", &kLeft, 0, 0, 0.5f, 4, 0, 0},
      {"5 ", nullptr, 0, 1, 0, 5, 0, 1},
  };
  for (const Case& c : cases) {
    line(3, 1, std::string("Zap/\\1-10:") + c.value);
    g_.menu.menu_item = 1;
    g_.menu.menu_armed = c.armed;
    g_.menu.menu_lock_time = machine_.clock() + c.lock;
    run(100);  // the button up before the press
    int16_t chosen = run(100, c.buttons, c.key ? *c.key : "");
    std::string what = std::string(c.value) + " buttons " + std::to_string(c.buttons) + " armed " +
                       std::to_string(c.armed);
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

  // The option line: reported once, stepped down about every 0.2 s. The
  // right button then pressed steps at once, and on every 0.2 s.
  run(96);
  EXPECT_EQ(run(96, 1), 1);
  EXPECT_EQ(get_option_value(g_.menu.table, 1, 1), 8);
  EXPECT_EQ(hold(96, 0.9), 0);
  EXPECT_EQ(get_option_value(g_.menu.table, 1, 1), 4);
  hold(96, 0.9, 2);
  EXPECT_EQ(get_option_value(g_.menu.table, 1, 1), 9);
}

// A press chooses, follows a link or steps only on the line under the
// pointer: on its row and within its text and the decorations beside it.
// A press anywhere else leaves everything as it was, the highlight too.
TEST_F(MenuEngine, APressActsOnlyOnTheLineUnderThePointer) {
  // last_line 3: line k at row 10k + 80. "Stay" spans columns 144..175,
  // so a press counts from column 126 to 193.
  struct Case {
    int16_t x, y;
    int16_t want_chosen;
  } cases[] = {
      {160, 90, 1},  {126, 99, 1}, {193, 90, 1},  // on line 1
      {125, 90, 0},  {194, 90, 0}, {5, 90, 0},    // its row, beside it
      {160, 170, 0}, {160, 0, 0},                 // the water, the sky
  };
  for (const Case& c : cases) {
    g_.menu.menu_id = 1;
    line(1, 1, "Stay");
    line(1, 2, "Go>MENU5");
    line(1, 3, "Opt/\\1-9:5");
    g_.menu.menu_item = 1;
    g_.menu.menu_armed = 1;
    run(c.y, 0, "", c.x);
    const std::string what = std::to_string(c.x) + "," + std::to_string(c.y);
    EXPECT_EQ(run(c.y, 1, "", c.x), c.want_chosen) << what;
    EXPECT_EQ(g_.menu.menu_item, 1) << what;
    // Highlighted but not under the pointer: the link is not followed and
    // the option does not step.
    if (c.want_chosen != 0) continue;
    for (int16_t k : {2, 3}) {
      g_.menu.menu_item = k;
      run(c.y, 0, "", c.x);
      run(c.y, 1, "", c.x);
      run(c.y, 0, "", c.x);
      run(c.y, 2, "", c.x);
      EXPECT_EQ(g_.menu.menu_id, 1) << what;
      EXPECT_EQ(get_option_value(g_.menu.table, 1, 3), 5) << what;
    }
  }
}

// A press on an option line's "<" or ">" steps it that way, a finger's tap
// too; elsewhere on the line a tap only highlights it (and reports it, as
// any click does) while the left button keeps stepping it down. The arrow
// keys step it wherever the pointer is.
TEST_F(MenuEngine, APressOnTheArrowsOfAnOptionLineStepsItThatWay) {
  // "Speed < 5 >": 11 characters from column 116; "<" at 164..171, ">" at
  // 196..203, the line's right margin at 222.
  struct Case {
    int16_t x;
    bool touch;
    int16_t want_value;
  } cases[] = {
      {130, true, 5}, {130, false, 4},  // the label
      {167, true, 4}, {167, false, 4},  // "<"
      {160, true, 4}, {176, true, 5},   // "<" and 4 columns beside it; the value
      {199, true, 6}, {199, false, 6},  // ">"
      {192, true, 6}, {221, false, 6},  // from 4 columns before it to the margin
      {222, true, 5}, {222, false, 5},  // beside the line
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.x) + (c.touch ? " tapped" : " clicked");
    line(3, 1, "Plain");
    line(3, 2, "Speed/\\1-9:5");  // last_line 2: line 2 at row 105
    g_.menu.menu_item = 1;
    g_.menu.menu_armed = 1;
    auto press = [&](int16_t buttons, const std::string& key = "") {
      g_.back_buffer->fill(0);
      return run_menu(g_.menu,
                      MenuPointer{.x = c.x, .y = 106, .buttons = buttons, .touch = c.touch}, key,
                      menu_screen(g_));
    };
    press(0);
    EXPECT_EQ(g_.menu.menu_item, 2) << what;
    EXPECT_EQ(press(1), c.x < 222 ? 2 : 0) << what;
    press(0);
    EXPECT_EQ(get_option_value(g_.menu.table, 3, 2), c.want_value) << what;
    host_.advance(0.3);
    press(0, kRight);
    EXPECT_EQ(get_option_value(g_.menu.table, 3, 2), c.want_value + 1) << what;
  }
}

// Clicks come as fast as a player makes them: each fresh press steps the
// line once, however soon after the last. Only a button held on repeats.
TEST_F(MenuEngine, EveryClickStepsAnOptionOnce) {
  const double pass = 1.0 / 70;
  for (double gap : {0.1, 0.15, 0.3}) {
    line(3, 1, "Opt/\\1-50:10");
    g_.menu.menu_item = 1;
    run(100);
    for (int click = 0; click < 8; ++click) {
      // Down for 60 ms, then up until the next click.
      for (double t = 0; t < gap; t += pass) {
        host_.advance(pass);
        run(100, t < 0.06 ? 2 : 0);
      }
    }
    EXPECT_EQ(get_option_value(g_.menu.table, 3, 1), 18) << gap << " s apart";
  }
}

// Digits typed on the highlighted option line set it: digits less than a
// second apart make one number, set once it is in range; a number that can
// no longer reach the range is refused with the refusal tone.
TEST_F(MenuEngine, TypedDigitsSetTheHighlightedOption) {
  struct Case {
    const char* range;
    const char* typed;  // digits; a blank is a pause of 1.5 s
    int16_t want_value;
    bool refused;
  } cases[] = {
      {"1-99", "25", 25, false}, {"1-99", "2 5", 5, false},  {"1-99", "7", 7, false},
      {"1-99", "100", 10, true}, {"10-50", "25", 25, false}, {"10-50", "2", 3, false},
      {"10-50", "7", 3, true},   {"1-30", "0", 3, true},     {"1-999", "120", 120, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.range) + " typed " + c.typed);
    line(3, 1, std::string("Opt/\\") + c.range + ":3  ");
    g_.menu.menu_item = 1;
    host_.advance(2.0);
    const size_t tones = host_.tones.size();
    for (const char* d = c.typed; *d != '\0'; ++d) {
      host_.advance(*d == ' ' ? 1.5 : 0.2);
      if (*d != ' ') run(0, 0, std::string(1, *d));
    }
    EXPECT_EQ(get_option_value(g_.menu.table, 3, 1), c.want_value);
    EXPECT_EQ(host_.tones.size() > tones, c.refused);
  }
}

// The wave code's lines hold a digit each: typing a code fills them in
// turn, the highlight moving on with each digit, while the pointer rests.
TEST_F(MenuEngine, ACodeTypedFillsTheWaveCodeLinesInTurn) {
  g_.menu.menu_id = menus::wave_code;
  const char* labels[] = {"First", "Second", "Third", "Fourth"};
  for (int k = 1; k <= 4; ++k) line(menus::wave_code, k, std::string(labels[k - 1]) + "/\\0-9:0");
  line(menus::wave_code, 5, "Use this code");  // last_line 5: line k at row 10k + 70
  run(81);                                     // the pointer over the first digit
  for (char d : std::string("4817")) run(81, 0, std::string(1, d));
  for (int k = 1; k <= 4; ++k)
    EXPECT_EQ(get_option_value(g_.menu.table, menus::wave_code, k), "4817"[k - 1] - '0');
  EXPECT_EQ(g_.menu.menu_item, 5);
  run(81);
  EXPECT_EQ(g_.menu.menu_item, 5);
  run(82);  // the pointer moves: it takes the highlight again
  EXPECT_EQ(g_.menu.menu_item, 1);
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
