// A real game state on the headless PC, with its files in a scratch
// folder of its own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/headless_host.hpp"
#include "shell/game.hpp"

namespace quobs::testing {

inline std::filesystem::path scratch_dir() {
  static std::atomic<int> serial{0};
  auto dir = std::filesystem::temp_directory_path() /
             ("quobs_frontend_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

class GameTest : public ::testing::Test {
 protected:
  GameTest() : dir_(scratch_dir()), machine_(host_, pc::Dos(dir_, dir_)), g_(machine_) {
    g_.back_buffer = std::make_unique<Frame>();
    g_.background_buffer = std::make_unique<Frame>();
    host_.stop_at(600.0);  // a loop that never ends fails instead of hanging
  }
  ~GameTest() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  void write_file(const std::string& name, std::string_view bytes) {
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<uint8_t> file_bytes(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Queues the characters of `text` as keys at time t.
  void type(double t, std::string_view text) {
    for (char c : text) host_.add_key(t, pc::Key{static_cast<uint8_t>(c), 0});
  }
  void type_extended(double t, uint8_t scan) { host_.add_key(t, pc::Key{0, scan}); }

  std::filesystem::path dir_;
  pc::HeadlessHost host_;
  pc::Pc machine_;
  Game g_;
};

// Error number of the DosError that `f` raises, or -1 when it raises none.
template <class F>
int error_of(F&& f) {
  try {
    f();
  } catch (const pc::DosError& e) {
    return e.number;
  }
  return -1;
}

}  // namespace quobs::testing
