/*
 * Writes and reads the comment lines that turn an input script into a recording, and digests data
 * files and whole games. Reading goes over the text twice: the script reader takes the input
 * events, then a second pass picks out the "#" lines. The digests hash lines built anew from the
 * parsed values by the same functions that write the head, so the layout of the source text does
 * not count, but a change to those functions changes the digests.
 */
#include "recording/format.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/data_files.hpp"
#include "recording/option_values.hpp"
#include "recording/script.hpp"
#include "recording/sha256.hpp"
#include "recording/user_input.hpp"
#include "recording/version.hpp"

namespace quobs::recording {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The words are views into `line`, so they last no longer than its text; parse_recording also
// relies on this to find where the option values begin.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    // Blanks at the end of a line leave nothing after them, and would otherwise add an empty word.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Empty input gives an empty vector, not a failure: a table line without hex depends on that. "1f"
// gives 1 * 16 + 15 = 31.
std::optional<std::vector<uint8_t>> bytes_of_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return out;
}

// 32 bytes as two hex digits each; capital letters are refused.
bool is_digest(std::string_view s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

// The order of data_files::shipped is part of the digest. The length goes in ahead of the bytes,
// so that bytes cannot move from one file to the next and leave the hashed text the same.
std::string data_digest(const pc::Dos& dos) {
  Sha256 sha;
  for (std::string_view name : data_files::shipped) {
    sha.add(name).add("\n");
    std::vector<uint8_t> bytes;
    bool found = false;
    try {
      bytes = dos.read_file(name);
      found = true;
    } catch (const pc::DosError&) {
    }
    if (!found) {
      // A file that is missing or cannot be read still leaves its mark, one that no decimal length
      // can equal.
      sha.add("-\n");
      continue;
    }
    sha.add(std::to_string(bytes.size())).add("\n").add(bytes.data(), bytes.size());
  }
  return sha.hex();
}

std::vector<uint8_t> current_table(const pc::Dos& dos) {
  std::vector<uint8_t> bytes;
  try {
    if (dos.exists(data_files::high_scores)) bytes = dos.read_file(data_files::high_scores);
  } catch (const pc::DosError&) {
    // A table the game cannot read stops it on the error screen; the
    // recording then says there was none.
    bytes.clear();
  }
  // parse_recording refuses a longer table, so a head written without this cut might not read
  // back.
  if (bytes.size() > kRecordedTableBytes) bytes.resize(kRecordedTableBytes);
  return bytes;
}

std::string game_line(std::string_view version, std::string_view digest) {
  return "# game quobs " + std::string(version) + " data " + std::string(digest);
}

std::string table_line(const std::vector<uint8_t>& table) {
  std::string hex = hex_of(table.data(), table.size());
  return hex.empty() ? "# table" : "# table " + hex;
}

std::string options_line(const OptionValues& v) { return "# options " + option_values_text(v); }

std::string recording_head(uint32_t seed, const pc::Dos& dos,
                           const std::optional<OptionValues>& options) {
  std::string head = seed_line(seed) + "\n" + game_line(game_version(), data_digest(dos)) + "\n" +
                     table_line(current_table(dos)) + "\n";
  if (options) head += options_line(*options) + "\n";
  return head;
}

bool starts_as_recording(std::string_view text) {
  if (!script_seed(text)) return false;
  bool in_head = true, game = false;
  for_each_line(text, [&](int line_number, std::string_view line) {
    // The callback cannot stop the loop, so once the head is over the remaining lines are passed
    // by here.
    if (!in_head || line_number == 1) return;
    std::vector<std::string_view> w = words_of(line);
    if (w.empty()) return;
    // A comment such as "#note" does not end the head, though a game line needs its "#" as a
    // separate word.
    if (w[0] != "#" && w[0].front() != '#') {
      in_head = false;
      return;
    }
    if (w.size() >= 2 && w[0] == "#" && w[1] == "game") game = true;
  });
  return game;
}

Recording parse_recording(std::string_view text, EndLine end) {
  Recording r;
  auto seed = script_seed(text);
  if (!seed) throw RecordingError("line 1: a recording starts with '# seed N'");
  r.seed = *seed;
  try {
    // The script reader's UsageError is turned into a RecordingError, so that callers have one
    // type to catch for a bad recording.
    r.events = parse_script(text, "recording");
  } catch (const UsageError& e) {
    throw RecordingError(e.what());
  }
  // An empty table is valid, so r.table alone cannot show that a table line was already seen.
  bool has_table = false, has_end = false;
  for_each_line(text, [&](int line_number, std::string_view line) {
    std::vector<std::string_view> w = words_of(line);
    // Input lines were read above. Comments whose second word is none of those below, such as "#
    // shot", are passed over.
    if (w.size() < 2 || w[0] != "#") return;
    // This always throws; the code after each call relies on it, for instance when it dereferences
    // `bytes`.
    auto fail = [&](const std::string& why) {
      throw RecordingError("recording:" + std::to_string(line_number) + ": " + why);
    };
    if (w[1] == "game") {
      if (r.has_game_line) fail("a second game line");
      // The count is tested first, so the indexes after it exist. A version with a blank in it
      // would make seven words and be refused.
      if (w.size() != 6 || w[2] != "quobs" || w[4] != "data" || !is_digest(w[5]))
        fail("the game line is '# game quobs VERSION data DIGEST'");
      r.has_game_line = true;
      r.version = std::string(w[3]);
      r.data_digest = std::string(w[5]);
    } else if (w[1] == "table") {
      if (has_table) fail("a second table line");
      if (w.size() > 3) fail("the table line is '# table HEX'");
      auto bytes = bytes_of_hex(w.size() == 3 ? w[2] : std::string_view());
      if (!bytes || bytes->size() > kRecordedTableBytes)
        fail("the table is at most " + std::to_string(kRecordedTableBytes) + " bytes in hex");
      has_table = true;
      r.table = std::move(*bytes);
    } else if (w[1] == "options") {
      if (r.options) fail("a second options line");
      std::string why;
      // Takes everything from the first value to the end of the line: "# options 3 2 1" gives "3 2
      // 1".
      const std::string_view values =
          w.size() > 2 ? std::string_view(w[2].data(), line.data() + line.size() - w[2].data())
                       : std::string_view();
      // Blanks alone between the values, as the game writes them.
      r.options = values.find(',') == std::string_view::npos ? read_option_values(values, why)
                                                             : std::nullopt;
      if (!r.options)
        fail("the options line is '# options L1 L2 L3'" + (why.empty() ? "" : ": " + why));
    } else if (w[1] == "end") {
      if (has_end) fail("a second end line");
      auto ms = w.size() == 3 ? parse_number<double>(w[2]) : std::nullopt;
      // An infinite or NaN end time is refused along with a negative one.
      if (!ms || !std::isfinite(*ms) || *ms < 0) fail("the end line is '# end MS'");
      has_end = true;
      r.end_ms = *ms;
    }
  });
  // With an optional end line, end_ms stays 0 when there is none; has_end_line tells that from a
  // run that ended at 0.
  r.has_end_line = has_end;
  if (!has_end && end == EndLine::required)
    throw RecordingError("a recording ends with '# end MS'");
  return r;
}

namespace {

// The seed, the table and every input up to `until_ms`, then `last`.
std::string digest_of(const Recording& r, double until_ms, const std::string& last) {
  Sha256 sha;
  sha.add("seed " + std::to_string(r.seed) + "\n");
  sha.add(table_line(r.table)).add("\n");
  // A game started on the menu file's own options digests as it always has.
  if (r.options) sha.add(options_line(*r.options)).add("\n");
  for (const hosts::ScriptEvent& e : r.events) {
    // Event times are in seconds and the limit in milliseconds: an event at 1.5 is kept for a
    // limit of 1500 and stops the loop for 1499. Stopping at the first late event needs the events
    // in time order.
    if (e.time * 1000.0 > until_ms) break;
    sha.add(script_line(e)).add("\n");
  }
  // The last line starts with "end" or "until", so a whole game and a part of it hash different
  // text even at the same moment.
  sha.add(last + "\n");
  return sha.hex();
}

}  // namespace

std::string game_digest(const Recording& r) {
  // No event time exceeds infinity, so events later than end_ms are hashed as well.
  return digest_of(r, std::numeric_limits<double>::infinity(),
                   "end " + script_time(r.end_ms / 1000.0));
}

std::string game_digest_until(const Recording& r, double until_ms) {
  return digest_of(r, until_ms, "until " + script_time(until_ms / 1000.0));
}

}  // namespace quobs::recording
