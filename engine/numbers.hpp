// The arithmetic every part of the game shares: 16-bit integers, single
// precision floats, and one helper each for the ways a value is cut down.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quobs {

// Storing a float into an integer: nearest integer, halves to the even one
// (2.5 -> 2, 3.5 -> 4, -0.5 -> 0). Raises overflow (6) outside 16 bits.
int16_t round_to_int16(float v);
// The same into a 32-bit integer.
int32_t round_to_int32(double v);
// Ends the run with overflow (6).
[[noreturn]] void raise_overflow();
// "floor": the largest integer not above v, as a 16-bit integer. Raises
// overflow (6) outside 16 bits. Inline, since particles and quobs take it
// many times a frame: within range, truncation is exact, and one step down
// makes it the floor of a negative value with a fraction.
inline int16_t floor_to_int16(float v) {
  if (!(v >= -32768.0f && v < 32768.0f)) raise_overflow();
  const int t = static_cast<int>(v);
  return static_cast<int16_t>(static_cast<float>(t) > v ? t - 1 : t);
}
// An integer result stored into a 16-bit variable; raises overflow (6)
// when it does not fit.
inline int16_t to_int16(int32_t v) {
  if (v < -32768 || v > 32767) raise_overflow();
  return static_cast<int16_t>(v);
}

// A number as the game shows it: a blank before zero and positive values,
// "-" before negative ones, nothing after ("5" -> " 5", -3 -> "-3").
std::string number_text(int32_t v);

// Reads the number at the start of `text` after any blanks (spaces only):
// an optional sign, decimal digits and an optional fraction, as a double;
// 0 when there is no number. There is no exponent ("2E1" is 2), and any
// other character, a tab included, ends the number.
double read_number(std::string_view text);
// read_number rounded half to even into 16 bits (overflow raises 6).
int16_t read_int16(std::string_view text);

// Uniform random numbers in [0, 1), never 1.0 in single precision. A small
// xorshift generator, so a seed gives the same run on every machine.
struct Rng {
  uint32_t state = 0x2545F491u;
  void seed(uint32_t s) { state = s ? s : 0x2545F491u; }
  float next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
  }
};

}  // namespace quobs
