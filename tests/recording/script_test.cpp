/*
 * Checks the reader and writer of input scripts, text in which a line gives a time in milliseconds
 * and a mouse, key or type event. parse_script turns such text into events with times in seconds,
 * sorted by time; script_line and seed_line write lines that parse_script and script_seed read
 * back. The tests go from text to events, from events to text and back, and through malformed
 * lines, which must throw UsageError with the file name and line number.
 */
#include "recording/script.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording/user_input.hpp"

namespace quobs::recording {
namespace {

using Kind = hosts::ScriptEvent::Kind;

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
  // Eight lines make six events: the comment line and the empty line give none.
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].kind, Kind::mouse);
  EXPECT_EQ(events[0].x, 160);
  EXPECT_EQ(events[0].y, 100);
  EXPECT_EQ(events[1].x, -5);
  EXPECT_EQ(events[1].y, 300);
  EXPECT_EQ(events[1].buttons, 3);
  // Script times are milliseconds and event times seconds: 250 / 1000 = 0.25.
  EXPECT_DOUBLE_EQ(events[1].time, 0.25);
  EXPECT_EQ(events[2].kind, Kind::key);
  EXPECT_EQ(events[2].key.ascii, 27);
  EXPECT_EQ(events[3].key.ascii, 0);  // an extended key: zero and its scan code
  EXPECT_EQ(events[3].key.scan, 75);
  EXPECT_DOUBLE_EQ(events[3].time, 0.5005);
  // A '#' standing where the key name is due is the key itself; after a complete event, as on the
  // line for x, it starts a comment.
  EXPECT_EQ(events[4].key.ascii, '#');
  EXPECT_EQ(events[5].key.ascii, 'x');
}

TEST(Script, KeyNamesGiveTheKeysTheGameReads) {
  const std::pair<const char*, pc::Key> cases[] = {
      {"esc", {27, 1}},  {"enter", {13, 28}}, {"backspace", {8, 14}}, {"space", {32, 57}},
      {"left", {0, 75}}, {"right", {0, 77}},  {"up", {0, 72}},        {"down", {0, 80}},
      {"a", {'a', 0}},   {"Z", {'Z', 0}},     {"{", {'{', 0}},
  };
  for (const auto& [name, key] : cases) {
    SCOPED_TRACE(name);
    auto k = key_from_name(name);
    // Has to be an ASSERT, since k is dereferenced right after it.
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
  // The enter shows as '|' so that its place can be read. It ties with the blank, third at 1000 +
  // 2 * 50 = 1100 ms, and comes second because its line does.
  for (const auto& e : events) order += e.key.ascii == 13 ? '|' : static_cast<char>(e.key.ascii);
  EXPECT_EQ(order, "Al |B#1");
  EXPECT_DOUBLE_EQ(events[6].time, 1.25);
}

TEST(Script, EventsAreOrderedByTimeStably) {
  // b and d tie at 100 ms, a and c at 200 ms; each pair must keep the order of its lines.
  auto events = parse_script("200 key a\n100 key b\n200 key c\n100 key d\n", "s.txt");
  std::string order;
  for (const auto& e : events) order += static_cast<char>(e.key.ascii);
  EXPECT_EQ(order, "bdac");
}

// What a window run records reads back as the same events, each due no
// later than the moment it reached the game and after the read before it.
TEST(Script, RecordedLinesReadBackAsTheEventsAndTheSeed) {
  std::vector<hosts::ScriptEvent> events;
  auto add_key = [&](double t, pc::Key k) {
    hosts::ScriptEvent e;
    e.time = t, e.kind = Kind::key, e.key = k;
    events.push_back(e);
  };
  hosts::ScriptEvent m;
  m.time = 0, m.kind = Kind::mouse, m.x = 319, m.y = 0, m.buttons = 5;
  events.push_back(m);
  m.time = 1234 * pc::kRetracePeriod, m.x = 0, m.y = 199, m.buttons = 0;
  events.push_back(m);
  // The time is still that of the event above, so the two tie and must come back in the order
  // written.
  m.x = 17, m.y = 23, m.buttons = 1, m.touch = true;  // a finger's tap
  events.push_back(m);
  const double t = 1234 * pc::kRetracePeriod + 0.001;
  add_key(t, {27, 1});
  add_key(t + 0.001, {13, 28});
  add_key(t + 0.002, {8, 14});
  add_key(t + 0.003, {0, 72});
  add_key(t + 0.004, {0, 80});
  add_key(t + 0.005, {32, 57});
  add_key(t + 0.006, {'#', 4});
  // A third of a second has no exact decimal form in milliseconds, so the written time has to be
  // cut short.
  add_key(600.0 + 1.0 / 3, {'z', 44});
  std::string text = seed_line(4294967295u) + "\n";
  for (const hosts::ScriptEvent& e : events) text += script_line(e) + "\n";
  EXPECT_EQ(script_seed(text), 4294967295u);
  auto back = parse_script(text, "r.txt");
  ASSERT_EQ(back.size(), events.size());
  // Comparing by index works because the events were added in order of time, which the sort in
  // parse_script leaves as it is.
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(script_line(events[i]));
    // A time may lose less than a microsecond on the way through text but may not be rounded up.
    EXPECT_LE(back[i].time, events[i].time);
    EXPECT_GT(back[i].time, events[i].time - 1e-6);
    EXPECT_EQ(back[i].kind, events[i].kind);
    EXPECT_EQ(back[i].x, events[i].x);
    EXPECT_EQ(back[i].y, events[i].y);
    EXPECT_EQ(back[i].buttons, events[i].buttons);
    EXPECT_EQ(back[i].touch, events[i].touch);
    EXPECT_EQ(back[i].key.ascii, events[i].key.ascii);
    // Scan codes are compared only for keys written by name. A plain character such as 'z' goes in
    // with scan 44, but its line holds just the character.
    if (events[i].key.ascii < 32 || events[i].key.ascii == ' ') {
      EXPECT_EQ(back[i].key.scan, events[i].key.scan);
    }
  }
  // No seed line, or a malformed one: no seed.
  EXPECT_FALSE(script_seed("0 key esc\n# seed 5\n"));
  EXPECT_FALSE(script_seed("# seed five\n"));
  EXPECT_FALSE(script_seed("# seed 99999999999\n"));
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
      "10 mouse 1 2 0 touch junk",
      "10 mouse 1 2 touch",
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
      // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
      // rest of the message free.
      EXPECT_EQ(std::string(e.what()).rfind("in.txt:3: ", 0), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace quobs::recording
