// The arithmetic core: rounding and cutting floats into 16 and 32 bits,
// the overflow they raise, numbers as text and read from text, and the
// random sequence.
#include "engine/numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "pc/dos.hpp"
#include "support/error_of.hpp"

namespace quobs {
namespace {

using testing::error_of;

constexpr int kOverflow = pc::err::overflow;
constexpr int kNone = -1;
const float kNan = std::numeric_limits<float>::quiet_NaN();

TEST(Numbers, RoundToInt16IsHalfToEvenAndRaisesOverflowOutside16Bits) {
  struct Case {
    float in;
    int16_t out;
  };
  for (const Case& c : std::vector<Case>{{0.5f, 0},
                                         {1.5f, 2},
                                         {2.5f, 2},
                                         {3.5f, 4},
                                         {-0.5f, 0},
                                         {-1.5f, -2},
                                         {-2.5f, -2},
                                         {2.4999998f, 2},
                                         {-2.6f, -3},
                                         {32767.4f, 32767},
                                         {-32768.5f, -32768}}) {
    EXPECT_EQ(round_to_int16(c.in), c.out) << c.in;
  }
  for (float in : {32767.5f, -32768.6f, 1e9f, -1e9f, kNan, INFINITY})
    EXPECT_EQ(error_of([&] { round_to_int16(in); }), kOverflow) << in;
}

TEST(Numbers, FloorToInt16CutsDownAndRaisesOverflowOutside16Bits) {
  struct Case {
    float in;
    int16_t out;
  };
  for (const Case& c : std::vector<Case>{{2.9f, 2},
                                         {-0.5f, -1},
                                         {-1.0f, -1},
                                         {0.0f, 0},
                                         {32767.9f, 32767},
                                         {-32768.0f, -32768}}) {
    EXPECT_EQ(floor_to_int16(c.in), c.out) << c.in;
  }
  for (float in : {32768.0f, -32768.1f, kNan})
    EXPECT_EQ(error_of([&] { floor_to_int16(in); }), kOverflow) << in;
}

TEST(Numbers, IntegerResultsMustFitTheirVariables) {
  EXPECT_EQ(to_int16(32767), 32767);
  EXPECT_EQ(to_int16(-32768), -32768);
  EXPECT_EQ(error_of([] { to_int16(32768); }), kOverflow);
  EXPECT_EQ(error_of([] { to_int16(-32769); }), kOverflow);

  EXPECT_EQ(round_to_int32(2.5), 2);
  EXPECT_EQ(round_to_int32(-3.5), -4);
  EXPECT_EQ(round_to_int32(2147483647.4), 2147483647);
  EXPECT_EQ(round_to_int32(-2147483648.5), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(error_of([] { round_to_int32(2147483647.5); }), kOverflow);
  EXPECT_EQ(error_of([] { round_to_int32(std::nan("")); }), kOverflow);
  EXPECT_EQ(error_of([] { round_to_int32(1.0); }), kNone);
}

TEST(Numbers, TextHasOneSignPlaceAndNothingAfter) {
  EXPECT_EQ(number_text(0), " 0");
  EXPECT_EQ(number_text(5), " 5");
  EXPECT_EQ(number_text(-3), "-3");
  EXPECT_EQ(number_text(2147483647), " 2147483647");
  EXPECT_EQ(number_text(std::numeric_limits<int32_t>::min()), "-2147483648");
}

// The sequence is part of what makes a seeded run replayable: a headless
// run with --seed must give the same game on every machine and build.
TEST(Random, SequenceOfASeedIsFixed) {
  struct Case {
    uint32_t seed;
    std::vector<float> first;
  };
  for (const Case& c :
       std::vector<Case>{{1,
                          {6.29425048828125e-05f, 0.015747427940368652f, 0.6164040565490723f,
                           0.07161861658096313f, 0.5584883093833923f}},
                         {12345,
                          {0.7769386768341064f, 0.395172655582428f, 0.6557702422142029f,
                           0.4552956223487854f, 0.16736847162246704f}}}) {
    Rng rng;
    rng.seed(c.seed);
    for (size_t i = 0; i < c.first.size(); ++i)
      EXPECT_EQ(rng.next(), c.first[i]) << "seed " << c.seed << " draw " << i;
  }
}

TEST(Random, SeedZeroIsTheDefaultSeedAndDrawsStayBelowOne) {
  Rng unseeded, zero;
  zero.seed(0);
  EXPECT_EQ(unseeded.next(), 0.8794664144515991f);
  EXPECT_EQ(zero.next(), 0.8794664144515991f);
  for (int i = 0; i < 100000; ++i) {
    const float v = zero.next();
    ASSERT_GE(v, 0.0f);
    ASSERT_LT(v, 1.0f);
  }
}

// The one reader behind every number of the menu and wave files.
TEST(ReadNumber, BlanksSignDigitsAndFraction) {
  struct Case {
    std::string text;
    double want;
  };
  // One case a line, each with why it reads as it does.
  // clang-format off
  const Case cases[] = {
      {"30", 30},
      {"   30", 30},        // blanks before the number are skipped
      {"-7", -7},
      {"+7", 7},
      {" -2.75", -2.75},
      {".5", 0.5},
      {"5.", 5},
      {"12abc", 12},        // the number ends at the first other character
      {"3 4", 3},
      {"1-99", 1},          // a "-" after digits ends the number
      {"2E1", 2},           // no exponent
      {"1D1", 1},
      {"1e5", 1},
      {"2.5e+3", 2.5},
      {"\t30", 0},          // a tab is not a blank: it ends the number
      {"30\t5", 30},
      {" \t30", 0},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {".", 0},
      {"- 5", 0},           // no blanks between the sign and the digits
      {"--5", 0},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(read_number(c.text), c.want) << '"' << c.text << '"';
}

TEST(ReadNumber, Int16RoundsHalfToEvenAndRaisesOverflow) {
  struct Case {
    std::string text;
    int want;  // the value, or the error number when `error` is set
    bool error = false;
  };
  const Case cases[] = {
      {"2.5", 2},
      {"3.5", 4},
      {"-0.5", 0},
      {"-2.5", -2},
      {"32767", 32767},
      {"-32768", -32768},
      {"1E5", 1},
      {"32767.4", 32767},
      {"32768", pc::err::overflow, true},
      {"-32769", pc::err::overflow, true},
      {"99999999999999999999", pc::err::overflow, true},
  };
  for (const Case& c : cases) {
    if (c.error) {
      EXPECT_EQ(error_of([&] { read_int16(c.text); }), c.want) << c.text;
    } else {
      EXPECT_EQ(read_int16(c.text), c.want) << c.text;
    }
  }
}

}  // namespace
}  // namespace quobs
