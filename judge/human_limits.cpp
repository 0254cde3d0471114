#include "judge/human_limits.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quobs::judge {

namespace {

// A recording stamps an event a nanosecond short of the moment the game
// read it (six decimals of a millisecond); this much earlier still counts
// as at the read.
constexpr double kAtReadSeconds = 1e-6;

// Past this many presses within a second the count stops: far past any
// limit, and a recording of presses all at one moment keeps no more.
constexpr size_t kMostPressesCounted = 1000;

std::string format(const char* pattern, double a, double b = 0, double c = 0) {
  char text[200];
  std::snprintf(text, sizeof text, pattern, a, b, c);
  return text;
}

}  // namespace

InputFlags::InputFlags(const std::vector<hosts::ScriptEvent>& events, HumanLimits limits)
    : events_(events), limits_(limits) {}

void InputFlags::take_events(double now) {
  for (; next_ < events_.size() && events_[next_].time <= now; ++next_) {
    const hosts::ScriptEvent& e = events_[next_];
    if (now - e.time <= kAtReadSeconds)
      ++at_read_;
    else
      ++between_reads_;
    bool response = e.kind == hosts::ScriptEvent::Kind::key;
    if (e.kind == hosts::ScriptEvent::Kind::mouse) {
      const bool press = last_buttons_ == 0 && e.buttons != 0;
      last_buttons_ = e.buttons;
      if (press) {
        response = true;
        // The presses of the last second, as many as a count needs.
        while (!presses_.empty() && presses_.front() <= e.time - 1.0) presses_.pop_front();
        if (presses_.size() < kMostPressesCounted) presses_.push_back(e.time);
        most_presses_per_second_ =
            std::max(most_presses_per_second_, static_cast<int>(presses_.size()));
      }
    }
    if (response) responses_this_pass_.push_back(e.time);
  }
}

void InputFlags::mouse_read(double now) { take_events(now); }

void InputFlags::keyboard_read(double now) {
  // The read itself passes a millisecond: the wait it belongs to began
  // before it.
  if (reads_this_pass_++ == 0) first_read_ = now - pc::kKeyboardReadSeconds;
  take_events(now);
}

void InputFlags::after_pass(const Game& g) {
  const Input& in = g.input;
  if (seen_pointer_ && !in.mouse_touch && !last_touch_) {
    const int dx = in.mouse_x - last_x_, dy = in.mouse_y - last_y_;
    if (std::hypot(dx, dy) >= limits_.jump_pixels) ++jumps_;
  }
  seen_pointer_ = true;
  last_x_ = in.mouse_x, last_y_ = in.mouse_y, last_touch_ = in.mouse_touch;

  // The frame loop reads the keyboard once a pass; more reads are one of
  // the game's waits for a key or a click.
  if (reads_this_pass_ >= 2) {
    const double start = first_read_;
    double before = last_response_before_pass_;
    for (double t : responses_this_pass_) {
      if (t <= start) {
        before = t;
        continue;
      }
      if ((start - before) * 1000.0 >= limits_.idle_before_ms) {
        const double ms = (t - start) * 1000.0;
        ++waits_answered_;
        fastest_reaction_ms_ = std::min(fastest_reaction_ms_, ms);
        if (ms < limits_.reaction_floor_ms) ++fast_reactions_;
      }
      break;
    }
  }
  if (!responses_this_pass_.empty()) last_response_before_pass_ = responses_this_pass_.back();
  responses_this_pass_.clear();
  reads_this_pass_ = 0;
}

std::vector<Flag> InputFlags::flags() const {
  std::vector<Flag> out;
  if (jumps_ >= limits_.jumps_flagged)
    out.push_back({"pointer_jumps", format("the pointer jumped %.0f pixels or more between two "
                                           "reads of the mouse %.0f times",
                                           limits_.jump_pixels, jumps_)});
  const int events = at_read_ + between_reads_;
  if (events >= limits_.scripted_min_events &&
      between_reads_ >= limits_.scripted_share * static_cast<double>(events))
    out.push_back(
        {"scripted_timing", format("%.0f of %.0f events fall between the game's reads of its input",
                                   between_reads_, events)});
  if (fast_reactions_ >= limits_.fast_reactions_flagged)
    out.push_back(
        {"fast_reactions", format("%.0f of %.0f waits answered in under %.0f ms", fast_reactions_,
                                  waits_answered_, limits_.reaction_floor_ms) +
                               format(", the fastest in %.1f ms", fastest_reaction_ms_)});
  if (most_presses_per_second_ > limits_.presses_per_second)
    out.push_back(
        {"click_rate", format("%.0f presses within one second", most_presses_per_second_)});
  return out;
}

}  // namespace quobs::judge
