#include "engine/mouse.hpp"

#include <gtest/gtest.h>

#include "hosts/headless/headless_host.hpp"

namespace quobs {
namespace {

class Mouse : public ::testing::Test {
 protected:
  hosts::HeadlessHost host;
  pc::Pc machine{host, pc::Dos()};

  // Puts the driver at a position in its own units by narrowing its range
  // to that one point (the driver clamps its position into the range).
  void driver_at(uint16_t x, uint16_t y) {
    pc::MouseRegs h{pc::mouse_fn::set_x_range, 0, x, x};
    machine.int33(h);
    pc::MouseRegs v{pc::mouse_fn::set_y_range, 0, y, y};
    machine.int33(v);
  }
};

TEST_F(Mouse, ResetReportsOneToThreeButtonsElseZero) {
  struct Case {
    bool installed;
    uint16_t count;
    int16_t want;
  };
  const Case cases[] = {{true, 1, 1},      {true, 2, 2}, {true, 3, 3}, {true, 0, 0},
                        {true, 0xFFFF, 0}, {true, 4, 0}, {false, 2, 0}};
  for (const Case& c : cases) {
    machine.mouse_installed = c.installed;
    machine.mouse_button_count = c.count;
    EXPECT_EQ(mouse_reset(machine), c.want) << c.installed << " " << c.count;
  }
}

TEST_F(Mouse, ReadHalvesTheDriverPosition) {
  struct Case {
    uint16_t driver_x, driver_y;
    int16_t x, y;
  };
  const Case cases[] = {{639, 199, 319, 199}, {1, 0, 0, 0}, {1280, 200, 640, 200}, {0, 5, 0, 5}};
  for (const Case& c : cases) {
    driver_at(c.driver_x, c.driver_y);
    MouseState m = mouse_read(machine);
    EXPECT_EQ(m.x, c.x) << c.driver_x;
    EXPECT_EQ(m.y, c.y) << c.driver_y;
  }
  machine.set_mouse_buttons(3);
  EXPECT_EQ(mouse_read(machine).buttons, 3);
}

TEST_F(Mouse, SetLimitsDoublesTheHorizontalRange) {
  mouse_reset(machine);
  mouse_set_limits(machine, 0, 0, 640, 200);
  machine.mouse_move_to_pixel(700, 250);
  EXPECT_EQ(machine.mouse_driver_x(), 1280);
  EXPECT_EQ(machine.mouse_driver_y(), 200);
  MouseState m = mouse_read(machine);
  EXPECT_EQ(m.x, 640);
  EXPECT_EQ(m.y, 200);
}

TEST_F(Mouse, SetLimitsWithANegativeDoubledValueChangesNothing) {
  struct Case {
    int16_t x_min, x_max;
  };
  // Far below zero the doubled value would wrap round to a positive one in
  // 16 bits; such a value is refused like every other negative one.
  const Case cases[] = {{-1, 640},     {0, 16384},    {16384, 20000}, {0, -5},
                        {-20000, 640}, {-32768, 640}, {0, -16385},    {32767, 640}};
  for (const Case& c : cases) {
    mouse_reset(machine);  // driver range back to 0..639 x 0..199
    mouse_set_limits(machine, c.x_min, 10, c.x_max, 20);
    machine.mouse_move_to_pixel(1000, 0);
    EXPECT_EQ(machine.mouse_driver_x(), 639) << c.x_min << ".." << c.x_max;
    EXPECT_EQ(machine.mouse_driver_y(), 0) << "vertical range must stay too";
  }
}

}  // namespace
}  // namespace quobs
