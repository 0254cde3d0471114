// The game's files for a test's own folder: every file of a data folder
// but a high-score file, which a player's run may have left there and
// which would change the games played.
#pragma once

#include <filesystem>

namespace quobs::testing {

// Copies them from `from` into `to`; returns how many of the shipped data
// files were among them (none when `from` is not a folder).
int copy_game_data(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace quobs::testing
