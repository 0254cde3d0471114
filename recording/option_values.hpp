// The options lines' values as text: "25 7 10" in a recording's options
// line and in the file where the window keeps the player's options,
// "25,7,10" on the command line. And that file: written whole or not at
// all, read so that a damaged one is passed over rather than trusted.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "state/menu_roles.hpp"

namespace quobs::recording {

// "25 7 10": the values with `separator` between them.
std::string option_values_text(const OptionValues& v, char separator = ' ');

// The values of `text`: as many whole numbers as there are options lines,
// between blanks or commas, each within its line's range. Nothing when
// that is not so, with the reason in `why` ("the jump rate is 1 to 14").
std::optional<OptionValues> read_option_values(std::string_view text, std::string& why);

// The file of kept options: a comment line and the values.
std::string kept_options_text(const OptionValues& v);
// The options kept in `file`; nothing when there is none. A file that
// cannot be read or does not hold them is passed over with one line to
// `err` saying so.
std::optional<OptionValues> read_kept_options(const std::filesystem::path& file, std::ostream& err);
// Writes the options into `file` (its folder made when missing) through a
// file beside it renamed over it, so a reader finds the old values or the
// new, never half of them. False, and the reason in `why`, when it fails.
bool keep_options(const std::filesystem::path& file, const OptionValues& v, std::string& why);

}  // namespace quobs::recording
