// The board's fuzz corpora in the normal and the sanitizer builds: every
// request kept there is answered without harm, and stores nothing unless
// answered 201; every gzip body inflates within its bound or is refused.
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

void replay_corpus(const std::string& name, void (*target)(fuzz::Bytes)) {
  const fs::path dir = fs::path(QUOBS_SOURCE_DIR) / "fuzz/corpus" / name;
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
    target(bytes);
  }
}

TEST(BoardRequestCorpus, EveryRequestIsAnsweredWithoutHarm) {
  replay_corpus("fuzz_board_request", fuzz::board_request);
}

TEST(BoardRequestCorpus, EveryGzipBodyInflatesWithinItsBound) {
  replay_corpus("fuzz_gzip", fuzz::gzip_body);
}

}  // namespace
}  // namespace quobs
