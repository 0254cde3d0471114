#include "recording/canonical.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "recording/format.hpp"
#include "recording/script.hpp"

namespace quobs::recording {

namespace {

// The shortest decimal text that reads back to `v` exactly; zero, of
// either sign, as "0".
std::string shortest(double v) {
  if (v == 0) return "0";
  char text[64];
#ifdef __EMSCRIPTEN__
  // Emscripten's C++ library has no to_chars for doubles: the fewest
  // significant digits that read back to v.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::strtod(text, nullptr) == v) break;
  }
  return std::string(text);
#else
  const auto r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
#endif
}

// The shortest script milliseconds that the script reader turns into
// exactly `seconds` (it reads milliseconds and divides them by 1000): one
// of the few doubles next to seconds x 1000, the text the event was read
// from among them.
std::string time_word(double seconds) {
  if (seconds == 0) return "0";
  std::string best;
  auto consider = [&](double ms) {
    if (std::signbit(ms) || ms / 1000.0 != seconds) return;
    std::string text = shortest(ms);
    if (best.empty() || text.size() < best.size()) best = std::move(text);
  };
  const double guess = seconds * 1000.0;
  consider(guess);
  double down = guess, up = guess;
  for (int i = 0; i < 4; ++i) {
    consider(down = std::nextafter(down, -INFINITY));
    consider(up = std::nextafter(up, INFINITY));
  }
  if (best.empty()) throw std::logic_error("no script time reads back to an event's");
  return best;
}

bool same_event(const hosts::ScriptEvent& a, const hosts::ScriptEvent& b) {
  if (a.time != b.time || a.kind != b.kind) return false;
  // The game reads a key as its character, and as its scan code only when
  // it has none (an extended key).
  if (a.kind == hosts::ScriptEvent::Kind::key)
    return a.key.ascii == b.key.ascii && (a.key.ascii != 0 || a.key.scan == b.key.scan);
  return a.x == b.x && a.y == b.y && a.buttons == b.buttons && a.touch == b.touch;
}

// A mouse event that puts the pointer where it already is: since start-up
// (before which no event is read) only the events move the pointer.
bool changes_nothing(const hosts::ScriptEvent& e, const hosts::ScriptEvent* last_mouse) {
  return e.kind == hosts::ScriptEvent::Kind::mouse && last_mouse != nullptr &&
         last_mouse->x == e.x && last_mouse->y == e.y && last_mouse->buttons == e.buttons &&
         last_mouse->touch == e.touch;
}

}  // namespace

std::string canonical_recording(std::string_view text) {
  const Recording r = parse_recording(text);
  std::vector<hosts::ScriptEvent> kept;
  const hosts::ScriptEvent* last_mouse = nullptr;
  for (const hosts::ScriptEvent& e : r.events) {
    // A replay stops at the first read at or past the end, before it
    // takes the events due then.
    if (e.time >= r.end_ms / 1000.0) break;
    if (changes_nothing(e, last_mouse)) continue;
    kept.push_back(e);
    if (e.kind == hosts::ScriptEvent::Kind::mouse) last_mouse = &e;
  }

  std::string out = seed_line(r.seed) + "\n";
  if (r.has_game_line) out += game_line(r.version, r.data_digest) + "\n";
  out += table_line(r.table) + "\n";
  if (r.options) out += options_line(*r.options) + "\n";
  for (const hosts::ScriptEvent& e : kept) {
    const std::string line = script_line(e);
    if (line.empty()) throw std::logic_error("an event no script line writes");
    // The line's own time is six decimals; the canonical one is exact.
    out += time_word(e.time) + line.substr(line.find(' ')) + "\n";
  }
  out += "# end " + shortest(r.end_ms) + "\n";

  // What is stored must be the game that was sent.
  const Recording back = parse_recording(out);
  bool same = back.seed == r.seed && back.has_game_line == r.has_game_line &&
              back.version == r.version && back.data_digest == r.data_digest &&
              back.table == r.table && back.options == r.options && back.end_ms == r.end_ms &&
              back.events.size() == kept.size();
  for (size_t i = 0; same && i < kept.size(); ++i) same = same_event(back.events[i], kept[i]);
  if (!same) throw std::logic_error("the canonical form of a recording reads back otherwise");
  return out;
}

}  // namespace quobs::recording
