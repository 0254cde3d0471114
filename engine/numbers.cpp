#include "engine/numbers.hpp"

#include <cmath>
#include <cstdlib>

#include "pc/dos.hpp"

namespace quobs {

namespace {
// Round half to even in double; nearbyint uses the default rounding mode
// (to nearest, ties to even), which the game never changes.
double half_even(double v) { return std::nearbyint(v); }
}  // namespace

int16_t round_to_int16(float v) {
  double r = half_even(static_cast<double>(v));
  if (!(r >= -32768.0 && r <= 32767.0)) pc::raise_error(pc::err::overflow, "overflow");
  return static_cast<int16_t>(r);
}

int32_t round_to_int32(double v) {
  double r = half_even(v);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) pc::raise_error(pc::err::overflow, "overflow");
  return static_cast<int32_t>(r);
}

void raise_overflow() { pc::raise_error(pc::err::overflow, "overflow"); }

std::string number_text(int32_t v) {
  if (v < 0) return std::to_string(v);
  return " " + std::to_string(v);
}

double read_number(std::string_view t) {
  size_t i = 0;
  // Only blanks (code 32) come before a number; a tab, like any other
  // character, ends it.
  while (i < t.size() && t[i] == ' ') ++i;
  const size_t start = i;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  // No exponent is read: "2E1" is 2. The digits taken are all strtod sees.
  const std::string s(t.substr(start, i - start));
  return std::strtod(s.c_str(), nullptr);
}

int16_t read_int16(std::string_view text) {
  double v = read_number(text);
  double r = half_even(v);
  if (!(r >= -32768.0 && r <= 32767.0))
    pc::raise_error(pc::err::overflow, "number outside -32768..32767");
  return static_cast<int16_t>(r);
}

}  // namespace quobs
