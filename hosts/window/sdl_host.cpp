#include "hosts/window/sdl_host.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>

#include "hosts/common/clock.hpp"
#include "hosts/common/host_timing.hpp"
#include "hosts/common/keys.hpp"
#include "hosts/common/view.hpp"
#include "hosts/window/input_queue.hpp"
#include "hosts/window/present_policy.hpp"
#include "hosts/window/presenter.hpp"
#include "hosts/window/speaker.hpp"

namespace quobs::hosts {

namespace {

constexpr const char* kTitle = "Quobs";
constexpr const char* kPausedNotice = "Paused";
constexpr double kTitleMessageSeconds = 4.0;
// A message from outside the game (show_message) stays longer.
constexpr double kMessageSeconds = 10.0;

std::string sdl_error(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

SDL_Window* open_window(const WindowOptions& options) {
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw std::runtime_error(sdl_error("zavid: cannot open a window (no display?)"));
  // Without a display SDL falls back to a window nobody sees; take that only
  // when it was asked for by name (tests do).
  std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
    SDL_Quit();
    throw std::runtime_error("zavid: cannot open a window: no display found");
  }
  SDL_Rect usable{0, 0, 1024, 768};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  Size size = initial_window_size(Size{usable.w, usable.h}, options.aspect);
  uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* w = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w,
                                   size.h, flags);
  if (!w) {
    std::string e = sdl_error("zavid: cannot open a window");
    SDL_Quit();
    throw std::runtime_error(e);
  }
  SDL_SetWindowMinimumSize(w, pc::kScreenWidth, pc::kScreenHeight);
  return w;
}

}  // namespace

struct SdlHost::Impl {
  // What the player asked for, and the window itself.
  WindowOptions options;
  SDL_Window* window = nullptr;
  OutputRect windowed_bounds;  // where the window was before full screen

  // The parts: each with one job.
  std::unique_ptr<Presenter> presenter;
  std::unique_ptr<Speaker> speaker;
  InputQueue input;
  EmulatedClock clock;
  DeadlineSleeper sleeper;
  PresentPolicy policy{false, 60};

  // Where input comes from and goes to.
  std::function<void(const ScriptEvent&)> observer;
  std::function<void(double)> shot_observer;
  bool playing_script = false;
  ScriptPlayer script;
  std::map<SDL_JoystickID, SDL_GameController*> pads;
  double last_pad_step = 0;         // real seconds
  double last_mouse_delivery = -1;  // emulated time

  // Window state.
  pc::Pc* pc = nullptr;  // the machine of the last device call
  bool paused = false;
  bool closed = false;
  double stopped_at = 0;
  int cursor_state = -1;
  bool screenshot_wanted = false;
  double title_reset_at = -1.0;  // real seconds; <0: nothing to reset
  // A message from another thread, for the title at the next pump.
  std::mutex message_mutex;
  std::string message;
  bool message_waiting = false;
  // The title between passing messages: the game's name, and the line the
  // game gave the player, if any.
  std::string base_title = kTitle;

  explicit Impl(const WindowOptions& o) : options(o) {}
  ~Impl() {
    for (auto& [id, pad] : pads) SDL_GameControllerClose(pad);
    presenter.reset();
    speaker.reset();
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }

  void open();
  void pump();
  void handle(const SDL_Event& e);
  void handle_key(const SDL_KeyboardEvent& k);
  void handle_pad_button(const SDL_ControllerButtonEvent& b, bool down);
  void update_pad_direction();
  void set_paused(bool p);
  void set_title(const std::string& text, bool temporary);
  void update_cursor(bool over_picture);
  void toggle_fullscreen();
  ScreenPoint window_point(double wx, double wy) const;
  void stop_if_closed(double at);
  void deliver_keys(pc::Pc& p);
  void deliver_mouse(pc::Pc& p);
  void present(PresentPolicy::From from);
  Speaker& sound();
  void screenshot_done();
  void record(const ScriptEvent& e) {
    if (observer) observer(e);
  }
};

// ---- Opening ----------------------------------------------------------------

void SdlHost::Impl::open() {
  window = open_window(options);
  presenter = std::make_unique<Presenter>(window, options);
  policy = PresentPolicy(presenter->vsync_hz() > 0, presenter->vsync_hz());
  if (options.grab) SDL_SetWindowGrab(window, SDL_TRUE);
  SDL_StartTextInput();

  // Retraces are kept to well under a millisecond only when the thread is
  // woken promptly: a raised priority where it is allowed (refused, it runs
  // at the normal one) and sleeps that end when asked.
  SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
  lower_timer_slack();
  clock = EmulatedClock(monotonic_seconds());
  last_pad_step = monotonic_seconds();
}

// The gamepads and the speaker, which the first picture does not wait for:
// opened once it is shown, or at the first tone or key that needs sound.
Speaker& SdlHost::Impl::sound() {
  if (!speaker) {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
      std::fprintf(stderr, "zavid: no gamepads: %s\n", SDL_GetError());
    speaker = std::make_unique<Speaker>(options.volume);
  }
  return *speaker;
}

// ---- Events -------------------------------------------------------------------

void SdlHost::Impl::set_title(const std::string& text, bool temporary) {
  SDL_SetWindowTitle(window, text.c_str());
  title_reset_at = temporary ? monotonic_seconds() + kTitleMessageSeconds : -1.0;
}

void SdlHost::Impl::set_paused(bool p) {
  if (p == paused) return;
  paused = p;
  sound().set_paused(p);
  set_title(p ? base_title + " (paused)" : base_title, false);
  if (p) {
    present(PresentPolicy::From::redraw);
  } else {
    clock.resume_at(monotonic_seconds());
    // Buttons held or released elsewhere must not reach the game as clicks.
    input.drop_presses();
  }
}

void SdlHost::Impl::update_cursor(bool over_picture) {
  int want = over_picture ? SDL_DISABLE : SDL_ENABLE;
  if (want != cursor_state) SDL_ShowCursor(want);
  cursor_state = want;
}

void SdlHost::Impl::toggle_fullscreen() {
  bool fs = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (!fs) {
    SDL_GetWindowPosition(window, &windowed_bounds.x, &windowed_bounds.y);
    SDL_GetWindowSize(window, &windowed_bounds.w, &windowed_bounds.h);
  }
  SDL_SetWindowFullscreen(window, fs ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (fs && windowed_bounds.w > 0) {
    // Without a window manager nobody else puts the window back.
    SDL_SetWindowSize(window, windowed_bounds.w, windowed_bounds.h);
    SDL_SetWindowPosition(window, windowed_bounds.x, windowed_bounds.y);
  }
  presenter->window_changed();
  if (pc) present(PresentPolicy::From::redraw);
}

ScreenPoint SdlHost::Impl::window_point(double wx, double wy) const {
  int ww = 1, wh = 1;
  SDL_GetWindowSize(window, &ww, &wh);
  Size out = presenter->output_size();
  // Mouse positions are in window units, the picture in output pixels
  // (they differ on high-density displays).
  double sx = static_cast<double>(out.w) / std::max(ww, 1);
  double sy = static_cast<double>(out.h) / std::max(wh, 1);
  return window_to_screen(presenter->picture(), wx * sx, wy * sy);
}

void SdlHost::Impl::handle_key(const SDL_KeyboardEvent& k) {
  SDL_Keycode sym = k.keysym.sym;
  uint16_t mod = k.keysym.mod;
  bool alt = mod & KMOD_ALT, ctrl = mod & KMOD_CTRL;
  // Host shortcuts first; they never reach the game.
  if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && alt) {
    if (!k.repeat) toggle_fullscreen();
    return;
  }
  if (sym == SDLK_F12) {
    if (!k.repeat) screenshot_wanted = true;
    return;
  }
  if (sym == SDLK_F11 || (sym == SDLK_m && ctrl)) {
    if (!k.repeat) {
      sound().set_muted(!sound().muted());
      set_title(base_title + (sound().muted() ? " - sound off" : " - sound on"), true);
    }
    return;
  }
  struct Named {
    SDL_Keycode sym;
    pc::Key key;
  };
  static constexpr Named kNamed[] = {
      {SDLK_ESCAPE, pc::keys::escape},  {SDLK_RETURN, pc::keys::enter},
      {SDLK_KP_ENTER, pc::keys::enter}, {SDLK_BACKSPACE, pc::keys::backspace},
      {SDLK_LEFT, pc::keys::left},      {SDLK_RIGHT, pc::keys::right},
      {SDLK_UP, pc::keys::up},          {SDLK_DOWN, pc::keys::down},
  };
  // Printable keys arrive as text input instead.
  for (const Named& n : kNamed)
    if (sym == n.sym) input.push_key(n.key);
}

void SdlHost::Impl::handle_pad_button(const SDL_ControllerButtonEvent& b, bool down) {
  switch (b.button) {
    case SDL_CONTROLLER_BUTTON_START:
    case SDL_CONTROLLER_BUTTON_BACK:
      if (down) input.push_key(pc::keys::escape);
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      update_pad_direction();
      break;
    default:
      break;
  }
  uint16_t bits = 0;
  for (auto& [id, pad] : pads) {
    if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_A)) bits |= 1;
    if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_B)) bits |= 2;
  }
  // The button of this very event, in case the controller's state lags it.
  if (b.button == SDL_CONTROLLER_BUTTON_A)
    bits = static_cast<uint16_t>(down ? bits | 1 : bits & ~1);
  if (b.button == SDL_CONTROLLER_BUTTON_B)
    bits = static_cast<uint16_t>(down ? bits | 2 : bits & ~2);
  input.pad_buttons(bits);
}

void SdlHost::Impl::update_pad_direction() {
  double dx = 0, dy = 0;
  for (auto& [id, pad] : pads) {
    dx += SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX) / 32767.0;
    dy += SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY) / 32767.0;
    dx += SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) -
          SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    dy += SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN) -
          SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP);
  }
  input.pad_direction(dx, dy);
}

void SdlHost::Impl::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      // The player closed the window: the run ends at the next point where
      // a run may stop.
      closed = true;
      break;
    case SDL_KEYDOWN:
      handle_key(e.key);
      break;
    case SDL_TEXTINPUT:
      for (const char* c = e.text.text; *c; ++c) {
        pc::Key k = typed_key(*c);
        if (k.ascii != 0) input.push_key(k);
      }
      break;
    case SDL_MOUSEMOTION: {
      ScreenPoint p = window_point(e.motion.x, e.motion.y);
      input.pointer_at(p.x, p.y);
      update_cursor(p.inside);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      ScreenPoint p = window_point(e.button.x, e.button.y);
      input.pointer_at(p.x, p.y);
      uint16_t bit = e.button.button == SDL_BUTTON_LEFT     ? 1
                     : e.button.button == SDL_BUTTON_RIGHT  ? 2
                     : e.button.button == SDL_BUTTON_MIDDLE ? 4
                                                            : 0;
      if (bit) input.mouse_button(bit, e.type == SDL_MOUSEBUTTONDOWN);
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
      if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which))
        pads[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad))] = pad;
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (auto it = pads.find(e.cdevice.which); it != pads.end()) {
        SDL_GameControllerClose(it->second);
        pads.erase(it);
        update_pad_direction();
      }
      break;
    case SDL_CONTROLLERAXISMOTION:
      update_pad_direction();
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      handle_pad_button(e.cbutton, e.type == SDL_CONTROLLERBUTTONDOWN);
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
          if (options.pause_on_focus_loss) set_paused(true);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          set_paused(false);
          break;
        case SDL_WINDOWEVENT_LEAVE:
          update_cursor(false);
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          presenter->window_changed();
          if (paused) present(PresentPolicy::From::redraw);
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

void SdlHost::Impl::pump() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e);
  // Paused: hold the game here, its clock stopped, until focus returns or
  // the window is closed.
  while (paused && !closed) {
    if (SDL_WaitEventTimeout(&e, 100)) handle(e);
    if (screenshot_wanted) present(PresentPolicy::From::redraw);
  }
  std::string text;
  {
    std::lock_guard<std::mutex> lock(message_mutex);
    if (message_waiting) text.swap(message);
    message_waiting = false;
  }
  if (!text.empty()) {
    set_title(std::string(kTitle) + " - " + text, true);
    title_reset_at = monotonic_seconds() + kMessageSeconds;
  }
  if (title_reset_at >= 0 && monotonic_seconds() >= title_reset_at) set_title(base_title, false);
}

void SdlHost::Impl::stop_if_closed(double at) {
  if (!closed) return;
  stopped_at = at;
  throw pc::StopRun{};
}

// ---- Picture ---------------------------------------------------------------------

void SdlHost::Impl::present(PresentPolicy::From from) {
  if (!pc) return;
  double t = clock.now();
  // A screenshot is taken where a headless run could stop on the same
  // picture: at a retrace or a keyboard read, never at a mouse read.
  bool shoot = screenshot_wanted && from != PresentPolicy::From::mouse_poll;
  if (!shoot && !policy.due(from, t, monotonic_seconds())) return;
  if (shoot) {
    screenshot_wanted = false;
    namespace fs = std::filesystem;
    presenter->request_screenshot(
        options.screenshot_dir.empty() ? fs::path(".") : fs::path(options.screenshot_dir));
  }
  bool shot = presenter->screenshot_pending();
  presenter->present(*pc, paused ? kPausedNotice : nullptr);
  if (from != PresentPolicy::From::redraw) policy.presented(t, monotonic_seconds());
  sound();
  if (shot) {
    screenshot_done();
    if (shot_observer && presenter->last_screenshot().error.empty()) shot_observer(t);
  }
}

void SdlHost::Impl::screenshot_done() {
  const Screenshot& s = presenter->last_screenshot();
  if (s.error.empty()) {
    std::fprintf(stderr, "zavid: screenshot written to %s (and %s)\n", s.shown.c_str(),
                 s.native.c_str());
    set_title(base_title + " - screenshot " + s.shown, true);
  } else {
    std::fprintf(stderr, "zavid: cannot write screenshot %s\n", s.error.c_str());
    set_title(base_title + " - screenshot failed", true);
  }
}

// ---- Input to the PC --------------------------------------------------------------

void SdlHost::Impl::deliver_keys(pc::Pc& p) {
  if (playing_script) {
    input.clear_keys();
    script.deliver(p, clock.now());
    return;
  }
  while (auto k = input.take_key()) {
    p.push_key(*k);
    ScriptEvent e;
    e.time = clock.now();
    e.kind = ScriptEvent::Kind::key;
    e.key = *k;
    record(e);
  }
}

void SdlHost::Impl::deliver_mouse(pc::Pc& p) {
  double real = monotonic_seconds();
  input.step_pad(real - last_pad_step);
  last_pad_step = real;
  if (playing_script) {
    script.deliver(p, clock.now());
    return;
  }
  // One change of the mouse for each emulated moment, as a script gives.
  if (!input.has_pointer() || clock.now() == last_mouse_delivery) return;
  MouseReport m = input.take_mouse();
  int x0 = p.mouse_driver_x(), y0 = p.mouse_driver_y();
  uint16_t b0 = p.mouse_buttons();
  p.mouse_move_to_pixel(m.x, m.y);
  p.set_mouse_buttons(m.buttons);
  if (p.mouse_driver_x() == x0 && p.mouse_driver_y() == y0 && p.mouse_buttons() == b0) return;
  last_mouse_delivery = clock.now();
  ScriptEvent e;
  e.time = clock.now();
  e.kind = ScriptEvent::Kind::mouse;
  e.x = m.x, e.y = m.y, e.buttons = m.buttons;
  record(e);
}

// ---- The Host interface -----------------------------------------------------------

SdlHost::SdlHost(const WindowOptions& options) : impl_(std::make_unique<Impl>(options)) {
  impl_->open();
}

SdlHost::~SdlHost() = default;

double SdlHost::now() { return impl_->clock.now(); }

void SdlHost::notice(std::string_view line) {
  impl_->base_title = std::string(kTitle) + " - " + std::string(line);
  if (!impl_->paused) impl_->set_title(impl_->base_title, false);
}

void SdlHost::wait_until(double t) {
  Impl& m = *impl_;
  m.pump();
  m.stop_if_closed(std::max(t, m.clock.now()));
  if (t <= m.clock.now()) return;
  double due = m.clock.real_deadline(t);
  double real = monotonic_seconds();
  if (due - real > host_timing::kWaitAheadSeconds) {
    m.sleeper.until(due);
    real = monotonic_seconds();
  }
  m.clock.reach(t, real);
}

void SdlHost::keyboard_polled(pc::Pc& pc) {
  Impl& m = *impl_;
  m.pc = &pc;
  m.clock.advance(pc::kKeyboardReadSeconds);
  m.pump();
  m.stop_if_closed(m.clock.now());
  m.input.keyboard_read(m.clock.now());
  m.deliver_keys(pc);
  m.present(PresentPolicy::From::poll);
  // A key wait reads over and over: keep its emulated time to real time.
  double due = m.clock.real_deadline(m.clock.now());
  if (due - monotonic_seconds() > host_timing::kReadAheadSeconds) m.sleeper.until(due);
}

void SdlHost::mouse_polled(pc::Pc& pc) {
  Impl& m = *impl_;
  m.pc = &pc;
  m.input.mouse_read(m.clock.now());
  m.pump();
  m.deliver_mouse(pc);
  m.present(PresentPolicy::From::mouse_poll);
}

void SdlHost::tone_queued(double, float frequency, float ticks) {
  // The PC already places each tone after the one before; the synthesiser
  // plays them in the order queued.
  impl_->sound().queue(frequency, ticks);
}

void SdlHost::retrace_reached(pc::Pc& pc) {
  Impl& m = *impl_;
  m.pc = &pc;
  m.present(PresentPolicy::From::retrace);
}

bool SdlHost::has_audio() const { return impl_->sound().open(); }

std::string SdlHost::last_screenshot() const { return impl_->presenter->last_screenshot().shown; }

std::string SdlHost::last_native_screenshot() const {
  return impl_->presenter->last_screenshot().native;
}

void SdlHost::request_screenshot() { impl_->screenshot_wanted = true; }

void SdlHost::toggle_fullscreen() { impl_->toggle_fullscreen(); }

void SdlHost::set_muted(bool muted) { impl_->sound().set_muted(muted); }

std::string SdlHost::presenter_description() const { return impl_->presenter->description(); }

void SdlHost::set_icon(const std::vector<uint32_t>& argb, int size) {
  if (argb.size() < static_cast<size_t>(size) * size) return;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb.data()), size,
                                                      size, 32, size * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return;
  SDL_SetWindowIcon(impl_->window, s);
  SDL_FreeSurface(s);
}

void SdlHost::show_message(const std::string& text) {
  // One line: a control character would break the title or reach a
  // terminal that shows it.
  std::string line = text;
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  std::lock_guard<std::mutex> lock(impl_->message_mutex);
  impl_->message = std::move(line);
  impl_->message_waiting = true;
}

void SdlHost::observe_input(std::function<void(const ScriptEvent&)> observer) {
  impl_->observer = std::move(observer);
}

void SdlHost::observe_screenshots(std::function<void(double)> observer) {
  impl_->shot_observer = std::move(observer);
}

void SdlHost::play_script(const std::vector<ScriptEvent>& events) {
  impl_->playing_script = true;
  for (const ScriptEvent& e : events) impl_->script.add(e);
}

double SdlHost::stopped_at() const {
  return impl_->closed ? impl_->stopped_at : impl_->clock.now();
}

}  // namespace quobs::hosts
