// The web host's input rules: the pointer as the mouse driver reads it, and
// browser keys as the keyboard buffer gets them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/common/keys.hpp"
#include "hosts/web/key_map.hpp"
#include "hosts/web/pointer.hpp"

namespace quobs::hosts {
namespace {

struct Read {
  int x, y;
  uint16_t buttons;
};

std::vector<Read> reads(PointerInput& p, int n) {
  std::vector<Read> out;
  for (int i = 0; i < n; ++i) {
    PointerInput::Reading r = p.read();
    EXPECT_TRUE(r.known);
    out.push_back({r.x, r.y, r.buttons});
  }
  return out;
}

void expect_reads(const std::vector<Read>& got, const std::vector<Read>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].x, want[i].x) << "read " << i;
    EXPECT_EQ(got[i].y, want[i].y) << "read " << i;
    EXPECT_EQ(got[i].buttons, want[i].buttons) << "read " << i;
  }
}

TEST(WebPointer, NothingKnownBeforeTheFirstEvent) {
  PointerInput p;
  EXPECT_FALSE(p.read().known);
}

TEST(WebPointer, ATapShowsTheMoveOneReadBeforeThePress) {
  PointerInput p;
  p.update(160, 60, 0);
  p.read();
  // Down and up again before the game reads: a tap somewhere new.
  p.update(160, 135, 1);
  p.update(160, 135, 0);
  expect_reads(reads(p, 3), {{160, 135, 0}, {160, 135, 1}, {160, 135, 0}});
}

TEST(WebPointer, AHeldPressAtANewPlaceWaitsOneRead) {
  PointerInput p;
  p.update(10, 10, 1);  // the very first event is a press
  expect_reads(reads(p, 3), {{10, 10, 0}, {10, 10, 1}, {10, 10, 1}});
  p.update(10, 10, 0);
  expect_reads(reads(p, 1), {{10, 10, 0}});
}

TEST(WebPointer, APressWhereTheGameHasLookedCountsAtOnce) {
  PointerInput p;
  p.update(50, 70, 0);
  p.read();
  // A mouse click without moving, down and up between two reads.
  p.update(50, 70, 1);
  p.update(50, 70, 0);
  expect_reads(reads(p, 2), {{50, 70, 1}, {50, 70, 0}});
  // The right button joins a held left one.
  p.update(50, 70, 1);
  p.update(50, 70, 3);
  expect_reads(reads(p, 1), {{50, 70, 3}});
}

TEST(WebPointer, AFingerThatMovesOnCarriesItsPressAlong) {
  PointerInput p;
  p.update(0, 0, 0);
  p.read();
  p.update(100, 100, 1);
  p.update(120, 100, 1);
  expect_reads(reads(p, 2), {{120, 100, 0}, {120, 100, 1}});
}

TEST(WebPointer, CancelAndForgetDropPressesNotYetRead) {
  PointerInput p;
  p.update(5, 5, 0);
  p.read();
  p.update(30, 30, 1);
  p.cancel();
  expect_reads(reads(p, 2), {{30, 30, 0}, {30, 30, 0}});
  p.update(30, 30, 1);
  p.update(30, 30, 0);
  p.forget_presses();
  expect_reads(reads(p, 1), {{30, 30, 0}});
}

// A finger steers with no button down; its tap is one click, the move
// read before the press, and the press read once.
TEST(WebPointer, AFingerMovesWithNoButtonAndATapIsOneClick) {
  PointerInput p;
  p.update(40, 150, 0, true);
  p.update(90, 150, 0, true);
  PointerInput::Reading r = p.read();
  EXPECT_TRUE(r.touch);
  EXPECT_EQ(r.buttons, 0);
  p.tap(200, 100);
  expect_reads(reads(p, 3), {{200, 100, 0}, {200, 100, 1}, {200, 100, 0}});
  // A second finger's tap while the first steers: a click where the
  // pointer already is, read at once.
  p.tap(200, 100);
  expect_reads(reads(p, 2), {{200, 100, 1}, {200, 100, 0}});
  // The mouse again: no longer a finger.
  p.update(10, 10, 0);
  EXPECT_FALSE(p.read().touch);
}

// A thumb's tap brought onto a menu line: a menu whose title ends above
// row 65, an option line at rows 65..74 ("<" in the middle of column 172,
// ">" of 204), a plain line at 105..114 and the last one at 135..144,
// taken within 15 rows of a line's middle.
TEST(WebTaps, ATapGoesToTheNearestLineWithinReach) {
  const TapTargets menu{65, {{65, 100, 220, 172, 204}, {105, 120, 200}, {135, 130, 190}}};
  struct Case {
    int x, y;
    double reach;
    TapPoint want;
  } cases[] = {
      {150, 70, 15, {150, 70}},    // on a row, on its label: as the mouse takes it
      {230, 70, 15, {230, 70}},    // on a row, beside the line
      {180, 70, 15, {172, 70}},    // right of an option's label: onto the nearer arrow
      {195, 66, 15, {204, 66}},    //
      {219, 74, 15, {204, 74}},    //
      {150, 80, 15, {150, 70}},    // below a line, within reach
      {180, 83, 15, {172, 70}},    // ... right of its label
      {150, 92, 15, {150, 92}},    // between two lines, out of reach of both
      {125, 96, 15, {125, 110}},   // nearer the next line, within its columns
      {110, 96, 15, {110, 96}},    // ... beside them
      {160, 150, 15, {160, 140}},  // below the last line, within reach
      {160, 160, 15, {160, 160}},  // ... out of it
      {160, 64, 15, {160, 64}},    // on the title: the menu's edge
      {150, 80, 2, {150, 80}},     // a reach shorter than a line: its row only
  };
  for (const Case& c : cases) {
    TapPoint got = place_tap(menu, c.x, c.y, c.reach);
    EXPECT_EQ(got.x, c.want.x) << c.x << "," << c.y;
    EXPECT_EQ(got.y, c.want.y) << c.x << "," << c.y;
  }
  // No menu shown: every tap stays where it is.
  TapPoint got = place_tap(TapTargets{}, 150, 80, 15);
  EXPECT_EQ(got.x, 150);
  EXPECT_EQ(got.y, 80);
}

TEST(WebKeys, BrowserKeysAsTheKeyboardBufferHasThem) {
  using Kind = KeyAction::Kind;
  struct Case {
    std::string key;
    bool ctrl, alt, meta;
    Kind kind;
    uint8_t ascii, scan;
    bool prevent;
  };
  const Case cases[] = {
      {"Escape", false, false, false, Kind::game, 27, pc::scan::kEscape, true},
      {"Enter", false, false, false, Kind::game, 13, pc::scan::kEnter, true},
      {"Backspace", false, false, false, Kind::game, 8, pc::scan::kBackspace, true},
      {"ArrowLeft", false, false, false, Kind::game, 0, pc::scan::kLeft, true},
      {"ArrowRight", false, false, false, Kind::game, 0, pc::scan::kRight, true},
      {"ArrowUp", false, false, false, Kind::game, 0, pc::scan::kUp, true},
      {"ArrowDown", false, false, false, Kind::game, 0, pc::scan::kDown, true},
      {" ", false, false, false, Kind::game, ' ', 57, true},
      {"a", false, false, false, Kind::game, 'a', 30, true},
      {"Q", false, false, false, Kind::game, 'Q', 16, true},
      {"/", false, false, false, Kind::game, '/', 53, true},
      // AltGr types what it types.
      {"@", true, true, false, Kind::game, '@', 3, true},
      {"Enter", false, true, false, Kind::fullscreen, 0, 0, true},
      // The browser's and the system's own shortcuts.
      {"r", true, false, false, Kind::ignore, 0, 0, false},
      {"c", false, false, true, Kind::ignore, 0, 0, false},
      {"ArrowLeft", false, true, false, Kind::ignore, 0, 0, false},
      {"f", false, true, false, Kind::ignore, 0, 0, false},
      {"Enter", true, true, false, Kind::game, 13, pc::scan::kEnter, true},
      // Keys the game never reads.
      {"Tab", false, false, false, Kind::ignore, 0, 0, false},
      {"F5", false, false, false, Kind::ignore, 0, 0, false},
      {"Shift", false, false, false, Kind::ignore, 0, 0, false},
      {"\xc3\xa9", false, false, false, Kind::ignore, 0, 0, false},
  };
  for (const Case& c : cases) {
    KeyAction a = map_dom_key(c.key, c.ctrl, c.alt, c.meta);
    EXPECT_EQ(a.kind, c.kind) << c.key;
    EXPECT_EQ(a.prevent_default, c.prevent) << c.key;
    if (c.kind == Kind::game) {
      EXPECT_EQ(a.key.ascii, c.ascii) << c.key;
      EXPECT_EQ(a.key.scan, c.scan) << c.key;
    }
  }
}

}  // namespace
}  // namespace quobs::hosts
