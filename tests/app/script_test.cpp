#include "app/lib/script.hpp"

#include <gtest/gtest.h>

#include <string>

#include "app/lib/options.hpp"

namespace quobs::app {
namespace {

using Kind = pc::ScriptEvent::Kind;

TEST(Script, ParsesEventsCommentsAndKeyNames) {
  auto events = parse_script(
      "# a comment line\r\n"
      "\n"
      "0 mouse 160 100 0\r\n"
      "  250 mouse -5 300 3   # buttons both\n"
      "500 key esc\n"
      "500.5 key left\n"
      "600 key #\n"
      "700 key x # the letter\n",
      "s.txt");
  // Stops the test when the count is off, since the indexing below would otherwise run past the
  // end.
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].kind, Kind::mouse);
  EXPECT_EQ(events[0].x, 160);
  EXPECT_EQ(events[0].y, 100);
  // Positions outside the picture are kept as written, not clamped.
  EXPECT_EQ(events[1].x, -5);
  EXPECT_EQ(events[1].y, 300);
  EXPECT_EQ(events[1].buttons, 3);
  EXPECT_DOUBLE_EQ(events[1].time, 0.25);
  EXPECT_EQ(events[2].kind, Kind::key);
  EXPECT_EQ(events[2].key.ascii, 27);
  EXPECT_EQ(events[3].key.ascii, 0);  // an extended key: zero and its scan code
  EXPECT_EQ(events[3].key.scan, 75);
  EXPECT_DOUBLE_EQ(events[3].time, 0.5005);
  // A # standing where the key name belongs is the key itself; the one after "key x" starts a
  // comment.
  EXPECT_EQ(events[4].key.ascii, '#');
  EXPECT_EQ(events[5].key.ascii, 'x');
}

TEST(Script, KeyNamesGiveTheKeysTheGameReads) {
  // Named keys carry their scan code, while a single character has scan 0 and keeps its case.
  const std::pair<const char*, pc::Key> cases[] = {
      {"esc", {27, 1}},  {"enter", {13, 28}}, {"backspace", {8, 14}}, {"space", {32, 57}},
      {"left", {0, 75}}, {"right", {0, 77}},  {"up", {0, 72}},        {"down", {0, 80}},
      {"a", {'a', 0}},   {"Z", {'Z', 0}},     {"{", {'{', 0}},
  };
  for (const auto& [name, key] : cases) {
    SCOPED_TRACE(name);
    auto k = key_from_name(name);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->ascii, key.ascii);
    EXPECT_EQ(k->scan, key.scan);
  }
  EXPECT_FALSE(key_from_name("escape"));
  EXPECT_FALSE(key_from_name(""));
}

TEST(Script, TypeSpreadsCharactersAndKeepsBlanksAndHashes) {
  auto events = parse_script("1000 type Al B#1\n1100 key enter\n", "s.txt");
  // A, l, blank, B, #, 1 at 1000, 1050, ... 1250; the enter at 1100 sorts
  // in among them by time.
  ASSERT_EQ(events.size(), 7u);
  std::string order;
  for (const auto& e : events) order += e.key.ascii == 13 ? '|' : static_cast<char>(e.key.ascii);
  // The typed blank and the enter are both due at 1100 ms; the blank comes first because its line
  // does.
  EXPECT_EQ(order, "Al |B#1");
  EXPECT_DOUBLE_EQ(events[6].time, 1.25);
}

TEST(Script, EventsAreOrderedByTimeStably) {
  auto events = parse_script("200 key a\n100 key b\n200 key c\n100 key d\n", "s.txt");
  std::string order;
  for (const auto& e : events) order += static_cast<char>(e.key.ascii);
  // Sorting by time must keep the file's order among equals: b and d at 100, then a and c at 200.
  EXPECT_EQ(order, "bdac");
}

TEST(Script, MalformedLineNamesFileAndLine) {
  const char* bad[] = {
      "mouse 1 2 0",       // no time
      "-5 key a",          // negative time
      "1e400 key a",       // not finite
      "10",                // no event
      "10 click 1 2",      // unknown event
      "10 mouse 1 2",      // missing buttons
      "10 mouse 1 two 0",  // bad number
      "10 mouse 1 2 8",    // buttons out of range
      "10 mouse 1 2 0 junk",
      "10 key",         // no key name
      "10 key escape",  // unknown name
      "10 key a b",
      "10 type",  // no text
      "10 type ",
  };
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    std::string text = std::string("0 mouse 0 0 0\n# fine\n") + line + "\n";
    try {
      parse_script(text, "in.txt");
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("in.txt:3: ", 0), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace quobs::app
