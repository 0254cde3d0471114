#include "platform/numbers.hpp"

#include <gtest/gtest.h>

#include <string>

#include "pc/dos.hpp"
#include "support/error_of.hpp"

namespace quobs {
namespace {

using testing::error_of;

// The one reader behind every number of the menu and wave files.
TEST(ReadNumber, BlanksSignDigitsAndFraction) {
  struct Case {
    std::string text;
    double want;
  };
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
  for (const Case& c : cases) EXPECT_EQ(read_number(c.text), c.want) << '"' << c.text << '"';
}

TEST(ReadNumber, Int16RoundsHalfToEvenAndRaisesOverflow) {
  struct Case {
    std::string text;
    int want;  // the value, or the error number when `error` is set
    bool error = false;
  };
  const Case cases[] = {
      {"2.5", 2},           {"3.5", 4},         {"-0.5", 0},         {"-2.5", -2},
      {"32767", 32767},     {"-32768", -32768}, {"1E5", 1},          {"32767.4", 32767},
      {"32768", pc::err::overflow, true},       {"-32769", pc::err::overflow, true},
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
