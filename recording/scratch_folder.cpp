/*
 * Both constructors leave a new, empty folder at path_ or throw, and the destructor removes it
 * with whatever was put in it.
 */
#include "recording/scratch_folder.hpp"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace quobs::recording {

ScratchFolder::ScratchFolder(const fs::path& parent, std::string_view prefix) {
  std::error_code ec;
  // An error here is left to mkdtemp, which fails in turn when the parent is missing.
  fs::create_directories(parent, ec);
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data()))
    throw std::runtime_error("cannot make a folder in " + parent.string() + ": " +
                             std::strerror(errno));
  path_ = pattern;
}

ScratchFolder::ScratchFolder(const fs::path& path) : path_(path) {
  std::error_code ec;
  fs::remove_all(path_, ec);
  // Also false when the folder still exists, so a failed removal above throws too.
  if (!fs::create_directories(path_, ec))
    throw std::runtime_error("cannot make the folder " + path_.string() + ": " + ec.message());
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace quobs::recording
