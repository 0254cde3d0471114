/*
 * Locks the texture, converts the palette frame into its memory and unlocks it again, giving false
 * when there is no usable memory to write to.
 */
#include "hosts/window/frame_upload.hpp"

namespace quobs::hosts {

bool upload_frame(SDL_Texture* texture, const pc::Frame& frame, const ColourTable& table) {
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return false;
  // Every path after a successful lock must unlock.
  if (pitch < pc::kScreenWidth * 4 || pitch % 4 != 0) {  // not a 320-pixel ARGB texture
    SDL_UnlockTexture(texture);
    return false;
  }
  convert_frame(frame, table, static_cast<uint32_t*>(pixels), pitch);
  SDL_UnlockTexture(texture);
  return true;
}

}  // namespace quobs::hosts
