// The web build's files, served from a folder: the build's precompressed
// copies (FILE.br, FILE.gz beside FILE) for a browser that takes them,
// and answers a browser can keep and ask again about cheaply.
#pragma once

#include <filesystem>
#include <optional>

#include "board/message.hpp"

namespace quobs::board {

class Site {
 public:
  explicit Site(std::filesystem::path dir) : dir_(std::move(dir)) {}

  // The answer for GET or HEAD of `path` (decoded, starting with '/'):
  // nothing when no file of the site has that name.
  std::optional<Response> answer(const Request& req, const std::string& path) const;

 private:
  std::filesystem::path dir_;
};

}  // namespace quobs::board
