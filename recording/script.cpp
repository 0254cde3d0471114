/*
 * Turns script text into timed events and events back into script lines. parse_script takes a line
 * apart word by word, next_word shortening the view it reads from, and sorts all events by time at
 * the end. script_line and seed_line write what parse_script and script_seed read back, and both
 * directions look keys up in kNamedKeys. Times are seconds in the events but milliseconds in the
 * text. The first malformed line throws, so a partial list is never returned.
 */
#include "recording/script.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "pc/keyboard.hpp"
#include "recording/user_input.hpp"

namespace quobs::recording {

namespace {

struct NamedKey {
  std::string_view name;
  pc::Key key;
};

constexpr NamedKey kNamedKeys[] = {
    {"esc", pc::keys::escape},  {"enter", pc::keys::enter}, {"backspace", pc::keys::backspace},
    {"space", pc::keys::space}, {"left", pc::keys::left},   {"right", pc::keys::right},
    {"up", pc::keys::up},       {"down", pc::keys::down},
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Splits off the next blank-separated word of `rest`.
std::string_view next_word(std::string_view& rest) {
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  size_t n = 0;
  while (n < rest.size() && !is_blank(rest[n])) ++n;
  // Empty when no word is left; callers take that as a missing field.
  std::string_view word = rest.substr(0, n);
  rest.remove_prefix(n);
  return word;
}

// True when only blanks or a comment are left.
bool only_comment_left(std::string_view rest) {
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  return rest.empty() || rest.front() == '#';
}

// Printable ASCII only, with scan code 0; script_line therefore matches such keys by their
// character alone.
std::optional<pc::Key> char_key(unsigned char c) {
  if (c < 32 || c > 126) return std::nullopt;
  return pc::Key{c, 0};
}

}  // namespace

std::optional<pc::Key> key_from_name(std::string_view name) {
  for (const NamedKey& k : kNamedKeys)
    if (k.name == name) return k.key;
  if (name.size() == 1) return char_key(static_cast<unsigned char>(name[0]));
  return std::nullopt;
}

std::string read_script_file(const std::string& name) {
  return read_user_file(name, kScriptLimitBytes, "input script");
}

// Rounding down and taking one nanosecond off keeps the text below the time given: 0.25 s is
// 250000000 ns, less one, written "249.999999". Time 0 would go negative and becomes "0".
std::string script_time(double seconds) {
  double ns = std::floor(seconds * 1e9) - 1.0;
  if (ns < 0) return "0";
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.6f", ns / 1e6);
  return buf;
}

std::string script_line(const hosts::ScriptEvent& e) {
  std::string t = script_time(e.time);
  if (e.kind == hosts::ScriptEvent::Kind::mouse)
    return t + " mouse " + std::to_string(e.x) + " " + std::to_string(e.y) + " " +
           std::to_string(e.buttons) + (e.touch ? " touch" : "");
  // Names are tried before characters, so a space is written "space"; a bare blank would read back
  // as a missing name. The scan code decides only for keys without a character, whose ascii is 0.
  for (const NamedKey& k : kNamedKeys)
    if (k.key.ascii == e.key.ascii && (k.key.ascii != 0 || k.key.scan == e.key.scan))
      return t + " key " + std::string(k.name);
  if (char_key(e.key.ascii)) return t + " key " + std::string(1, static_cast<char>(e.key.ascii));
  return {};
}

std::string seed_line(uint32_t seed) { return "# seed " + std::to_string(seed); }

std::optional<uint32_t> script_seed(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string_view rest = line;
  // Each next_word call uses up a word, so the order of these tests matters. "# seed 7 # note"
  // gives 7, while "#seed 7" gives nothing because its first word is "#seed".
  if (next_word(rest) != "#" || next_word(rest) != "seed") return std::nullopt;
  auto seed = parse_number<uint32_t>(next_word(rest));
  if (!seed || !only_comment_left(rest)) return std::nullopt;
  return seed;
}

std::vector<hosts::ScriptEvent> parse_script(std::string_view text, std::string_view file_name) {
  std::vector<hosts::ScriptEvent> events;
  for_each_line(text, [&](int line_number, std::string_view line) {
    // Leaves by throwing, which is why the values checked below can be dereferenced without
    // another test.
    auto fail = [&](const std::string& why) -> void {
      throw UsageError(std::string(file_name) + ":" + std::to_string(line_number) + ": " + why);
    };
    if (only_comment_left(line)) return;

    std::string_view rest = line;
    std::string_view time_word = next_word(rest);
    auto ms = parse_number<double>(time_word);
    // parse_number also accepts "inf" and "nan", which would spoil the sort by time.
    if (!ms || !std::isfinite(*ms) || *ms < 0) fail("bad time '" + std::string(time_word) + "'");
    double t = *ms / 1000.0;
    std::string_view verb = next_word(rest);

    if (verb == "mouse") {
      hosts::ScriptEvent e;
      e.time = t;
      e.kind = hosts::ScriptEvent::Kind::mouse;
      std::string_view xs = next_word(rest), ys = next_word(rest), bs = next_word(rest);
      auto x = parse_number<int>(xs), y = parse_number<int>(ys);
      auto b = parse_number<int>(bs);
      if (!x || !y || *x < -32768 || *x > 32767 || *y < -32768 || *y > 32767)
        fail("mouse needs X Y B");
      if (!b || *b < 0 || *b > 7) fail("bad mouse buttons '" + std::string(bs) + "' (0..7)");
      // Looks ahead on a copy, so that a word other than "touch" is still in `rest` for the
      // comment check.
      std::string_view after = rest;
      if (next_word(after) == "touch") {
        e.touch = true;
        rest = after;
      }
      if (!only_comment_left(rest)) fail("unexpected text after the mouse buttons");
      e.x = *x, e.y = *y, e.buttons = static_cast<uint16_t>(*b);
      events.push_back(e);
    } else if (verb == "key") {
      std::string_view name = next_word(rest);
      auto key = key_from_name(name);
      if (!key) fail(name.empty() ? "key needs a name" : "unknown key '" + std::string(name) + "'");
      if (!only_comment_left(rest)) fail("unexpected text after the key name");
      hosts::ScriptEvent e;
      e.time = t;
      e.kind = hosts::ScriptEvent::Kind::key;
      e.key = *key;
      events.push_back(e);
    } else if (verb == "type") {
      // The text starts after the one blank that follows the word.
      if (rest.size() < 2) fail("type needs a text");
      // Drops just the one separating blank: further blanks, and any '#', are typed as keys.
      std::string_view typed = rest.substr(1);
      for (size_t i = 0; i < typed.size(); ++i) {
        auto key = char_key(static_cast<unsigned char>(typed[i]));
        if (!key) fail("type text holds a character that is not printable");
        hosts::ScriptEvent e;
        // Spaced from the line's own time: with T 100 the third character (i = 2) falls at 200 ms,
        // or 0.2 s.
        e.time = (*ms + kTypeGapMs * static_cast<double>(i)) / 1000.0;
        e.kind = hosts::ScriptEvent::Kind::key;
        e.key = *key;
        events.push_back(e);
      }
    } else {
      fail(verb.empty() ? "missing event (mouse, key or type)"
                        : "unknown event '" + std::string(verb) + "' (mouse, key or type)");
    }
  });
  // Needed even when the lines are in order, since typed text can run past the next line: "0 type
  // abc" gives 0, 50 and 100 ms, and a key at 60 belongs before the c.
  std::stable_sort(
      events.begin(), events.end(),
      [](const hosts::ScriptEvent& a, const hosts::ScriptEvent& b) { return a.time < b.time; });
  return events;
}

}  // namespace quobs::recording
