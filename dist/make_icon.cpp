// Draws the desktop icon from the game's own art: the first quob look of
// the sprite sheet, in the game's palette, scaled up 4 times to 64 x 64
// with its transparent colour kept transparent.
//
// usage: make_icon DATA_DIR OUT.png
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <vector>

#include "pc/headless_host.hpp"
#include "pc/pc.hpp"
#include "pc/png.hpp"
#include "pc/sdl/view.hpp"
#include "platform/frame.hpp"
#include "platform/palette.hpp"
#include "platform/pictures.hpp"

int main(int argc, char** argv) {
  using namespace quobs;
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icon DATA_DIR OUT.png\n");
    return 2;
  }
  std::filesystem::path data = argv[1];
  try {
    pc::HeadlessHost host;
    pc::Pc machine(host, pc::Dos(data, data));
    machine.set_video_mode(pc::VideoMode::vga13);
    load_palette(machine, "zavid");
    auto images = std::make_unique<ImageTables>();
    load_image_tables(machine, *images);
    const auto& quob = images->quob_images.at(1);
    const int w = (quob[0] | quob[1] << 8) / 8, h = quob[2] | quob[3] << 8;
    const int scale = 4, size = 64;
    pc::ColourTable colours = pc::build_colour_table(machine.dac, 0xFF);
    std::vector<uint32_t> icon(size * size, 0);  // fully transparent
    const int left = (size - w * scale) / 2, top = (size - h * scale) / 2;
    for (int y = 0; y < h * scale; ++y)
      for (int x = 0; x < w * scale; ++x) {
        uint8_t p = quob[4 + (y / scale) * w + x / scale];
        if (p != 0) icon[(top + y) * size + left + x] = colours[p];
      }
    std::string error;
    if (!pc::write_png(argv[2], size, size, icon.data(), &error, true)) {
      std::fprintf(stderr, "make_icon: cannot write %s: %s\n", argv[2], error.c_str());
      return 1;
    }
  } catch (const pc::DosError& e) {
    std::fprintf(stderr, "make_icon: cannot read the art in %s: error %d, %s\n", argv[1],
                 static_cast<int>(e.number), e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_icon: %s\n", e.what());
    return 1;
  }
  return 0;
}
