// Speaker tones as samples: exact lengths, no drift, quiet edges.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "hosts/common/tone_synth.hpp"
#include "pc/pc.hpp"

namespace quobs::hosts {
namespace {

double exact_samples(double ticks) { return ticks / pc::kTimerHz * kAudioRate; }

TEST(ToneLengths, EachToneWithinOneSampleAndNoDriftOverAThousand) {
  ToneLengths lengths;
  double exact = 0;
  int64_t total = 0;
  for (int i = 0; i < 1000; ++i) {
    // Ticks from 0.25 to about 5, with awkward fractions.
    float ticks = 0.25f + static_cast<float>((i * 37) % 100) * 0.0473f;
    int64_t n = lengths.next(ticks);
    exact += exact_samples(ticks);
    total += n;
    ASSERT_LE(std::abs(static_cast<double>(n) - exact_samples(ticks)), 1.0) << "tone " << i;
    ASSERT_LE(std::abs(static_cast<double>(total) - exact), 0.5) << "after tone " << i;
  }
}

TEST(ToneLengths, WholeTicksCarryTheirFraction) {
  // One tick is 2636.41 samples; rounding each tone alone would lose 410
  // samples over 1000 tones.
  ToneLengths lengths;
  EXPECT_EQ(lengths.next(1.0f), 2636);
  int64_t total = 2636;
  for (int i = 1; i < 1000; ++i) total += lengths.next(1.0f);
  EXPECT_EQ(total, std::llround(1000 * exact_samples(1.0)));
  // Nothing for a tone of no length, and the carry is untouched by it.
  EXPECT_EQ(lengths.next(0.0f), 0);
  EXPECT_EQ(lengths.next(-3.0f), 0);
  EXPECT_EQ(lengths.next(NAN), 0);
}

// Renders until the synthesiser is idle, plus `tail` samples.
std::vector<float> render_all(ToneSynth& s, int tail) {
  std::vector<float> out;
  float block[512];
  while (!s.idle()) {
    s.render(block, 512);
    out.insert(out.end(), block, block + 512);
  }
  out.resize(out.size() + tail);
  s.render(out.data() + out.size() - tail, tail);
  return out;
}

// Index one past the last sample that is not exactly 0.
size_t sounding_end(const std::vector<float>& v) {
  size_t end = 0;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] != 0.0f) end = i + 1;
  return end;
}

TEST(ToneSynth, TonesOneAfterAnotherForExactlyTheirLength) {
  ToneSynth s;
  s.set_volume(100);
  s.queue(440.0f, 1.0f);  // 2636 samples
  s.queue(0.0f, 1.0f);    // a rest: 2637 samples (the carry rounds it up)
  s.queue(880.0f, 0.5f);  // 1318 samples
  EXPECT_EQ(s.samples_queued(), 2636 + 2637 + 1318);
  std::vector<float> first(3000);
  s.render(first.data(), 3000);
  EXPECT_EQ(s.samples_queued(), 2636 + 2637 + 1318 - 3000);
  std::vector<float> out = render_all(s, 1000);
  out.insert(out.begin(), first.begin(), first.end());
  size_t a = 2636, b = a + 2637, c = b + 1318;
  // The rest is silent and the last tone ends exactly on its sample count.
  for (size_t i = a; i < b; ++i) ASSERT_EQ(out[i], 0.0f) << i;
  EXPECT_GT(sounding_end(out), c - 10);
  EXPECT_LE(sounding_end(out), c);
  // Both tones sound at full level in their middle.
  float peak1 = 0, peak2 = 0;
  for (size_t i = 500; i < a - 500; ++i) peak1 = std::max(peak1, std::abs(out[i]));
  for (size_t i = b + 200; i < c - 200; ++i) peak2 = std::max(peak2, std::abs(out[i]));
  EXPECT_GT(peak1, 0.25f);
  EXPECT_GT(peak2, 0.25f);
}

TEST(ToneSynth, EdgesRampFromSilenceWithoutAStep) {
  ToneSynth s;
  s.set_volume(100);
  s.queue(1000.0f, 2.0f);
  std::vector<float> out = render_all(s, 0);
  size_t n = out.size();
  while (n > 0 && out[n - 1] == 0.0f) --n;
  // The first and last samples are nearly silent and the level comes up
  // over the first milliseconds instead of jumping to full swing.
  auto level = [&](size_t from, size_t count) {
    double sum = 0;
    for (size_t i = from; i < from + count; ++i) sum += std::abs(out[i]);
    return sum / count;
  };
  EXPECT_LT(std::abs(out[0]), 0.01f);
  EXPECT_LT(std::abs(out[n - 1]), 0.01f);
  double full = level(n / 2 - 240, 480);
  EXPECT_LT(level(0, 12), 0.1 * full);
  EXPECT_LT(level(n - 12, 12), 0.1 * full);
  EXPECT_GT(level(100, 48), 0.9 * full);  // and the ramp is over after 2 ms
}

TEST(ToneSynth, UnplayableFrequenciesAndMuteKeepTime) {
  struct Case {
    float frequency;
    bool muted;
    int volume;
  };
  const Case cases[] = {
      {30000.0f, false, 100}, {-5.0f, false, 100}, {440.0f, true, 100}, {440.0f, false, 0}};
  for (const Case& c : cases) {
    ToneSynth s;
    s.set_volume(c.volume);
    s.set_muted(c.muted);
    s.queue(c.frequency, 1.0f);
    s.queue(c.frequency, 1.0f);
    std::vector<float> out(5273 + 10);
    s.render(out.data(), 5272);
    EXPECT_FALSE(s.idle()) << c.frequency;  // still one sample to go
    s.render(out.data() + 5272, 11);
    EXPECT_TRUE(s.idle()) << c.frequency;
    EXPECT_EQ(sounding_end(out), 0u) << c.frequency;
  }
}

TEST(ToneSynth, BandLimitedSquareHasLittleEnergyAboveNyquistFolding) {
  // A 5 kHz square has odd harmonics at 5, 15 kHz, then 25 kHz (aliased to
  // 23 kHz) and 35 kHz (to 13 kHz). A naive square puts 3/7 of the 15 kHz
  // level at 13 kHz; the band-limited one keeps it below a tenth.
  ToneSynth s;
  s.set_volume(100);
  s.queue(5000.0f, 20.0f);
  std::vector<float> out = render_all(s, 0);
  auto magnitude = [&](double f) {
    double re = 0, im = 0;
    for (size_t i = 4000; i < 4000 + 24000; ++i) {
      double w = 2 * 3.14159265358979 * f * i / kAudioRate;
      re += out[i] * std::cos(w);
      im += out[i] * std::sin(w);
    }
    return std::hypot(re, im);
  };
  double genuine = magnitude(15000), aliased = magnitude(13000);
  EXPECT_GT(genuine, 10 * aliased);
}

}  // namespace
}  // namespace quobs::hosts
