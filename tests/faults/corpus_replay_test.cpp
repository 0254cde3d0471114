// Every file of the fuzz corpora, and every crash reproducer kept with
// them, goes through the same readers and checks as the fuzz targets, so
// the normal and the sanitizer builds hold on to what fuzzing found.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fuzz/inputs.hpp"

namespace quobs {
namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;
  std::function<void(const fuzz::Workspace&, fuzz::Bytes)> run;
};

const Target kTargets[] = {
    {"fuzz_menus", fuzz::menu_file},
    {"fuzz_waves", fuzz::wave_file},
    {"fuzz_pictures", fuzz::picture_archive},
    {"fuzz_palette", fuzz::palette_file},
    {"fuzz_high_scores", fuzz::high_score_file},
    {"fuzz_script", [](const fuzz::Workspace&, fuzz::Bytes b) { fuzz::input_script(b); }},
    {"fuzz_recording", [](const fuzz::Workspace&, fuzz::Bytes b) { fuzz::recording(b); }},
    {"fuzz_save_folder", fuzz::save_folder},
    {"fuzz_config", fuzz::config_file},
};

void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

class CorpusReplay : public testing::TestWithParam<Target> {};

TEST_P(CorpusReplay, EveryFileIsReadWithoutHarm) {
  const fs::path dir = fs::path(QUOBS_SOURCE_DIR) / "fuzz" / "corpus" / GetParam().name;
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path());
  ASSERT_FALSE(files.empty()) << "no seeds in " << dir;
  std::sort(files.begin(), files.end());
  // A fresh scratch folder per target, so that no file of one reader is
  // found by another.
  fuzz::Workspace ws;
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.string());
    std::ifstream in(f, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    GetParam().run(ws, bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, CorpusReplay, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<Target>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quobs
