/*
 * Fills a test's folder with the regular files of a data folder, passing over subfolders, and
 * counts the shipped ones among them.
 */
#include "support/game_folder.hpp"

#include <string>
#include <string_view>
#include <system_error>

#include "engine/data_files.hpp"
#include "pc/ascii.hpp"

namespace fs = std::filesystem;

namespace quobs::testing {

int copy_game_data(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::is_directory(from, ec)) return 0;
  int shipped = 0;
  for (const auto& e : fs::directory_iterator(from)) {
    const std::string name = e.path().filename().string();
    const bool scores =
        name.size() >= 4 && pc::same_ignoring_case(name.substr(name.size() - 4), ".hsc");
    if (!e.is_regular_file() || scores) continue;
    // Throws when `to` already holds a file of that name, so the target should be a fresh folder
    // that exists.
    fs::copy_file(e.path(), to / name);
    for (const std::string_view needed : data_files::shipped)
      shipped += pc::same_ignoring_case(name, needed);
  }
  return shipped;
}

}  // namespace quobs::testing
