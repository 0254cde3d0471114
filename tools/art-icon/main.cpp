// Draws the desktop icons from the game's own art, one PNG for each size;
// with --maskable, the icons a launcher may cut to its own shape.
//
// usage: art-icon DATA_DIR OUT_DIR [--maskable] SIZE...
//   writes OUT_DIR/SIZE/quobs.png (quobs-maskable.png with --maskable)
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command/icon.hpp"
#include "pc/dos.hpp"
#include "png/png.hpp"

int main(int argc, char** argv) {
  using namespace quobs;
  if (argc < 4) {
    std::fprintf(stderr, "usage: art-icon DATA_DIR OUT_DIR [--maskable] SIZE...\n");
    return 2;
  }
  const bool maskable = std::string(argv[3]) == "--maskable";
  try {
    for (int i = maskable ? 4 : 3; i < argc; ++i) {
      int size = std::atoi(argv[i]);
      if (size < 8 || size > 1024) {
        std::fprintf(stderr, "art-icon: bad size %s\n", argv[i]);
        return 2;
      }
      std::filesystem::path dir = std::filesystem::path(argv[2]) / argv[i];
      std::filesystem::create_directories(dir);
      std::string out = (dir / (maskable ? "quobs-maskable.png" : "quobs.png")).string();
      std::string error;
      const std::vector<uint32_t> icon =
          maskable ? app::draw_maskable_icon(argv[1], size) : app::draw_icon(argv[1], size);
      if (!png::write_png(out, size, size, icon.data(), &error, true)) {
        std::fprintf(stderr, "art-icon: cannot write %s: %s\n", out.c_str(), error.c_str());
        return 1;
      }
    }
  } catch (const pc::DosError& e) {
    std::fprintf(stderr, "art-icon: cannot read the art in %s: error %d, %s\n", argv[1],
                 static_cast<int>(e.number), e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "art-icon: %s\n", e.what());
    return 1;
  }
  return 0;
}
