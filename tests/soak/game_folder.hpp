// A private copy of the game's data folder for a test run: the built data
// (QUOBS_DATA_DIR) copied into a scratch folder, so that a run may write
// its high-score file and a test may break any file without touching the
// build. Pictures or a palette missing from the build are stood in for by
// plain ones made here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/archive_layout.hpp"
#include "engine/data_files.hpp"
#include "support/scratch_dir.hpp"

namespace quobs::testing {

namespace fs = std::filesystem;

// A 320 x 200 PCX picture (128-byte header, then runs) whose pixel at
// (x, y) is `pixel(x, y)`.
template <class F>
std::vector<uint8_t> make_pcx(F pixel) {
  std::vector<uint8_t> out(128, 0);
  out[0] = 10, out[1] = 5, out[2] = 1, out[3] = 8;
  for (int y = 0; y < 200; ++y) {
    int x = 0;
    while (x < 320) {
      uint8_t v = static_cast<uint8_t>(pixel(x, y));
      int run = 1;
      while (x + run < 320 && run < 63 && static_cast<uint8_t>(pixel(x + run, y)) == v) ++run;
      if (run > 1 || v >= 192) {
        out.push_back(static_cast<uint8_t>(192 + run));
        out.push_back(v);
      } else {
        out.push_back(v);
      }
      x += run;
    }
  }
  return out;
}

// Stand-in artwork: a sheet whose sprite cells are filled, a title and
// three backdrops with a sky, a ground and water.
inline std::vector<uint8_t> stand_in_archive() {
  auto sheet = make_pcx([](int x, int y) { return (x < 200 && y < 160) ? 1 + (x + y) % 200 : 0; });
  auto scene = [](int shade) {
    return make_pcx([shade](int, int y) { return y < 157 ? 100 + shade : (y < 165 ? 40 : 30); });
  };
  return archive_layout::pack({{"mapzirt.pcx", sheet},
                               {"zavid.pcx", make_pcx([](int x, int y) { return (x ^ y) & 63; })},
                               {"quobback.pcx", scene(0)},
                               {"quobbck2.pcx", scene(1)},
                               {"quobbck3.pcx", scene(2)}});
}

inline std::vector<uint8_t> stand_in_palette() {
  std::vector<uint8_t> p(768);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i * 7) % 64);
  return p;
}

inline void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

inline std::vector<uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class GameFolder {
 public:
  GameFolder() {
    const fs::path& dir = scratch_.path();
    const fs::path data = QUOBS_DATA_DIR;
    for (const std::string_view name : data_files::shipped) {
      if (fs::exists(data / name)) {
        fs::copy_file(data / name, dir / name);
      } else if (fs::exists(fs::path(QUOBS_SOURCE_DIR) / "data" / name)) {
        fs::copy_file(fs::path(QUOBS_SOURCE_DIR) / "data" / name, dir / name);
      } else {
        stand_ins_ = true;
        write_file(dir / name,
                   name == data_files::palette_file ? stand_in_palette() : stand_in_archive());
      }
    }
  }
  const fs::path& dir() const { return scratch_.path(); }
  fs::path operator/(const std::string& name) const { return scratch_ / name; }
  // True when the build had no artwork and plain pictures stand in for it.
  bool stand_ins() const { return stand_ins_; }

 private:
  testing::ScratchDir scratch_{"quobs-game"};
  bool stand_ins_ = false;
};

}  // namespace quobs::testing
