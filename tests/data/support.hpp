// Shared helpers of the data tests: the shipped files, scratch folders,
// running the tools, and reading the PPM pictures that netpbm and
// ImageMagick write.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/vga.hpp"
#include "support/scratch_dir.hpp"
#include "tools/artwork/files.hpp"
#include "tools/artwork/ramps.hpp"

namespace quobs::testing {

inline std::string shipped(const std::string& name) {
  return std::string(QUOBS_DATA_DIR) + "/" + name;
}
inline std::string tool(const std::string& name) {
  return std::string(QUOBS_BINARY_DIR) + "/tools/" + name;
}
inline std::string art_folder() { return std::string(QUOBS_SOURCE_DIR) + "/data/art"; }

using quobs::testing::ScratchDir;

// A path quoted for the shell commands the tests run.
inline std::string shell_word(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

inline int run(const std::string& command) {
  return std::system((command + " 2>/dev/null").c_str());
}
inline bool have_program(const std::string& path_or_name) {
  return run("command -v " + path_or_name + " >/dev/null") == 0;
}

struct Rgb8Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// Reads a binary PPM (P6, maxval 255); an empty picture if it is not one.
inline Rgb8Picture read_ppm(const std::vector<uint8_t>& f) {
  Rgb8Picture p;
  size_t pos = 0;
  auto token = [&]() {
    std::string t;
    while (pos < f.size()) {
      if (f[pos] == '#') {
        while (pos < f.size() && f[pos] != '\n') ++pos;
      } else if (std::isspace(f[pos])) {
        if (!t.empty()) break;
        ++pos;
      } else {
        t += char(f[pos++]);
      }
    }
    return t;
  };
  if (token() != "P6") return p;
  int w = std::atoi(token().c_str()), h = std::atoi(token().c_str()),
      max = std::atoi(token().c_str());
  ++pos;  // the single blank after maxval
  if (max != 255 || w <= 0 || h <= 0 || f.size() < pos + size_t(w) * h * 3) return p;
  p.width = w;
  p.height = h;
  p.rgb.assign(f.begin() + pos, f.begin() + pos + size_t(w) * h * 3);
  return p;
}

// The 8-bit colour that a PCX trailer holds for a 6-bit component.
inline uint8_t widened(uint8_t c) { return pc::widen_dac(c); }

}  // namespace quobs::testing
