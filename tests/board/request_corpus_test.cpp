// The board's fuzz corpus in the normal and the sanitizer builds: every
// request kept there is answered without harm, and stores nothing unless
// answered 201.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/board_inputs.hpp"

namespace quobs {
namespace {

namespace fs = std::filesystem;

TEST(BoardRequestCorpus, EveryRequestIsAnsweredWithoutHarm) {
  const fs::path dir = fs::path(QUOBS_SOURCE_DIR) / "fuzz/corpus/fuzz_board_request";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path());
  ASSERT_FALSE(files.empty()) << dir;
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.string());
    std::ifstream in(f, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    fuzz::board_request(bytes);
  }
}

}  // namespace
}  // namespace quobs
