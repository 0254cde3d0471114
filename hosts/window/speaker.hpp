// The PC speaker's sound on SDL's audio device: tones are queued on the
// game's thread and turned into samples by the audio callback. With no
// audio device the game is silent, and the player is told so in one line.
#pragma once

#include <SDL.h>

#include "hosts/common/tone_synth.hpp"

namespace quobs::hosts {

class Speaker {
 public:
  explicit Speaker(int volume);
  ~Speaker();
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  bool open() const { return device_ != 0; }
  void queue(float frequency, float ticks);
  void set_muted(bool muted);
  bool muted() const { return synth_.muted(); }
  // Held while the game is paused.
  void set_paused(bool paused);

 private:
  SDL_AudioDeviceID device_ = 0;
  ToneSynth synth_;
};

}  // namespace quobs::hosts
