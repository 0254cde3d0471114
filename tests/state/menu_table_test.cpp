#include "state/menu_table.hpp"

#include <gtest/gtest.h>

#include "support/error_of.hpp"

namespace quobs {
namespace {

using testing::error_of;

constexpr int kOk = -1;  // no error

// What the engine reads from a line, read when the line is written. A
// field that cannot be read keeps its error until it is used: the line
// itself is written without one.
TEST(MenuTable, ReadsALinesPartsWhenItsTextIsWritten) {
  struct Case {
    const char* text;
    const char* label;
    int link, option;
    int value, value_error;
    int min, min_error, max, max_error;
  } cases[] = {
      {"Quobs/\\1-99:25", "Quobs", 0, 6, 25, kOk, 1, kOk, 99, kOk},
      {"Play>MENU2", "Play", 5, 0, 0, kOk, 0, kOk, 0, kOk},
      {"Resume", "Resume", 0, 0, 0, kOk, 0, kOk, 0, kOk},
      {"12abc", "12abc", 0, 0, 12, kOk, 0, kOk, 0, kOk},
      // a link cuts the label first; a marker after it is part of the link
      {"Go>MENU3/\\1-9:5", "Go", 3, 0, 5, kOk, 0, kOk, 0, kOk},
      {"Z/\\1-9:5>MENU4", "Z", 9, 2, 5, kOk, 1, kOk, 9, kOk},
      // the first "-" of the whole text counts, one in the label too: the
      // minimum then has a negative length, the maximum reads the label
      {"Fast-mode/\\1-9:5", "Fast-mode", 0, 10, 5, kOk, 0, pc::err::illegal_function_call, 0, kOk},
      // ":" before "-": the maximum has a negative length
      {"a:3/\\1-9", "a:3", 0, 4, 3, kOk, 1, kOk, 0, pc::err::illegal_function_call},
      // numbers beyond 16 bits
      {"Big/\\1-99999:5", "Big", 0, 4, 5, kOk, 1, kOk, 0, pc::err::overflow},
      {"Big/\\1-9:99999", "Big", 0, 4, 0, pc::err::overflow, 1, kOk, 9, kOk},
  };
  for (const Case& c : cases) {
    MenuTable t;
    t.set_text(9, 1, c.text);
    const LineParts& p = t.line(9, 1);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(p.text, c.text);
    EXPECT_EQ(p.label, c.label);
    EXPECT_EQ(p.link, c.link);
    EXPECT_EQ(p.option, c.option);
    EXPECT_EQ(error_of([&] { EXPECT_EQ(p.value.get(), c.value); }), c.value_error);
    if (c.option == 0) continue;
    EXPECT_EQ(error_of([&] { EXPECT_EQ(p.min.get(), c.min); }), c.min_error);
    EXPECT_EQ(error_of([&] { EXPECT_EQ(p.max.get(), c.max); }), c.max_error);
  }
}

// A plain line is drawn as it stands; writing the line again decides anew.
TEST(MenuTable, APlainLineHasNoLinkOrOptionUntilWrittenAsAMenuLine) {
  MenuTable t;
  t.set_plain_text(11, 2, "Z/\\>MENU2    100");
  EXPECT_TRUE(t.plain(11, 2));
  EXPECT_EQ(t.line(11, 2).label, "Z/\\>MENU2    100");
  EXPECT_EQ(t.line(11, 2).link, 0);
  EXPECT_EQ(t.line(11, 2).option, 0);

  t.set_text(11, 2, "Z/\\>MENU2    100");
  EXPECT_FALSE(t.plain(11, 2));
  EXPECT_EQ(t.line(11, 2).label, "Z");
  EXPECT_EQ(t.line(11, 2).link, 4);
}

TEST(MenuTable, LinesOutsideTheTableAreSubscriptErrors) {
  MenuTable t;
  for (auto [menu, line] : {std::pair{0, 1}, {12, 1}, {1, -1}, {1, 11}}) {
    EXPECT_EQ(error_of([&] { t.set_text(menu, line, "x"); }), pc::err::subscript_out_of_range);
    EXPECT_EQ(error_of([&] { (void)t.line(menu, line); }), pc::err::subscript_out_of_range);
  }
}

}  // namespace
}  // namespace quobs
