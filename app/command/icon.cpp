#include "app/command/icon.hpp"

#include <algorithm>
#include <memory>

#include "engine/palette.hpp"
#include "engine/pictures.hpp"
#include "hosts/headless/headless_host.hpp"
#include "pc/pc.hpp"
#include "pc/vga.hpp"

namespace quobs::app {

std::vector<uint32_t> draw_icon(const std::filesystem::path& data, int size) {
  pc::HeadlessHost host;
  pc::Pc machine(host, pc::Dos(data, data));
  machine.set_video_mode(pc::VideoMode::vga13);
  load_palette(machine, "zavid");
  auto images = std::make_unique<ImageTables>();
  load_image_tables(machine, *images);
  const auto& quob = images->quob_images.at(1);
  const int w = (quob[0] | quob[1] << 8) / 8, h = quob[2] | quob[3] << 8;
  std::vector<uint32_t> icon(static_cast<size_t>(size) * size, 0);  // fully transparent
  if (w <= 0 || h <= 0) return icon;
  // Whole pixels where the icon is large enough; below that, every source
  // pixel that a nearest sample lands on.
  const int side = std::max(w, h);
  const double scale = size >= side ? std::max(1, size * 15 / 16 / side) : double(size) / side;
  const int dw = std::max(1, static_cast<int>(w * scale)),
            dh = std::max(1, static_cast<int>(h * scale));
  const int left = (size - dw) / 2, top = (size - dh) / 2;
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) {
      int sx = std::min(w - 1, static_cast<int>(x / scale));
      int sy = std::min(h - 1, static_cast<int>(y / scale));
      uint8_t p = quob[4 + sy * w + sx];
      if (p == 0) continue;
      const uint8_t* c = &machine.dac[p * 3];
      icon[static_cast<size_t>(top + y) * size + left + x] =
          0xFF000000u | uint32_t{pc::widen_dac(c[0])} << 16 | uint32_t{pc::widen_dac(c[1])} << 8 |
          pc::widen_dac(c[2]);
    }
  return icon;
}

}  // namespace quobs::app
