// The game's version, as the command lines print it and recordings name it.
#pragma once

#include <string>

namespace quobs::recording {

// The version alone ("0.1.0"), as recordings name it.
std::string game_version();

}  // namespace quobs::recording
