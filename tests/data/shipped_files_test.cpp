// The files the build makes, installs and preloads for the browser are the
// ones the game lists as its own: both lists name the same files, in the
// same order, and the build's data folder holds each of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/data_files.hpp"
#include "support.hpp"

namespace quobs::testing {
namespace {

TEST(ShippedFiles, TheBuildMakesTheFilesTheGameLists) {
  std::vector<std::string> built;
  std::istringstream list(QUOBS_DATA_FILES);  // the build's list, joined with ','
  for (std::string name; std::getline(list, name, ',');) built.push_back(name);
  const std::vector<std::string> listed(data_files::shipped.begin(), data_files::shipped.end());
  EXPECT_EQ(built, listed);
  for (const std::string& name : listed) {
    const std::filesystem::path file = shipped(name);
    ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
    EXPECT_GT(std::filesystem::file_size(file), 0u) << file;
  }
}

}  // namespace
}  // namespace quobs::testing
