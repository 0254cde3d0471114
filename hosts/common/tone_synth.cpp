/*
 * Turns queued tones into samples. queue fixes each tone's length through ToneLengths and its
 * phase step from the frequency; render then takes one sample at a time from the front tone and
 * drops it once done reaches length. The phase is kept in the synth and restarts with each
 * sounding tone.
 */
#include "hosts/common/tone_synth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "pc/pc.hpp"

namespace quobs::hosts {

int64_t ToneLengths::next(float ticks) {
  if (!(ticks > 0) || !std::isfinite(ticks)) return 0;
  exact_ += static_cast<double>(ticks) / pc::kTimerHz * rate_;
  int64_t total = std::llround(exact_);
  // Two tones of 10.4 samples give 10, then 11, since the total of 20.8 rounds to 21.
  int64_t n = total - emitted_;
  emitted_ = total;
  return n;
}

void ToneSynth::queue(float frequency, float ticks) {
  int64_t n = lengths_.next(ticks);
  if (n <= 0 || tones_.size() >= kMaxQueued) return;
  Tone t;
  double f = frequency;
  t.step = (std::isfinite(f) && f > 0 && f < rate_ / 2.0) ? f / rate_ : 0.0;
  t.length = n;
  tones_.push_back(t);
}

void ToneSynth::clear() { tones_.clear(); }

int64_t ToneSynth::samples_queued() const {
  int64_t n = 0;
  for (const Tone& t : tones_) n += t.length - t.done;
  return n;
}

void ToneSynth::set_volume(int volume) {
  // A full-scale square wave is harsh; 100 maps to 0.3 of full scale.
  gain_ = static_cast<float>(std::clamp(volume, 0, 100)) / 100.0f * 0.3f;
}

namespace {

// PolyBLEP: the residual that rounds off a unit step at phase 0 over one
// sample on each side, which removes most of the aliasing of a naive
// square wave.
double poly_blep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

float ToneSynth::sample(Tone& t) {
  int64_t i = t.done++;
  // done has already advanced, so a silent tone still takes up its length.
  if (t.step == 0) return 0.0f;
  if (i == 0) phase_ = 0;
  double dt = t.step;
  double v = phase_ < 0.5 ? 1.0 : -1.0;
  v += poly_blep(phase_, dt);
  // The falling edge lies half a cycle from the rising one and steps down, so its correction is
  // subtracted.
  v -= poly_blep(std::fmod(phase_ + 0.5, 1.0), dt);
  phase_ += dt;
  if (phase_ >= 1.0) phase_ -= 1.0;

  // At 48000 Hz a ramp is 72 samples, but 50 for a 100-sample tone. A one-sample tone gets 0 and
  // skips the division below.
  int64_t ramp = std::min<int64_t>(static_cast<int64_t>(kRampSeconds * rate_), t.length / 2);
  int64_t edge = std::min(i, t.length - 1 - i);
  if (edge < ramp) {
    double x = (static_cast<double>(edge) + 0.5) / static_cast<double>(ramp);
    v *= 0.5 - 0.5 * std::cos(std::numbers::pi * x);
  }
  return static_cast<float>(v);
}

void ToneSynth::render(float* out, int frames) {
  float gain = muted_ ? 0.0f : gain_;
  for (int i = 0; i < frames; ++i) {
    if (tones_.empty()) {
      out[i] = 0.0f;
      continue;
    }
    Tone& t = tones_.front();
    out[i] = gain * sample(t);
    if (t.done >= t.length) tones_.pop_front();
  }
}

}  // namespace quobs::hosts
