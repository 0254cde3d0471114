// A fresh folder of its own, removed with all it holds when the object
// goes: the save folder of a game watched or replayed, and the online
// table's folder for its replays.
#pragma once

#include <filesystem>
#include <string_view>

namespace quobs::recording {

class ScratchFolder {
 public:
  // Made under `parent` (made too when needed) with a name of its own
  // starting with `prefix`. Throws std::runtime_error naming `parent` when
  // it cannot be made.
  ScratchFolder(const std::filesystem::path& parent, std::string_view prefix);
  // Made at `path` itself, emptied of anything there before: a folder
  // whose name someone else knows (the page reads a watched game's table
  // from /watch).
  explicit ScratchFolder(const std::filesystem::path& path);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace quobs::recording
