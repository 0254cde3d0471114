// The canonical form of a recording replays to the same game.
#include "recording/canonical.hpp"

#include <gtest/gtest.h>

#include "judge/judge_support.hpp"
#include "recording/format.hpp"

namespace quobs::testing {
namespace {

// Every line of `text` given to `edit`, which returns what replaces it.
std::string each_line(const std::string& text,
                      const std::function<std::string(const std::string&)>& edit) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline still reaches `edit`, and a text that ends in one yields no
    // extra empty line. `edit` gets the line without its newline and must supply its own.
    if (end == std::string::npos) end = text.size();
    out += edit(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

TEST(CanonicalRecording, KeepsTheGameAndDropsWhatNoReplayReads) {
  const std::string base = record([](Driver& d) { points_then_quit(d, "Ada"); });
  // Comments, blank lines, screenshot lines, blanks and carriage returns
  // about every line, every mouse line twice, and an event past the end.
  std::string noisy = each_line(base, [](const std::string& l) {
    std::string out = "  " + l + " \r\n";
    if (l.find(" mouse ") != std::string::npos) out += l + "   # again\n\n# shot 1\n";
    // The late event goes in before the end line, so only its time, not its place in the text, can
    // get it dropped.
    if (l.rfind("# end", 0) == 0) out = "99999999 key esc\n" + out;
    return out;
  });
  noisy.insert(noisy.find('\n') + 1, "# " + std::string(5000, '=') + "\n");

  const std::string canonical = recording::canonical_recording(noisy);
  EXPECT_EQ(canonical, recording::canonical_recording(base));
  // Canonicalising twice changes nothing, so a stored recording can be passed through again.
  EXPECT_EQ(recording::canonical_recording(canonical), canonical);
  // The slack is needed because the canonical form can add text, such as a missing "# table" line
  // or one key line for each typed character.
  EXPECT_LT(canonical.size(), base.size() + 64);
  EXPECT_EQ(canonical.find("# shot"), std::string::npos);
  EXPECT_EQ(canonical.find("99999999"), std::string::npos);

  const Judged sent = judge_recording(base), stored = judge_recording(canonical);
  ASSERT_EQ(sent.entries.size(), 1u);
  ASSERT_EQ(stored.entries.size(), 1u);
  EXPECT_EQ(stored.entries[0].key, sent.entries[0].key);
  EXPECT_EQ(stored.entries[0].score, sent.entries[0].score);
  EXPECT_EQ(stored.entries[0].name, "Ada");
  EXPECT_EQ(stored.flags.size(), sent.flags.size());
}

TEST(CanonicalRecording, WritesEveryEventAsOneLineThatReadsBackToItsMoment) {
  // Typed keys fall at 10 + 50k ms, so "A b" gives 10, 60 and 110, with the blank as "space".
  // Events come out in time order: 4.9e-324 and -0.0 both become 0 and keep their source order,
  // ahead of 0.001. A mouse line equal to the one before is dropped, as is an event at exactly the
  // end time, 9.
  const struct {
    const char* what;
    std::string recording;
    std::string canonical;
  } cases[] = {
      {"a typed text, one key each 50 ms",
       "# seed 3\n# table\n0.000 mouse 1 2 0\n10 type A b\n# end 500\n",
       "# seed 3\n# table\n0 mouse 1 2 0\n10 key A\n60 key space\n110 key b\n# end 500\n"},
      {"times of any precision", "# seed 3\n0.1234567890123 mouse 5 6 1 touch\n# end 7.25\n",
       "# seed 3\n# table\n0.1234567890123 mouse 5 6 1 touch\n# end 7.25\n"},
      {"times written with exponents, the smallest and a negative zero",
       "# seed 3\n1e-3 key x\n2.5E2 key y\n4.9e-324 key z\n-0.0 key w\n# end 1e3\n",
       "# seed 3\n# table\n0 key z\n0 key w\n0.001 key x\n250 key y\n# end 1000\n"},
      {"a repeated mouse line, and one at the end",
       "# seed 3\n1 mouse 5 6 0\n2 mouse 5 6 0\n3 mouse 5 6 1\n9 mouse 1 1 1\n# end 9\n",
       "# seed 3\n# table\n1 mouse 5 6 0\n3 mouse 5 6 1\n# end 9\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(recording::canonical_recording(c.recording), c.canonical);
  }
  // With neither a seed nor an end line the text is refused by exception.
  EXPECT_THROW(recording::canonical_recording("1 mouse 5 6 0\n"), recording::RecordingError);
}

}  // namespace
}  // namespace quobs::testing
