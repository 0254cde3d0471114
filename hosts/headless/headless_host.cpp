/*
 * Runs the game on a virtual clock moved by waits, keyboard reads and advance(), hands over
 * scripted input by that clock, and throws StopRun once the stop time is reached.
 */
#include "hosts/headless/headless_host.hpp"

namespace quobs::hosts {

void HeadlessHost::check_stop() {
  if (stop_at_ && time_ >= *stop_at_) throw pc::StopRun{};
}

void HeadlessHost::wait_until(double t) {
  // A moment already past leaves the clock alone, so a wait never turns time back.
  if (t > time_) time_ = t;
  check_stop();
}

void HeadlessHost::advance(double seconds) {
  time_ += seconds;
  check_stop();
}

void HeadlessHost::keyboard_polled(pc::Pc& pc) {
  time_ += keyboard_read_cost;
  // Tested before delivery, so a read that reaches the stop time hands over no input.
  check_stop();
  script_.deliver(pc, time_);
}

void HeadlessHost::mouse_polled(pc::Pc& pc) { script_.deliver(pc, time_); }

void HeadlessHost::tone_queued(double start_time, float frequency, float ticks) {
  (void)start_time;
  if (keep_tones) tones.push_back(ToneRecord{time_ * 1000.0, frequency, ticks});
}

void HeadlessHost::add_event(const ScriptEvent& e) { script_.add(e); }

void HeadlessHost::add_mouse(double time, int x, int y, uint16_t buttons) {
  ScriptEvent e;
  e.time = time, e.kind = ScriptEvent::Kind::mouse, e.x = x, e.y = y, e.buttons = buttons;
  add_event(e);
}

void HeadlessHost::add_key(double time, pc::Key key) {
  ScriptEvent e;
  e.time = time, e.kind = ScriptEvent::Kind::key, e.key = key;
  add_event(e);
}

}  // namespace quobs::hosts
