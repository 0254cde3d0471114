// A program's options as one table, each option's name, value, default
// and help in one place: read from the command line ("--name value",
// "--name=value", a flag alone; -h for --help) and written out as the
// help, so that the two never drift. The game's command line and the
// online table's server both use it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recording/user_input.hpp"

namespace quobs::recording {

template <class Target>
struct OptionSpec {
  std::string_view name;
  std::string_view value_name;  // empty for a flag
  std::string_view default_text;
  std::string_view help;
  bool in_config = false;  // also a key of a configuration file
  // For a flag, value is "yes" or "no".
  std::function<void(Target&, std::string_view value)> set;
};

template <class Target>
const OptionSpec<Target>* find_option(const std::vector<OptionSpec<Target>>& specs,
                                      std::string_view name) {
  for (const OptionSpec<Target>& s : specs)
    if (s.name == name) return &s;
  return nullptr;
}

// Applies command-line arguments (without the program's name) to `target`
// in order. Throws UsageError naming the argument at fault.
template <class Target>
void apply_options(const std::vector<OptionSpec<Target>>& specs, Target& target,
                   const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "-h") arg = "--help";
    if (arg.size() < 3 || arg.substr(0, 2) != "--")
      throw UsageError("unexpected argument '" + std::string(arg) + "' (see --help)");
    std::string_view name = arg.substr(2);
    std::optional<std::string_view> inline_value;
    if (auto eq = name.find('='); eq != std::string_view::npos) {
      inline_value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const OptionSpec<Target>* spec = find_option(specs, name);
    if (!spec) throw UsageError("unknown option '" + std::string(arg) + "' (see --help)");
    if (spec->value_name.empty()) {
      if (inline_value) throw UsageError("option --" + std::string(name) + " takes no value");
      spec->set(target, "yes");
      continue;
    }
    std::string_view value;
    if (inline_value) {
      value = *inline_value;
    } else {
      if (i + 1 >= args.size())
        throw UsageError("option --" + std::string(name) + " needs a value " +
                         std::string(spec->value_name));
      value = args[++i];
    }
    spec->set(target, value);
  }
}

// The option's line of the help: "  --name VALUE", its help from the 31st
// column, and its default.
template <class Target>
std::string help_line(const OptionSpec<Target>& s) {
  std::string line = "  --" + std::string(s.name);
  if (!s.value_name.empty()) line += " " + std::string(s.value_name);
  if (line.size() < 30)
    line.resize(30, ' ');
  else
    line += "  ";
  line += s.help;
  if (!s.default_text.empty()) line += " [default: " + std::string(s.default_text) + "]";
  return line + "\n";
}

}  // namespace quobs::recording
