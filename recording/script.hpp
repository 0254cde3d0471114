// Scripted input for headless runs: one event a line, times in
// milliseconds of the virtual clock.
//
//   T mouse X Y B   from T the mouse is at pixel (X, Y) with buttons B
//   T key NAME      one key: esc enter backspace left right up down space,
//                   or one printable character
//   T type TEXT     the characters of TEXT (to the end of the line), one
//                   every kTypeGapMs from T on
//
// '#' starts a comment at the start of a line or after a blank (not inside
// a `type` text, and `key #` is the key '#').
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/common/script_player.hpp"

namespace quobs::recording {

constexpr double kTypeGapMs = 50.0;

// The most an input script (--input, --playback) may hold: about twelve
// hours of recorded play.
constexpr size_t kScriptLimitBytes = size_t{64} << 20;

// The seed of a game whose script names none.
constexpr uint32_t kDefaultSeed = 1;

// The whole of an input script; UsageError naming it when it cannot be
// read, is a folder or is larger than a script can be.
std::string read_script_file(const std::string& name);

// The events in time order (events of equal time keep their order in the
// file). A malformed line throws UsageError naming FILE:LINE.
std::vector<hosts::ScriptEvent> parse_script(std::string_view text, std::string_view file_name);

// The key a script name stands for, if any.
std::optional<pc::Key> key_from_name(std::string_view name);

// An emulated time as script milliseconds that read back to at most that
// time and to no earlier poll: six decimals, a nanosecond short of it.
std::string script_time(double seconds);

// One script line (without the newline) that plays `e` back: "T mouse X Y
// B" or "T key NAME". Keys that no name stands for give "".
std::string script_line(const hosts::ScriptEvent& e);

// A recorded game starts with "# seed N": the seed it was played with.
std::string seed_line(uint32_t seed);
// The seed of a "# seed N" first line, if the script has one.
std::optional<uint32_t> script_seed(std::string_view text);

}  // namespace quobs::recording
