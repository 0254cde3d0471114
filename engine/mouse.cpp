#include "engine/mouse.hpp"

#include <cstdint>

namespace quobs {

int16_t mouse_reset(pc::Pc& pc) {
  pc::MouseRegs regs;
  regs.ax = pc::mouse_fn::reset;
  regs.bx = 0;  // cleared, so that without a driver the count reads 0
  pc.int33(regs);
  const int16_t count = static_cast<int16_t>(regs.bx);
  // FFFFh (-1) is how some drivers say "two buttons"; it counts as none.
  if (count < 0 || count > 3) return 0;
  return count;
}

void mouse_set_limits(pc::Pc& pc, int16_t x_min, int16_t y_min, int16_t x_max, int16_t y_max) {
  // The driver counts half pixels across. A doubled value that is negative
  // or does not fit in 16 bits sets neither range; doubling in a wider type
  // keeps a far negative x from wrapping round to a positive limit.
  const int32_t lo = 2 * static_cast<int32_t>(x_min);
  const int32_t hi = 2 * static_cast<int32_t>(x_max);
  if (lo < 0 || hi < 0 || lo > INT16_MAX || hi > INT16_MAX) return;
  pc::MouseRegs horizontal;
  horizontal.ax = pc::mouse_fn::set_x_range;
  horizontal.cx = static_cast<uint16_t>(lo);
  horizontal.dx = static_cast<uint16_t>(hi);
  pc.int33(horizontal);
  pc::MouseRegs vertical;
  vertical.ax = pc::mouse_fn::set_y_range;
  vertical.cx = static_cast<uint16_t>(y_min);
  vertical.dx = static_cast<uint16_t>(y_max);
  pc.int33(vertical);
}

MouseState mouse_read(pc::Pc& pc) {
  pc::MouseRegs regs;
  regs.ax = pc::mouse_fn::read;
  pc.int33(regs);
  MouseState m;
  m.x = static_cast<int16_t>(regs.cx >> 1);  // unsigned shift: half pixels to pixels
  m.y = static_cast<int16_t>(regs.dx);
  m.buttons = static_cast<int16_t>(regs.bx);
  m.touch = pc.mouse_touch();
  return m;
}

ClickWatch::ClickWatch(pc::Pc& pc) : ready_(mouse_read(pc).buttons == 0) {}

bool ClickWatch::clicked(pc::Pc& pc) {
  const bool held = mouse_read(pc).buttons != 0;
  if (!ready_) {
    ready_ = !held;
    return false;
  }
  if (held) {
    down_ = true;
    return false;
  }
  return down_;
}

}  // namespace quobs
