// The PC speaker as samples: tones play one after another as a
// band-limited square wave, each lasting its exact length in samples, with
// short raised-cosine edges so that starts and stops do not click.
// Not thread-safe by itself: the SDL host calls it under the audio lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace quobs::hosts {

constexpr int kAudioRate = 48000;

// Turns tone durations in timer ticks into whole sample counts. The
// exact running total is kept, so the rounding of one tone is made good by
// the next and a long run of tones never drifts by more than half a sample.
class ToneLengths {
 public:
  explicit ToneLengths(int rate = kAudioRate) : rate_(rate) {}
  int64_t next(float ticks);
  double exact_total() const { return exact_; }
  int64_t samples_total() const { return emitted_; }

 private:
  int rate_;
  double exact_ = 0;
  int64_t emitted_ = 0;
};

class ToneSynth {
 public:
  explicit ToneSynth(int rate = kAudioRate) : rate_(rate), lengths_(rate) {}

  // Queues a tone after the ones already waiting. Frequencies at or above
  // half the sample rate (or not above 0) sound as silence of that length.
  void queue(float frequency, float ticks);
  void clear();
  bool idle() const { return tones_.empty(); }
  size_t queued() const { return tones_.size(); }
  // Samples left to play of the queued tones.
  int64_t samples_queued() const;

  void set_volume(int volume);  // 0..100
  void set_muted(bool muted) { muted_ = muted; }
  bool muted() const { return muted_; }

  // Fills `frames` mono samples; silence when nothing is queued.
  void render(float* out, int frames);

  // The tone queue is bounded so that a game that never lets the audio
  // run cannot grow it without end.
  static constexpr size_t kMaxQueued = 4096;
  // Edge ramps of 1.5 ms, shortened for tones too short to hold two.
  static constexpr double kRampSeconds = 0.0015;

 private:
  struct Tone {
    double step = 0;  // phase advance per sample, 0 for silence
    int64_t length = 0;
    int64_t done = 0;
  };
  float sample(Tone& t);

  int rate_;
  ToneLengths lengths_;
  std::deque<Tone> tones_;
  double phase_ = 0;
  float gain_ = 0.6f * 0.3f;
  bool muted_ = false;
};

}  // namespace quobs::hosts
