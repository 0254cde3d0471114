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
void quobs_page_present(const uint32_t* rgba, int width, int height);
void quobs_page_text(const char* lines);
void quobs_page_audio(const float* samples, int count);
void quobs_page_sync_saves();
void quobs_page_finished(int status);
void quobs_page_toggle_fullscreen();
}

namespace quobs::pc {

namespace {

constexpr double kPeriodMs = kRetracePeriod * 1000.0;
constexpr size_t kMaxPendingKeys = 64;
// While hidden the page is checked this often for coming back.
constexpr unsigned kPausedPollMs = 100;
// A tap on the picture is a key press while the game waits for a key alone:
// it has read the keyboard lately and the mouse not for a while. The window
// host's rule for clicks in such a wait (InputQueue::kKeyWaitSeconds, 0.1 s)
// is judged in emulated time at each read; this one is judged in real time
// when the page hands over a pointer event, and a page under load may leave
// a frame's mouse read well behind, so the mouse's figure is longer here:
// a tap in a menu must never turn into a press of the space bar.
constexpr double kKeyWaitPollMs = 100;
constexpr double kKeyWaitNoMouseMs = 250;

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
    clock_.resume_at(real_seconds());
    // Buttons pressed or released while away must not reach the game as clicks.
    pointer_.forget_presses();
  }
}

void WebHost::hold_while_paused() {
  while (paused_) emscripten_sleep(kPausedPollMs);
}

void WebHost::sleep_until_real(double seconds) {
  // The deadline is absolute: a late wake-up here never shifts the next one.
  for (;;) {
    double left_ms = (seconds - real_seconds()) * 1000.0;
    if (left_ms <= 0) return;
    emscripten_sleep(static_cast<unsigned>(std::ceil(left_ms)));
    if (paused_) return;
  }
}

void WebHost::wait_until(double t) {
  hold_while_paused();
  if (t <= clock_.now()) return;
  double due = clock_.real_deadline(t);
  // A wait that falls due this soon is not slept for; the retrace wait
  // after it holds the game to real time again, one wake-up a frame.
  if (due - real_seconds() > host_timing::kWaitAheadSeconds) sleep_until_real(due);
  hold_while_paused();
  clock_.reach(t, real_seconds());
}

void WebHost::key_typed(const Key& key) {
  if (pending_keys_.size() < kMaxPendingKeys) pending_keys_.push_back(key);
}

void WebHost::flush_keys(Pc& pc) {
  while (!pending_keys_.empty()) {
    pc.push_key(pending_keys_.front());
    pending_keys_.pop_front();
  }
}

void WebHost::keyboard_polled(Pc& pc) {
  hold_while_paused();
  last_key_poll_ms_ = real_ms();
  clock_.advance(kKeyboardReadSeconds);
  flush_keys(pc);
  present_if_due(pc, false);
  // A key wait reads over and over: keep its time to real time, and give
  // the page its turns (input arrives only then).
  double due = clock_.real_deadline(clock_.now());
  if (due - real_seconds() > host_timing::kReadAheadSeconds) {
    sleep_until_real(due);
    hold_while_paused();
  }
}

void WebHost::pointer_event(double x, double y, double width, double height, uint16_t buttons,
                            bool finger) {
  // Sixteenths of a CSS pixel keep the fractional sizes of a scaled page.
  constexpr double kSub = 16.0;
  OutputRect picture{0, 0, static_cast<int>(std::lround(width * kSub)),
                     static_cast<int>(std::lround(height * kSub))};
  ScreenPoint p = window_to_screen(picture, x * kSub, y * kSub);
  pointer_.update(p.x, p.y, buttons);
  // The game's key waits (the title, a briefing's prompt, the error
  // screen) read the keyboard and not the mouse. Without a keyboard a tap
  // on the picture answers them as the space bar would.
  bool tapped = finger && (buttons & ~finger_buttons_ & 1) != 0;
  finger_buttons_ = finger ? buttons : 0;
  double t = real_ms();
  if (tapped && p.inside && t - last_key_poll_ms_ < kKeyWaitPollMs &&
      t - last_mouse_poll_ms_ > kKeyWaitNoMouseMs) {
    key_typed(keys::space);
    // The tap was the key: it must not also click whatever comes next.
    pointer_.swallow_press();
  }
}

void WebHost::mouse_polled(Pc& pc) {
  hold_while_paused();
  last_mouse_poll_ms_ = real_ms();
  PointerInput::Reading r = pointer_.read();
  if (r.known) {
    pc.mouse_move_to_pixel(r.x, r.y);
    pc.set_mouse_buttons(r.buttons);
  }
  present_if_due(pc, false);
}

void WebHost::tone_queued(double, float frequency, float ticks) {
  // Tones follow one another; the page plays each batch of samples after
  // the ones before, as the window host's audio callback drains its queue.
  synth_.queue(frequency, ticks);
  int64_t n = synth_.samples_queued();
  if (n <= 0) return;
  samples_.resize(static_cast<size_t>(n));
  synth_.render(samples_.data(), static_cast<int>(n));
  quobs_page_audio(samples_.data(), static_cast<int>(n));
}

void WebHost::retrace_reached(Pc& pc) { present_if_due(pc, true); }

bool WebHost::picture_changed(const Pc& pc) const {
  if (!shown_any_ || pc.video_mode() != shown_mode_) return true;
  if (pc.video_mode() == VideoMode::text80)
    return !std::equal(
        pc.text.begin(), pc.text.end(), shown_text_.begin(),
        [](const TextCell& a, const TextCell& b) { return a.ch == b.ch && a.attr == b.attr; });
  return pc.dac_generation() != shown_dac_generation_ || pc.vram != shown_vram_;
}

void WebHost::present(Pc& pc) {
  shown_any_ = true;
  shown_mode_ = pc.video_mode();
  if (pc.video_mode() == VideoMode::text80) {
    shown_text_ = pc.text;
    render_text_screen(pc.text, pixels_.data());
    for (uint32_t& p : pixels_) p = rgba_bytes(p);
    quobs_page_present(pixels_.data(), kTextPixelsWide, kTextPixelsHigh);
    std::string lines;
    for (const std::string& line : pc.text_lines()) lines += line + '\n';
    quobs_page_text(lines.c_str());
    return;
  }
  shown_vram_ = pc.vram;
  shown_dac_generation_ = pc.dac_generation();
  ColourTable table = colours_.get(pc);
  for (uint32_t& c : table) c = rgba_bytes(c);
  convert_frame(pc.vram, table, pixels_.data());
  quobs_page_present(pixels_.data(), kScreenWidth, kScreenHeight);
}

void WebHost::present_if_due(Pc& pc, bool at_retrace) {
  double t = real_ms();
  if (!at_retrace && t - last_present_ms_ < kPeriodMs) return;
  last_present_ms_ = t;
  if (picture_changed(pc)) present(pc);
  // A changed high-score file reaches the browser's storage within a frame.
  quobs_page_sync_saves();
}

void WebHost::finished(Pc& pc, int status) {
  present(pc);
  quobs_page_sync_saves();
  quobs_page_finished(status);
}

}  // namespace quobs::pc

// The page's pointer handlers call these.
extern "C" {
EMSCRIPTEN_KEEPALIVE void quobs_web_pointer(void* host, double x, double y, double width,
                                            double height, int buttons, int finger) {
  static_cast<quobs::pc::WebHost*>(host)->pointer_event(
      x, y, width, height, static_cast<uint16_t>(buttons & 7), finger != 0);
}
EMSCRIPTEN_KEEPALIVE void quobs_web_pointer_cancel(void* host) {
  static_cast<quobs::pc::WebHost*>(host)->pointer_cancelled();
}
// A key from the page's own controls (the touch keys, the on-screen
// keyboard), named as a KeyboardEvent names it.
EMSCRIPTEN_KEEPALIVE void quobs_web_key(void* host, const char* key) {
  quobs::pc::KeyAction a = quobs::pc::map_dom_key(key, false, false, false);
  if (a.kind == quobs::pc::KeyAction::Kind::game)
    static_cast<quobs::pc::WebHost*>(host)->key_typed(a.key);
}
}
