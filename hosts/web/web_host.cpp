#include "hosts/web/web_host.hpp"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "hosts/common/host_timing.hpp"
#include "hosts/common/window_options.hpp"
#include "hosts/web/key_map.hpp"

// The page side (library_quobs.js).
extern "C" {
void quobs_page_init(void* host);
// The picture `width` by `height` at rgba, of which the page puts the box
// x, y, w, h (the part that changed) into its canvas.
void quobs_page_present(const uint32_t* rgba, int width, int height, int x, int y, int w, int h);
void quobs_page_text(const char* lines);
void quobs_page_audio(const float* samples, int count);
void quobs_page_sync_saves();
// Sleeps until the display frame nearest the moment `due` (ms on the
// clock of emscripten_get_now), and how near a moment has to be for that
// frame to be the one showing now.
void quobs_page_wait_until(double due);
double quobs_page_frame_slack_ms();
void quobs_page_finished(int status);
void quobs_page_toggle_fullscreen();
}

namespace quobs::hosts {

namespace {

constexpr size_t kMaxPendingKeys = 64;
// Half the height of the band around a menu line that takes a finger's tap
// (CSS pixels): the band is as tall as a thumb's target should be.
constexpr double kTapReachCss = 22;
// A game rushed through runs this long (ms) between the page's turns.
constexpr double kRushSliceMs = 40;
// While hidden the page is checked this often for coming back.
constexpr unsigned kPausedPollMs = 100;
// ARGB (0xAARRGGBB) to the bytes R, G, B, A in memory, as ImageData holds them.
constexpr uint32_t rgba_bytes(uint32_t argb) {
  return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
}

EM_BOOL on_keydown(int, const EmscriptenKeyboardEvent* e, void* self) {
  KeyAction a = map_dom_key(e->key, e->ctrlKey, e->altKey, e->metaKey);
  switch (a.kind) {
    case KeyAction::Kind::game:
      static_cast<WebHost*>(self)->key_typed(a.key);
      break;
    case KeyAction::Kind::fullscreen:
      // Inside the key handler, so the browser counts it as the player's.
      if (!e->repeat) quobs_page_toggle_fullscreen();
      break;
    case KeyAction::Kind::ignore:
      break;
  }
  return a.prevent_default ? EM_TRUE : EM_FALSE;
}

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* e, void* self) {
  static_cast<WebHost*>(self)->set_hidden(e->hidden);
  return EM_FALSE;
}

}  // namespace

WebHost::WebHost() : pixels_(kTextPixelsWide * kTextPixelsHigh) {
  synth_.set_volume(WindowOptions{}.volume);
  start_ms_ = emscripten_get_now();
  clock_ = EmulatedClock(real_seconds());
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, on_keydown);
  emscripten_set_visibilitychange_callback(this, EM_TRUE, on_visibility);
  quobs_page_init(this);
  EmscriptenVisibilityChangeEvent v{};
  if (emscripten_get_visibility_status(&v) == EMSCRIPTEN_RESULT_SUCCESS && v.hidden)
    set_hidden(true);
}

WebHost::~WebHost() {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, nullptr);
}

double WebHost::real_ms() const { return emscripten_get_now() - start_ms_; }

double WebHost::now() { return clock_.now(); }

void WebHost::set_hidden(bool hidden) {
  if (hidden == paused_) return;
  paused_ = hidden;
  if (!hidden) {
    if (!held_) clock_.resume_at(real_seconds());
    // Buttons pressed or released while away must not reach the game as clicks.
    pointer_.forget_presses();
  }
}

void WebHost::set_held(bool held) {
  if (held == held_) return;
  held_ = held;
  if (!held && !paused_) clock_.resume_at(real_seconds());
}

void WebHost::set_speed(double rate) {
  if (!(rate > 0)) return;
  speed_ = rate;
  if (!rush_) clock_.set_rate(rate, real_seconds());
}

void WebHost::set_rush(bool rush) {
  if (rush == rush_) return;
  rush_ = rush;
  // Real time again from here: the time rushed through is not waited for.
  if (!rush) clock_.set_rate(speed_, real_seconds());
}

void WebHost::take_turn(double slice_ms) {
  if (real_ms() - turn_ms_ < slice_ms) return;
  put_due_picture();
  quobs_page_wait_until(emscripten_get_now());
  turn_ms_ = real_ms();
}

void WebHost::observe_input(std::function<void(const ScriptEvent&)> observer) {
  observer_ = std::move(observer);
}

void WebHost::play_script(const std::vector<ScriptEvent>& events) {
  playing_script_ = true;
  for (const ScriptEvent& e : events) script_.add(e);
}

void WebHost::hold_while_paused() {
  if (paused_ || held_) put_due_picture();
  while (paused_ || held_) emscripten_sleep(kPausedPollMs);
}

void WebHost::check_stop() {
  if (stop_at_ && clock_.now() >= *stop_at_) throw pc::StopRun{};
}

void WebHost::sleep_until_real(double seconds) {
  // The deadline is absolute: a late wake-up here never shifts the next one.
  // A moment the display frame showing now is nearest to is run at once,
  // and its picture put with the frame's others.
  const double due_ms = start_ms_ + seconds * 1000.0;
  if (due_ms - emscripten_get_now() <= quobs_page_frame_slack_ms()) return;
  put_due_picture();
  quobs_page_wait_until(due_ms);
  turn_ms_ = real_ms();
}

void WebHost::wait_until(double t) {
  hold_while_paused();
  if (t > clock_.now() && rush_) {
    clock_.reach(t, real_seconds());
  } else if (t > clock_.now()) {
    double due = clock_.real_deadline(t);
    // A wait that falls due this soon is not slept for; the retrace wait
    // after it holds the game to real time again, one wake-up a frame.
    if (due - real_seconds() > host_timing::kWaitAheadSeconds) sleep_until_real(due);
    hold_while_paused();
    clock_.reach(t, real_seconds());
  }
  take_turn();
  check_stop();
}

void WebHost::key_typed(const pc::Key& key) {
  if (pending_keys_.size() < kMaxPendingKeys) pending_keys_.push_back(key);
}

void WebHost::flush_keys(pc::Pc& pc) {
  if (playing_script_) {
    pending_keys_.clear();
    script_.deliver(pc, clock_.now());
    return;
  }
  while (!pending_keys_.empty()) {
    pc.push_key(pending_keys_.front());
    if (observer_) {
      ScriptEvent e;
      e.time = clock_.now();
      e.kind = ScriptEvent::Kind::key;
      e.key = pending_keys_.front();
      observer_(e);
    }
    pending_keys_.pop_front();
  }
}

void WebHost::keyboard_polled(pc::Pc& pc) {
  hold_while_paused();
  clock_.advance(pc::kKeyboardReadSeconds);
  check_stop();
  flush_keys(pc);
  picture_due(pc);
  if (rush_) return take_turn(kRushSliceMs);
  // A key wait reads over and over: keep its time to real time, and give
  // the page its turns (input arrives only then).
  double due = clock_.real_deadline(clock_.now());
  if (due - real_seconds() > host_timing::kReadAheadSeconds) {
    sleep_until_real(due);
    hold_while_paused();
  }
  take_turn();
}

namespace {

// The picture's pixel under a point of the canvas, `width` by `height` CSS
// pixels; sixteenths of a CSS pixel keep the fractional sizes of a scaled
// page.
ScreenPoint canvas_to_screen(double x, double y, double width, double height) {
  constexpr double kSub = 16.0;
  OutputRect picture{0, 0, static_cast<int>(std::lround(width * kSub)),
                     static_cast<int>(std::lround(height * kSub))};
  return window_to_screen(picture, x * kSub, y * kSub);
}

}  // namespace

void WebHost::pointer_event(double x, double y, double width, double height, uint16_t buttons,
                            bool touch) {
  ScreenPoint p = canvas_to_screen(x, y, width, height);
  pointer_.update(p.x, p.y, touch ? 0 : buttons, touch);
}

void WebHost::tap_event(double x, double y, double width, double height) {
  ScreenPoint p = canvas_to_screen(x, y, width, height);
  // A tap beside the picture (on the bars) is no click.
  if (!p.inside) return;
  // A menu line takes taps within a band of 2 x kTapReachCss around its middle.
  const double reach = height > 0 ? kTapReachCss * pc::kScreenHeight / height : 0;
  TapPoint at = place_tap(tap_targets_, p.x, p.y, reach);
  pointer_.tap(at.x, at.y);
}

void WebHost::deliver_mouse(pc::Pc& pc) {
  if (playing_script_) {
    script_.deliver(pc, clock_.now());
    return;
  }
  // One change of the mouse for each emulated moment, as a script gives
  // it: a recording then replays to the same reads.
  if (clock_.now() == last_mouse_delivery_) return;
  PointerInput::Reading r = pointer_.read();
  if (!r.known) return;
  int x0 = pc.mouse_driver_x(), y0 = pc.mouse_driver_y();
  uint16_t b0 = pc.mouse_buttons();
  const bool t0 = pc.mouse_touch();
  pc.mouse_move_to_pixel(r.x, r.y);
  pc.set_mouse_buttons(r.buttons);
  pc.set_mouse_touch(r.touch);
  if (pc.mouse_driver_x() == x0 && pc.mouse_driver_y() == y0 && pc.mouse_buttons() == b0 &&
      pc.mouse_touch() == t0)
    return;
  last_mouse_delivery_ = clock_.now();
  if (!observer_) return;
  ScriptEvent e;
  e.time = clock_.now();
  e.kind = ScriptEvent::Kind::mouse;
  e.x = r.x, e.y = r.y, e.buttons = r.buttons, e.touch = r.touch;
  observer_(e);
}

void WebHost::mouse_polled(pc::Pc& pc) {
  hold_while_paused();
  deliver_mouse(pc);
  picture_due(pc);
}

void WebHost::tone_queued(double, float frequency, float ticks) {
  // A game watched faster than it was played is silent: its tones would
  // pile up behind one another.
  if (speed_ != 1.0 || rush_) return;
  // Tones follow one another; the page plays each batch of samples after
  // the ones before, as the window host's audio callback drains its queue.
  synth_.queue(frequency, ticks);
  int64_t n = synth_.samples_queued();
  if (n <= 0) return;
  samples_.resize(static_cast<size_t>(n));
  synth_.render(samples_.data(), static_cast<int>(n));
  quobs_page_audio(samples_.data(), static_cast<int>(n));
}

void WebHost::retrace_reached(pc::Pc& pc) { picture_due(pc); }

void WebHost::present(pc::Pc& pc, bool whole) {
  const bool same_mode = shown_any_ && pc.video_mode() == shown_mode_;
  if (pc.video_mode() == pc::VideoMode::text80) {
    if (!whole && same_mode &&
        std::equal(pc.text.begin(), pc.text.end(), shown_text_.begin(),
                   [](const pc::TextCell& a, const pc::TextCell& b) {
                     return a.ch == b.ch && a.attr == b.attr;
                   }))
      return;
    shown_any_ = true;
    shown_mode_ = pc.video_mode();
    shown_text_ = pc.text;
    render_text_screen(pc.text, pixels_.data());
    for (uint32_t& p : pixels_) p = rgba_bytes(p);
    quobs_page_present(pixels_.data(), kTextPixelsWide, kTextPixelsHigh, 0, 0, kTextPixelsWide,
                       kTextPixelsHigh);
    std::string lines;
    for (const std::string& line : pc.text_lines()) lines += line + '\n';
    quobs_page_text(lines.c_str());
    return;
  }
  ChangedRect box{0, 0, pc::kScreenWidth, pc::kScreenHeight};
  if (whole || !same_mode || pc.dac_generation() != shown_dac_generation_) {
    rgba_colours_ = colours_.get(pc);
    for (uint32_t& c : rgba_colours_) c = rgba_bytes(c);
    shown_vram_ = pc.vram;
    convert_frame(pc.vram, rgba_colours_, pixels_.data());
  } else {
    box = convert_changes(pc.vram, rgba_colours_, shown_vram_, pixels_.data());
    if (box.empty()) return;
  }
  shown_any_ = true;
  shown_mode_ = pc.video_mode();
  shown_dac_generation_ = pc.dac_generation();
  quobs_page_present(pixels_.data(), pc::kScreenWidth, pc::kScreenHeight, box.x, box.y, box.w,
                     box.h);
}

void WebHost::picture_due(pc::Pc& pc) {
  due_picture_ = &pc;
  // A file the game has written reaches the browser's storage within a
  // frame; the folder is looked at then, and once at the start.
  if (!saves_synced_ || pc.dos().saved_writes() != synced_writes_) {
    saves_synced_ = true;
    synced_writes_ = pc.dos().saved_writes();
    quobs_page_sync_saves();
  }
}

void WebHost::put_due_picture() {
  if (!due_picture_) return;
  present(*due_picture_, false);
  due_picture_ = nullptr;
}

void WebHost::finished(pc::Pc& pc, int status) {
  present(pc, true);
  quobs_page_sync_saves();
  quobs_page_finished(status);
}

}  // namespace quobs::hosts

// The page's pointer handlers call these.
extern "C" {
EMSCRIPTEN_KEEPALIVE void quobs_web_pointer(void* host, double x, double y, double width,
                                            double height, int buttons, int touch) {
  static_cast<quobs::hosts::WebHost*>(host)->pointer_event(
      x, y, width, height, static_cast<uint16_t>(buttons & 7), touch != 0);
}
EMSCRIPTEN_KEEPALIVE void quobs_web_tap(void* host, double x, double y, double width,
                                        double height) {
  static_cast<quobs::hosts::WebHost*>(host)->tap_event(x, y, width, height);
}
EMSCRIPTEN_KEEPALIVE void quobs_web_pointer_cancel(void* host) {
  static_cast<quobs::hosts::WebHost*>(host)->pointer_cancelled();
}
// The controls of a watched game: pause, and the speed of its clock.
EMSCRIPTEN_KEEPALIVE void quobs_web_hold(void* host, int held) {
  static_cast<quobs::hosts::WebHost*>(host)->set_held(held != 0);
}
EMSCRIPTEN_KEEPALIVE void quobs_web_speed(void* host, double rate) {
  static_cast<quobs::hosts::WebHost*>(host)->set_speed(rate);
}
// A key from the page's own controls (the touch keys, the on-screen
// keyboard), named as a KeyboardEvent names it.
EMSCRIPTEN_KEEPALIVE void quobs_web_key(void* host, const char* key) {
  quobs::hosts::KeyAction a = quobs::hosts::map_dom_key(key, false, false, false);
  if (a.kind == quobs::hosts::KeyAction::Kind::game)
    static_cast<quobs::hosts::WebHost*>(host)->key_typed(a.key);
}
}
