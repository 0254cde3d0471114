/*
 * Opens a mono float audio device whose callback pulls samples from the tone synth that the game's
 * thread feeds. Once the device is open, changes to the synth are made under its lock, which keeps
 * the callback out meanwhile. If opening fails, device_ stays 0 and only the mute state is still
 * kept.
 */
#include "hosts/window/speaker.hpp"

#include <cstdio>

#if defined(__unix__)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quobs::hosts {

namespace {

// Sound libraries print their own complaints on the way to finding that
// there is no device; the player needs one line, not a page of them.
class QuietStderr {
 public:
  QuietStderr() {
#if defined(__unix__)
    std::fflush(stderr);
    // Descriptor 2 is redirected only if this copy succeeded, since the destructor needs it to
    // bring stderr back.
    saved_ = dup(2);
    int null = ::open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
#endif
  }
  ~QuietStderr() {
#if defined(__unix__)
    // Flushed while 2 still points at /dev/null, so text buffered meanwhile is dropped instead of
    // appearing after the restore.
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, 2);
      close(saved_);
    }
#endif
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

Speaker::Speaker(int volume) {
  synth_.set_volume(volume);
  {
    // Its scope ends before the message below, which must reach the real stderr.
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      SDL_AudioSpec want{}, have{};
      want.freq = kAudioRate;
      want.format = AUDIO_F32SYS;
      want.channels = 1;
      want.samples = 512;
      // len counts bytes: 2048 of them are 512 mono floats.
      want.callback = [](void* self, Uint8* stream, int len) {
        static_cast<ToneSynth*>(self)->render(reinterpret_cast<float*>(stream),
                                              len / static_cast<int>(sizeof(float)));
      };
      want.userdata = &synth_;
      // No allowed changes: SDL converts to whatever the device really takes.
      device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
      if (device_ == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
  }
  if (device_ == 0) {
    std::fprintf(stderr, "zavid: no sound device, playing silently\n");
    return;
  }
  // SDL opens a device paused; this starts the callback.
  SDL_PauseAudioDevice(device_, 0);
}

Speaker::~Speaker() {
  // Closing the device ends the callback before synth_, which it reads, is destroyed.
  if (device_) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void Speaker::queue(float frequency, float ticks) {
  if (!device_) return;
  SDL_LockAudioDevice(device_);
  synth_.queue(frequency, ticks);
  SDL_UnlockAudioDevice(device_);
}

void Speaker::set_muted(bool muted) {
  if (device_) SDL_LockAudioDevice(device_);
  synth_.set_muted(muted);
  if (device_) SDL_UnlockAudioDevice(device_);
}

void Speaker::set_paused(bool paused) {
  if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

}  // namespace quobs::hosts
