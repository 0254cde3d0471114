// Pixel-art sources: text files of named images drawn with one character
// per pixel, and a legend that maps characters to palette entries.
//
//   ; a remark
//   colour . 0              character "." is entry 0 (transparent)
//   colour r red 2          "r" is the third entry of the ramp "red"
//   image quob 1            rows follow, one line per pixel row
//   ..rrrr..
//   image drifter 2 mirror drifter 1
//
// A legend line applies to every image after it, so a file can change what
// a character means between images.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "tools/artwork/picture.hpp"

namespace quobs::tools {

struct ArtError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using ImageKey = std::pair<std::string, int>;  // set name and number

class Art {
 public:
  // Adds the images of one source; `file` names it in errors. Throws
  // ArtError with the file and line for unknown characters, ragged rows,
  // unknown ramps and images defined twice.
  void parse(std::string_view text, const std::string& file);
  bool has(const std::string& set, int number) const;
  // Throws ArtError when the image is missing or not `w` x `h`.
  const Picture& get(const std::string& set, int number, int w, int h) const;
  const Picture& get(const std::string& set, int number) const;

 private:
  std::map<ImageKey, Picture> images_;
};

}  // namespace quobs::tools
