/*
 * Turns the three option values into text and back, and keeps them in a small file between runs.
 * Reading text and saving report failure through `why` and the return value, while
 * read_kept_options writes its reason to a stream and goes on without values. What keep_options
 * writes is what read_kept_options takes: a comment and one line of values.
 */
#include "recording/option_values.hpp"

#include <fstream>
#include <system_error>
#include <vector>

#include "recording/user_input.hpp"

namespace fs = std::filesystem;

namespace quobs::recording {

namespace {

// What each value is, in the order of kOptionDefaults.
constexpr std::string_view kOptionNames[] = {"the challenge's quobs", "the jump rate",
                                             "the gravity"};
// A name is looked up by the index of its value, so a value added without a name must not compile.
static_assert(std::size(kOptionNames) == std::tuple_size_v<OptionValues>);

// Bounds what a kept-options file is read for: it holds one short line.
constexpr size_t kKeptFileBytes = 4096;

}  // namespace

std::string option_values_text(const OptionValues& v, char separator) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i > 0) out += separator;
    out += std::to_string(v[i]);
  }
  return out;
}

std::optional<OptionValues> read_option_values(std::string_view text, std::string& why) {
  std::vector<std::string_view> words;
  size_t i = 0;
  // Commas separate like blanks, and a run of either counts as one: "3, 2,1" gives three words.
  auto between = [](char c) { return c == ' ' || c == '\t' || c == ','; };
  while (i < text.size()) {
    while (i < text.size() && between(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !between(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  OptionValues v{};
  if (words.size() != v.size()) {
    why = "the options are " + std::to_string(v.size()) +
          " whole numbers: the challenge's quobs, the jump rate and the gravity";
    return std::nullopt;
  }
  for (size_t k = 0; k < v.size(); ++k) {
    const OptionDefault& d = kOptionDefaults[k];
    const std::optional<int> n = parse_number<int>(words[k]);
    if (!n || *n < d.lowest || *n > d.highest) {
      why = std::string(kOptionNames[k]) + " is a whole number from " + std::to_string(d.lowest) +
            " to " + std::to_string(d.highest) + ", not '" + std::string(words[k]) + "'";
      return std::nullopt;
    }
    // The range test above keeps this cast exact as long as the bounds in kOptionDefaults fit an
    // int16_t.
    v[k] = static_cast<int16_t>(*n);
  }
  return v;
}

std::string kept_options_text(const OptionValues& v) {
  return "# the options last applied: challenge quobs, jump rate, gravity\n" +
         option_values_text(v) + "\n";
}

std::optional<OptionValues> read_kept_options(const fs::path& file, std::ostream& err) {
  std::error_code ec;
  // Having no file is the normal first case and gives no message, unlike the failures below.
  if (!fs::exists(file, ec)) return std::nullopt;
  auto pass_over = [&](const std::string& why) {
    err << "zavid: the options kept in " << escaped_for_terminal(file.string()) << " are not used ("
        << escaped_for_terminal(why) << ")\n";
    return std::nullopt;
  };
  std::ifstream in(file, std::ios::binary);
  // One byte over the limit, so that a file of 4097 bytes or more can be told from one of exactly
  // 4096.
  std::string text(kKeptFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer sets the fail and end flags, so only bad() shows a real read
  // error.
  if (in.bad() || !in.is_open()) return pass_over("it cannot be read");
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kKeptFileBytes) return pass_over("it is far longer than options are");
  std::optional<std::string_view> values;
  bool more = false;
  for_each_line(text, [&](int, std::string_view line) {
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') return;
    // A second line of values makes the file ambiguous, and it is refused as a whole below.
    if (values) more = true;
    values = line;
  });
  if (!values) return pass_over("it holds no values");
  if (more) return pass_over("it holds more than one line of values");
  std::string why;
  std::optional<OptionValues> v = read_option_values(*values, why);
  if (!v) return pass_over(why);
  return v;
}

bool keep_options(const fs::path& file, const OptionValues& v, std::string& why) {
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  fs::path temp = file;
  // The text goes to a file beside the real one and is then renamed over it, so a failed write
  // leaves the old options as they were.
  temp += ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << kept_options_text(v);
    // Pushes the text out now, so that a full disk shows in the test below and not after it.
    out.flush();
    if (!out) {
      fs::remove(temp, ec);
      why = "cannot write " + temp.string();
      return false;
    }
  }
  fs::rename(temp, file, ec);
  if (ec) {
    // The message is built first, because the remove below overwrites `ec`.
    why = "cannot put " + file.string() + " in place: " + ec.message();
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace quobs::recording
