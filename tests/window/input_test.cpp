// The window's input on its way to the game: clicks are never lost, the
// key queue is bounded, clicks made while the game waits for a key alone
// never reach it afterwards, and the gamepad's stick sweeps the screen in about
// half a second while a tap moves the pointer by a pixel or two.
#include <gtest/gtest.h>

#include "hosts/window/input_queue.hpp"

namespace quobs::hosts {
namespace {

TEST(InputQueue, ClicksBetweenReadsAreSeenOnceAndKeysKeepTheirOrder) {
  InputQueue q;
  EXPECT_FALSE(q.has_pointer());
  q.pointer_at(10, 20);
  q.mouse_button(1, true);
  q.mouse_button(1, false);
  EXPECT_EQ(q.take_mouse(), (MouseReport{10, 20, 1}));
  EXPECT_EQ(q.take_mouse(), (MouseReport{10, 20, 0}));
  q.mouse_button(2, true);
  q.mouse_button(4, true);
  EXPECT_EQ(q.take_mouse().buttons, 6);
  EXPECT_EQ(q.take_mouse().buttons, 6);
  // Presses made while the game was held do not arrive as clicks.
  q.mouse_button(2, false), q.mouse_button(4, false);
  q.mouse_button(1, true), q.mouse_button(1, false);
  q.drop_presses();
  EXPECT_EQ(q.take_mouse().buttons, 0);
  // Clamped to the screen.
  q.pointer_at(-5, 900);
  EXPECT_EQ(q.take_mouse(), (MouseReport{0, pc::kScreenHeight - 1, 0}));

  for (int i = 0; i < 100; ++i) q.push_key(pc::Key{static_cast<uint8_t>(i), 0});
  for (size_t i = 0; i < InputQueue::kMaxKeys; ++i) EXPECT_EQ(q.take_key()->ascii, i);
  EXPECT_FALSE(q.take_key().has_value());
}

TEST(InputQueue, ClicksDuringAWaitForAKeyAloneNeverReachTheGame) {
  constexpr double kFrame = 1.0 / 70;
  InputQueue q;
  q.pointer_at(100, 100);
  // Play: the keyboard and the mouse read each frame, the keyboard twice;
  // a click between the reads is the game's.
  q.mouse_read(0);
  q.mouse_button(1, true), q.mouse_button(1, false);
  q.keyboard_read(0.001), q.keyboard_read(0.002);
  EXPECT_EQ(q.take_mouse().buttons, 1);
  // A results screen: only the keyboard is read, frame after frame. A
  // click there, and a left button still held down when the key ends it,
  // do not reach the menu that follows.
  double t = kFrame;
  q.mouse_read(t);
  for (int frame = 0; frame < 30; ++frame) {
    t += kFrame;
    if (frame == 20) q.mouse_button(2, true), q.mouse_button(2, false);
    if (frame == 25) q.mouse_button(1, true);
    q.keyboard_read(t);
  }
  q.mouse_read(t + kFrame);
  EXPECT_EQ(q.take_mouse().buttons, 0);
  EXPECT_EQ(q.take_mouse().buttons, 0);
  // Let go and pressed again, it is a click.
  q.mouse_button(1, false);
  q.mouse_button(1, true);
  EXPECT_EQ(q.take_mouse().buttons, 1);
  q.mouse_button(1, false);
  // A press just before the wait began, unseen by the game, goes the same way.
  q.mouse_button(1, true), q.mouse_button(1, false);
  q.keyboard_read(t + 1.0);
  EXPECT_EQ(q.take_mouse().buttons, 0);
  // So does the gamepad's button held down through the wait.
  q.pad_buttons(1);
  q.keyboard_read(t + 1.2);
  q.step_pad(kFrame);
  EXPECT_EQ(q.take_mouse().buttons, 0);
  q.pad_buttons(0);
  q.step_pad(kFrame);
  q.pad_buttons(1);
  q.step_pad(kFrame);
  EXPECT_EQ(q.take_mouse().buttons, 1);
}

TEST(InputQueue, TheStickAcceleratesTheSamePointerTheMouseMoves) {
  InputQueue q;
  q.pointer_at(0, 100);
  q.pad_direction(1.0, 0.0);
  const double step = 1.0 / 70;
  double t = 0;
  while (q.take_mouse().x < pc::kScreenWidth - 1 && t < 2) {
    q.step_pad(step);
    t += step;
  }
  EXPECT_GT(t, 0.4);
  EXPECT_LT(t, 0.65);
  // A tap of one frame: a pixel or two.
  q.pad_direction(0, 0);
  q.step_pad(step);
  q.pointer_at(100, 100);
  q.pad_direction(-1.0, 0.0);
  q.step_pad(step);
  q.pad_direction(0, 0);
  q.step_pad(step);
  const int after_tap = q.take_mouse().x;
  EXPECT_GE(100 - after_tap, 1);
  EXPECT_LE(100 - after_tap, 3);
  // A slight lean on the stick is within its dead zone.
  q.pad_direction(0.1, -0.15);
  q.step_pad(0.1);
  EXPECT_EQ(q.take_mouse(), (MouseReport{after_tap, 100, 0}));
  // The pad's buttons: a press shorter than the game's look is still seen,
  // and the mouse's buttons are kept beside them.
  q.pad_buttons(1);
  q.step_pad(step);
  q.pad_buttons(0);
  q.step_pad(step);
  q.mouse_button(2, true);
  EXPECT_EQ(q.take_mouse().buttons, 3);
  EXPECT_EQ(q.take_mouse().buttons, 2);
}

}  // namespace
}  // namespace quobs::hosts
