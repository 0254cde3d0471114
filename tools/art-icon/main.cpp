// Draws the desktop icons from the game's own art, one PNG for each size.
//
// usage: art-icon DATA_DIR OUT_DIR SIZE...   (writes OUT_DIR/SIZE/quobs.png)
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "app/command/icon.hpp"
#include "pc/dos.hpp"
#include "png/png.hpp"

int main(int argc, char** argv) {
  using namespace quobs;
  if (argc < 4) {
    std::fprintf(stderr, "usage: art-icon DATA_DIR OUT_DIR SIZE...\n");
    return 2;
  }
  try {
    for (int i = 3; i < argc; ++i) {
      int size = std::atoi(argv[i]);
      if (size < 8 || size > 1024) {
        std::fprintf(stderr, "art-icon: bad size %s\n", argv[i]);
        return 2;
      }
      std::filesystem::path dir = std::filesystem::path(argv[2]) / argv[i];
      std::filesystem::create_directories(dir);
      std::string out = (dir / "quobs.png").string();
      std::string error;
      if (!pc::write_png(out, size, size, app::draw_icon(argv[1], size).data(), &error, true)) {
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
