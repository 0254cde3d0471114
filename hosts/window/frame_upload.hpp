// Getting a frame of palette indices into a streaming texture.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "hosts/common/view.hpp"
#include "pc/pc.hpp"

namespace quobs::hosts {

// Converts the frame straight into the locked texture (320 x 200 ARGB8888,
// streaming), so no staging copy is made; false when the texture cannot be
// locked, and then nothing was written.
bool upload_frame(SDL_Texture* texture, const pc::Frame& frame, const ColourTable& table);

}  // namespace quobs::hosts
