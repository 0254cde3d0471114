#include "app/command/icon.hpp"

#include <algorithm>
#include <memory>

#include "engine/frame.hpp"
#include "engine/palette.hpp"
#include "engine/pictures.hpp"
#include "hosts/headless/headless_host.hpp"
#include "pc/pc.hpp"
#include "pc/vga.hpp"

namespace quobs::app {

namespace {

uint32_t argb_of(const pc::Pc& machine, uint8_t index) {
  const uint8_t* c = &machine.dac[index * 3];
  return 0xFF000000u | uint32_t{pc::widen_dac(c[0])} << 16 | uint32_t{pc::widen_dac(c[1])} << 8 |
         pc::widen_dac(c[2]);
}

// The first quob look scaled into a `box`-pixel square in the middle of
// `icon` (size x size).
void draw_quob(const std::filesystem::path& data, int size, int box, std::vector<uint32_t>& icon,
               uint32_t* sky) {
  hosts::HeadlessHost host;
  pc::Pc machine(host, pc::Dos(data, data));
  machine.set_video_mode(pc::VideoMode::vga13);
  load_palette(machine, "zavid");
  auto images = std::make_unique<ImageTables>();
  load_image_tables(machine, *images);
  if (sky != nullptr) {
    // The sky high over the middle of the harbour.
    auto backdrop = std::make_unique<Frame>();
    load_backdrop(machine, *backdrop, 1);
    *sky = argb_of(machine, (*backdrop)[20 * kScreenWidth + 160]);
  }
  const auto& quob = images->quob_images.at(1);
  const int w = (quob[0] | quob[1] << 8) / 8, h = quob[2] | quob[3] << 8;
  if (w <= 0 || h <= 0) return;
  // Whole pixels where the icon is large enough; below that, every source
  // pixel that a nearest sample lands on.
  const int side = std::max(w, h);
  const double scale = box >= side ? std::max(1, box * 15 / 16 / side) : double(box) / side;
  const int dw = std::max(1, static_cast<int>(w * scale)),
            dh = std::max(1, static_cast<int>(h * scale));
  const int left = (size - dw) / 2, top = (size - dh) / 2;
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) {
      int sx = std::min(w - 1, static_cast<int>(x / scale));
      int sy = std::min(h - 1, static_cast<int>(y / scale));
      uint8_t p = quob[4 + sy * w + sx];
      if (p == 0) continue;
      icon[static_cast<size_t>(top + y) * size + left + x] = argb_of(machine, p);
    }
}

}  // namespace

std::vector<uint32_t> draw_icon(const std::filesystem::path& data, int size) {
  std::vector<uint32_t> icon(static_cast<size_t>(size) * size, 0);  // fully transparent
  draw_quob(data, size, size, icon, nullptr);
  return icon;
}

std::vector<uint32_t> draw_maskable_icon(const std::filesystem::path& data, int size) {
  uint32_t sky = 0xFF000000u;
  std::vector<uint32_t> quob(static_cast<size_t>(size) * size, 0);
  draw_quob(data, size, size * 3 / 5, quob, &sky);
  for (uint32_t& p : quob)
    if (p == 0) p = sky;
  return quob;
}

}  // namespace quobs::app
