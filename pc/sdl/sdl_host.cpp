/*
 * Runs the window, input and sound behind a pimpl that holds the SDL state. Control arrives
 * through the Host calls the game makes: the two poll calls note which machine is calling, pump
 * SDL's events, hand over the gathered input and perhaps present, while wait_until pumps events as
 * it waits and retrace_reached may only present. Window events do not touch the machine's input
 * directly; they fill a key queue and mouse fields that the next poll delivers. The tone
 * synthesiser is shared with SDL's audio thread, so once the device is open it is changed only
 * under the device lock.
 */
#include "pc/sdl/sdl_host.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "pc/png.hpp"
#include "pc/sdl/clock.hpp"
#include "pc/sdl/frame_upload.hpp"
#include "pc/sdl/keys.hpp"
#include "pc/sdl/pacing.hpp"
#include "pc/sdl/tone_synth.hpp"
#include "pc/sdl/view.hpp"

namespace quobs::pc {

namespace {

constexpr const char* kTitle = "Quobs";
// A present may wait this long for the monitor in vsync mode and still
// leave the game time to compose its next frame before the next retrace.
constexpr double kMaxVsyncBlock = kRetracePeriod - 0.002;
// How long a temporary title, such as the screenshot notice, stays before pump() restores the
// plain one.
constexpr double kTitleMessageSeconds = 4.0;
// Keys typed while the game is not reading the keyboard wait in a queue of this length; later ones
// are dropped.
constexpr size_t kMaxPendingKeys = 64;

// Call this straight after the failing call, since another SDL call may replace the stored error
// text.
std::string sdl_error(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

// Local time to the second, so two shots within one second get the same name; take_screenshot()
// tells them apart with a number.
std::string screenshot_name() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  // The Windows function takes the result first, the POSIX one below takes it second.
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  char buf[64];
  std::strftime(buf, sizeof buf, "quobs-%Y%m%d-%H%M%S", &tm);
  return buf;
}

}  // namespace

// All the state of the host. It must stay at one address while audio is open, because the audio
// callback holds a pointer to it.
struct SdlHost::Impl {
  WindowOptions options;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* game_texture = nullptr;  // 320 x 200
  SDL_Texture* text_texture = nullptr;  // 640 x 200
  SDL_Texture* sharp_texture = nullptr;
  // The size last asked for sharp_texture; present() makes a new texture when the wanted size
  // differs.
  Size sharp_size;
  // 0 means no device: the game runs silent and the device lock is skipped.
  SDL_AudioDeviceID audio = 0;
  // Read by the audio callback on SDL's thread, changed by the game's thread.
  ToneSynth synth;

  PerfClock clock;  // restarted once the window is open

  Pc* pc = nullptr;  // the machine of the last device call
  // In real seconds; negative until the first present, which is therefore not held back by
  // present_due().
  double last_present = -1.0;
  // Set by wait_until() and cleared by each keyboard poll, so that a poll can tell a busy loop
  // from a paced one.
  bool waited_since_key_poll = false;
  // 60 Hz stands until open() learns the display's own rate.
  VsyncPacer vsync{60.0, kMaxVsyncBlock};

  std::deque<Key> pending_keys;
  // Until the first mouse event there is no position to report, and apply_mouse() leaves the
  // machine's mouse alone.
  bool have_mouse = false;
  double mouse_wx = 0, mouse_wy = 0;  // window coordinates
  uint32_t mouse_held = 0;            // SDL button mask
  uint32_t mouse_latched = 0;         // pressed since the last mouse poll
  // The last value given to SDL_ShowCursor; -1 matches neither setting, so the first update always
  // goes through.
  int cursor_state = -1;

  ColourCache colours;
  // Sized for the larger text picture of 640 x 200; a game frame fills only the first 64000
  // entries.
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kTextPixelsWide * kTextPixelsHigh);

  bool screenshot_wanted = false;
  std::string last_screenshot;
  double title_reset_at = -1.0;  // real seconds; <0: nothing to reset

  explicit Impl(const WindowOptions& o) : options(o) {}
  ~Impl() { close(); }

  void open();
  void open_audio();
  void close();

  // Goes on during a pause, so it times presents and title messages; game_seconds() is the one the
  // game sees.
  double real_seconds() const { return clock.real_seconds(); }
  double game_seconds() const { return clock.seconds(); }

  void pump();
  void handle(const SDL_Event& e);
  void handle_key(const SDL_KeyboardEvent& k);
  void set_paused(bool p);
  void set_title(const std::string& text, bool temporary);
  void update_cursor(bool over_picture);
  void toggle_fullscreen();
  ScreenPoint mouse_point() const;
  Size output_size() const;
  Rect current_picture() const;
  void apply_mouse(Pc& p);
  void flush_keys(Pc& p);
  bool present_due(bool from_retrace) const;
  void present();
  void take_screenshot(const Rect& picture, SDL_Texture* source, Size source_size);
};

// ---- Opening and closing --------------------------------------------------

void SdlHost::Impl::open() {
  // Hints come before the window and renderer they affect. The first keeps a fullscreen window up
  // when it loses focus, the second lets the click that focuses the window also count as a mouse
  // press.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // Audio is left out here and started in open_audio(), so that a machine without sound can still
  // open the window.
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

  // These numbers remain only if both queries fail.
  SDL_Rect usable{0, 0, 1024, 768};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  Size size = initial_window_size(Size{usable.w, usable.h}, options.aspect);
  uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                            flags);
  if (!window) throw std::runtime_error(sdl_error("zavid: cannot open a window"));
  SDL_SetWindowMinimumSize(window, kScreenWidth, kScreenHeight);

  bool want_vsync = options.present == WindowOptions::Present::vsync;
  // Render targets are needed by the sharp scaling in present().
  uint32_t rflags = SDL_RENDERER_TARGETTEXTURE | (want_vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  // Three tries, each asking for less: accelerated, then any renderer with the same flags, then
  // plain software. If the last cannot draw to a texture, present() copies straight to the window.
  renderer = SDL_CreateRenderer(window, -1, rflags | SDL_RENDERER_ACCELERATED);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, rflags);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) throw std::runtime_error(sdl_error("zavid: cannot draw in the window"));

  // Streaming textures, because their pixels are replaced from memory at every present.
  game_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   kScreenWidth, kScreenHeight);
  text_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   kTextPixelsWide, kTextPixelsHigh);
  if (!game_texture || !text_texture)
    throw std::runtime_error(sdl_error("zavid: cannot make the picture texture"));
  SDL_SetTextureScaleMode(game_texture, SDL_ScaleModeNearest);
  SDL_SetTextureScaleMode(text_texture, SDL_ScaleModeNearest);

  // SDL reports a refresh rate of 0 when it is unknown; the pacer then keeps its default.
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) == 0 &&
      mode.refresh_rate > 0)
    vsync = VsyncPacer(mode.refresh_rate, kMaxVsyncBlock);

  if (options.grab) SDL_SetWindowGrab(window, SDL_TRUE);
  // Printable keys reach handle() as text events, which SDL sends only while text input is on.
  SDL_StartTextInput();

  // A black window until the game shows something.
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);

  // Set before the device opens: no callback is running yet, so no lock is needed.
  synth.set_volume(options.volume);
  open_audio();

  // Retraces are kept to well under a millisecond only when the thread is
  // woken promptly; on a busy machine that needs a raised priority. Refused
  // (no permission, no RealtimeKit) it runs at the normal one.
  SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);

  // Starting afresh keeps the time spent opening the window and the audio out of the game's time.
  clock = PerfClock();
}

void SdlHost::Impl::open_audio() {
  // No audio device is not an error: the game is silent then.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  // One channel of floats in the machine's byte order, which is what the synthesiser renders.
  SDL_AudioSpec want{}, have{};
  want.freq = kAudioRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 512;
  // Runs on SDL's audio thread. The length is in bytes: a buffer of 512 samples arrives as 2048
  // and is divided by 4.
  want.callback = [](void* self, Uint8* stream, int len) {
    static_cast<Impl*>(self)->synth.render(reinterpret_cast<float*>(stream),
                                           len / static_cast<int>(sizeof(float)));
  };
  want.userdata = this;
  // No allowed changes: SDL converts to whatever the device really takes.
  audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  // The audio id stays 0, which the other methods test, and has_audio() reports false.
  if (audio == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  // SDL opens devices paused; this starts the callback.
  SDL_PauseAudioDevice(audio, 0);
}

// Also cleans up after an open() that threw halfway, hence the null tests. Audio goes first:
// closing the device ends the callback that reads the synthesiser. Textures go before their
// renderer, which would otherwise free them itself and leave these pointers dangling, and the
// renderer before its window.
void SdlHost::Impl::close() {
  if (audio) SDL_CloseAudioDevice(audio);
  audio = 0;
  if (sharp_texture) SDL_DestroyTexture(sharp_texture);
  if (game_texture) SDL_DestroyTexture(game_texture);
  if (text_texture) SDL_DestroyTexture(text_texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  sharp_texture = game_texture = text_texture = nullptr;
  renderer = nullptr;
  window = nullptr;
  SDL_Quit();
}

// ---- Events ----------------------------------------------------------------

void SdlHost::Impl::set_title(const std::string& text, bool temporary) {
  // A temporary title at 10.0 s is due for replacement at 14.0 s, but the change waits for a
  // pump() after that. A lasting title cancels any pending reset.
  SDL_SetWindowTitle(window, text.c_str());
  title_reset_at = temporary ? real_seconds() + kTitleMessageSeconds : -1.0;
}

void SdlHost::Impl::set_paused(bool p) {
  // Focus events also come without a pause to end; returning here leaves the title and the latched
  // clicks alone then.
  if (p == clock.paused()) return;
  if (p) {
    clock.pause();
    // Sound stops with the clock; tones still queued go on after the pause instead of running
    // ahead of the game.
    if (audio) SDL_PauseAudioDevice(audio, 1);
    set_title(std::string(kTitle) + " (paused)", false);
  } else {
    clock.resume();
    if (audio) SDL_PauseAudioDevice(audio, 0);
    set_title(kTitle, false);
    // Buttons held or released elsewhere must not reach the game as clicks.
    mouse_latched = 0;
  }
}

// The desktop cursor is hidden over the picture and shown on the borders. SDL is called only when
// the state changes.
void SdlHost::Impl::update_cursor(bool over_picture) {
  int want = over_picture ? SDL_DISABLE : SDL_ENABLE;
  if (want != cursor_state) SDL_ShowCursor(want);
  cursor_state = want;
}

void SdlHost::Impl::toggle_fullscreen() {
  // The desktop flag includes the plain fullscreen bit, so this is true for either kind of
  // fullscreen.
  bool fs = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window, fs ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlHost::Impl::handle_key(const SDL_KeyboardEvent& k) {
  SDL_Keycode sym = k.keysym.sym;
  uint16_t mod = k.keysym.mod;
  bool alt = mod & KMOD_ALT, ctrl = mod & KMOD_CTRL;
  // Host shortcuts first; they never reach the game.
  if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && alt) {
    // Repeats of a held key are ignored, or the window would keep switching; returning still
    // swallows them.
    if (!k.repeat) toggle_fullscreen();
    return;
  }
  if (sym == SDLK_F12) {
    if (!k.repeat) screenshot_wanted = true;
    return;
  }
  if (sym == SDLK_F11 || (sym == SDLK_m && ctrl)) {
    if (!k.repeat) {
      // The callback may be rendering at this moment, so the flag is flipped under the device
      // lock.
      if (audio) SDL_LockAudioDevice(audio);
      synth.set_muted(!synth.muted());
      if (audio) SDL_UnlockAudioDevice(audio);
      set_title(std::string(kTitle) + (synth.muted() ? " - sound off" : " - sound on"), true);
    }
    return;
  }
  Key key;
  // Only keys that send no text event are queued here, so no key arrives twice. Each gets its
  // ASCII code and scan code; the arrows have no character and carry 0, so only the scan code
  // tells them apart.
  switch (sym) {
    case SDLK_ESCAPE:
      key = Key{27, scan::kEscape};
      break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      key = Key{13, scan::kEnter};
      break;
    case SDLK_BACKSPACE:
      key = Key{8, scan::kBackspace};
      break;
    case SDLK_LEFT:
      key = Key{0, scan::kLeft};
      break;
    case SDLK_RIGHT:
      key = Key{0, scan::kRight};
      break;
    case SDLK_UP:
      key = Key{0, scan::kUp};
      break;
    case SDLK_DOWN:
      key = Key{0, scan::kDown};
      break;
    default:
      return;  // printable keys arrive as text input
  }
  // When the queue is full the newest key is lost and the earlier ones keep their order.
  if (pending_keys.size() < kMaxPendingKeys) pending_keys.push_back(key);
}

void SdlHost::Impl::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      // The player closed the window: end the run as a normal end.
      throw StopRun{};
    case SDL_KEYDOWN:
      handle_key(e.key);
      break;
    case SDL_TEXTINPUT:
      // SDL sends UTF-8 text. Each byte is looked up on its own, and one that gives no ASCII code
      // is dropped.
      for (const char* c = e.text.text; *c; ++c) {
        Key k = typed_key(*c);
        if (k.ascii != 0 && pending_keys.size() < kMaxPendingKeys) pending_keys.push_back(k);
      }
      break;
    case SDL_MOUSEMOTION:
      have_mouse = true;
      // Kept in window units and converted when needed, so a resize between the event and the poll
      // still gives the right point.
      mouse_wx = e.motion.x, mouse_wy = e.motion.y;
      update_cursor(mouse_point().inside);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // A button event carries a position too, so a click counts even if no motion came before it.
      have_mouse = true;
      mouse_wx = e.button.x, mouse_wy = e.button.y;
      uint32_t bit = SDL_BUTTON(e.button.button);
      if (e.type == SDL_MOUSEBUTTONDOWN) {
        mouse_held |= bit;
        // A press and release that both fall between two polls leave nothing in the held mask;
        // this bit keeps the click for the next poll.
        mouse_latched |= bit;
      } else {
        mouse_held &= ~bit;
      }
      break;
    }
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
          if (options.pause_on_focus_loss) set_paused(true);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          // Does nothing unless paused, so it needs no test of the option.
          set_paused(false);
          break;
        case SDL_WINDOWEVENT_LEAVE:
          update_cursor(false);
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // During a pause the game makes no calls that would present, so a resized or uncovered
          // window is redrawn from here. Without a machine yet there is nothing to draw.
          if (clock.paused() && pc) present();
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

// May not return normally: a quit event throws StopRun from handle(), also during a pause, and the
// exception passes up through the device call into the game.
void SdlHost::Impl::pump() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e);
  // Paused: hold the game here, its clock stopped, until focus returns.
  while (clock.paused()) {
    // Sleeps up to 100 ms at a time instead of spinning; the focus event that ends the pause is
    // handled here.
    if (SDL_WaitEventTimeout(&e, 100)) handle(e);
  }
  if (title_reset_at >= 0 && real_seconds() >= title_reset_at) set_title(kTitle, false);
}

// ---- Picture ---------------------------------------------------------------

Size SdlHost::Impl::output_size() const {
  // In real pixels, which is what the renderer draws in; the window's own size is the fallback.
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0) SDL_GetWindowSize(window, &w, &h);
  return Size{w, h};
}

// Worked out afresh at each call. Drawing and mouse mapping both use it, so a click lands on the
// pixel shown under it.
Rect SdlHost::Impl::current_picture() const {
  return picture_rect(output_size(), options.aspect, options.scaling);
}

bool SdlHost::Impl::present_due(bool from_retrace) const {
  // Input polls can come thousands of times a second, so they present at most once per retrace
  // period: at 70.086 Hz, a poll 5 ms after a present is refused. A retrace skips that limit, but
  // in vsync mode both must also pass the pacer.
  double t = real_seconds();
  if (!from_retrace && last_present >= 0 && t - last_present < kRetracePeriod) return false;
  if (options.present == WindowOptions::Present::vsync) return vsync.due(t);
  return true;
}

void SdlHost::Impl::present() {
  if (!pc) return;
  SDL_Texture* source;
  Size source_size;
  if (pc->video_mode() == VideoMode::text80) {
    render_text_screen(pc->text, pixels.data());
    source = text_texture;
    source_size = Size{kTextPixelsWide, kTextPixelsHigh};
    // The last argument is the row length in bytes: 640 pixels of 4 bytes make 2560.
    SDL_UpdateTexture(source, nullptr, pixels.data(), source_size.w * 4);
  } else {
    source = game_texture;
    source_size = Size{kScreenWidth, kScreenHeight};
    // The quick way writes straight into the texture and leaves the pixel buffer untouched; if it
    // fails, the frame is converted in that buffer and copied.
    if (!upload_frame(source, pc->vram, colours.get(*pc))) {
      convert_frame(pc->vram, colours.get(*pc), pixels.data());
      SDL_UpdateTexture(source, nullptr, pixels.data(), source_size.w * 4);
    }
  }

  SDL_SetRenderTarget(renderer, nullptr);
  // Black also fills the borders that the picture leaves free.
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  Rect r = current_picture();
  SDL_Rect dst{r.x, r.y, r.w, r.h};
  bool sharp = options.scaling == WindowOptions::Scaling::sharp;
  if (sharp) {
    Size want = sharp_intermediate(source_size, r);
    // Made again only when the size changes, as after a resize, not at every present.
    if (!sharp_texture || !(want == sharp_size)) {
      if (sharp_texture) SDL_DestroyTexture(sharp_texture);
      sharp_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_TARGET, want.w, want.h);
      sharp_size = want;
      if (sharp_texture) SDL_SetTextureScaleMode(sharp_texture, SDL_ScaleModeLinear);
    }
    // Whole-multiple nearest scaling first, then smoothing down to the window.
    sharp = sharp_texture && SDL_SetRenderTarget(renderer, sharp_texture) == 0;
    if (sharp) {
      SDL_RenderCopy(renderer, source, nullptr, nullptr);
      // Back to the window before the second copy, which reads the texture just drawn.
      SDL_SetRenderTarget(renderer, nullptr);
      SDL_RenderCopy(renderer, sharp_texture, nullptr, &dst);
    }
  }
  // Used for the other scalings, and for sharp when its texture could not be made or drawn to.
  if (!sharp) SDL_RenderCopy(renderer, source, nullptr, &dst);
  // Read back before the present, after which the contents of the back buffer are undefined. The
  // flag is cleared first, so a failed shot is not tried again at every frame.
  if (screenshot_wanted) {
    screenshot_wanted = false;
    take_screenshot(r, source, source_size);
  }
  SDL_RenderPresent(renderer);
  // Taken after the present returns, so it includes any wait for the monitor; the pacer is given
  // the same time.
  last_present = real_seconds();
  if (options.present == WindowOptions::Present::vsync) vsync.presented(last_present);
}

void SdlHost::Impl::take_screenshot(const Rect& picture, SDL_Texture*, Size source_size) {
  namespace fs = std::filesystem;
  fs::path dir = options.screenshot_dir.empty() ? fs::path(".") : fs::path(options.screenshot_dir);
  std::string base = screenshot_name();
  fs::path path = dir / (base + ".png");
  // Tries the plain name, then -2, -3 and so on up to -99.
  for (int n = 2; fs::exists(path) && n < 100; ++n)
    path = dir / (base + "-" + std::to_string(n) + ".png");

  // The picture as shown in the window; the source picture when the
  // renderer cannot read its pixels back.
  std::vector<uint32_t> shown(static_cast<size_t>(picture.w) * picture.h);
  SDL_Rect rect{picture.x, picture.y, picture.w, picture.h};
  std::string error;
  bool ok;
  if (!shown.empty() && SDL_RenderReadPixels(renderer, &rect, SDL_PIXELFORMAT_ARGB8888,
                                             shown.data(), picture.w * 4) == 0) {
    ok = write_png(path.string(), picture.w, picture.h, shown.data(), &error);
  } else {
    // The game's picture went straight into its texture: convert it again.
    if (pc && pc->video_mode() != VideoMode::text80)
      convert_frame(pc->vram, colours.get(*pc), pixels.data());
    // In text mode the buffer still holds the screen that present() has just rendered.
    ok = write_png(path.string(), source_size.w, source_size.h, pixels.data(), &error);
  }
  if (ok) {
    last_screenshot = path.string();
    std::fprintf(stderr, "zavid: screenshot written to %s\n", last_screenshot.c_str());
    set_title(std::string(kTitle) + " - screenshot " + last_screenshot, true);
  } else {
    last_screenshot.clear();
    std::fprintf(stderr, "zavid: cannot write screenshot %s: %s\n", path.string().c_str(),
                 error.c_str());
    set_title(std::string(kTitle) + " - screenshot failed", true);
  }
}

// ---- Input to the PC --------------------------------------------------------

ScreenPoint SdlHost::Impl::mouse_point() const {
  // Starting at 1, with the clamps below, avoids a division by zero. A 640 wide window with 1280
  // output pixels has a factor of 2, so window x 100 becomes 200.
  int ww = 1, wh = 1;
  SDL_GetWindowSize(window, &ww, &wh);
  Size out = output_size();
  // Mouse positions are in window units, the picture in output pixels
  // (they differ on high-density displays).
  double sx = static_cast<double>(out.w) / std::max(ww, 1);
  double sy = static_cast<double>(out.h) / std::max(wh, 1);
  return window_to_screen(current_picture(), mouse_wx * sx, mouse_wy * sy);
}

void SdlHost::Impl::apply_mouse(Pc& p) {
  // A quick click thus shows as pressed in one poll and released in the next.
  uint32_t buttons = mouse_held | mouse_latched;
  mouse_latched = 0;
  if (!have_mouse) return;
  ScreenPoint s = mouse_point();
  update_cursor(s.inside);
  // Outside the picture the point has been clamped to the nearest edge, so the game's pointer
  // stops there.
  p.mouse_move_to_pixel(s.x, s.y);
  // The orders differ: SDL's masks are left 1, middle 2, right 4, while the machine gets left 1,
  // right 2, middle 4.
  uint16_t bits = 0;
  if (buttons & SDL_BUTTON_LMASK) bits |= 1;
  if (buttons & SDL_BUTTON_RMASK) bits |= 2;
  if (buttons & SDL_BUTTON_MMASK) bits |= 4;
  p.set_mouse_buttons(bits);
}

void SdlHost::Impl::flush_keys(Pc& p) {
  while (!pending_keys.empty()) {
    p.push_key(pending_keys.front());
    pending_keys.pop_front();
  }
}

// ---- The Host interface ------------------------------------------------------

SdlHost::SdlHost(const WindowOptions& options) : impl_(std::make_unique<Impl>(options)) {
  // Separate from Impl's constructor on purpose: if this throws, impl_ is already complete and its
  // destructor closes whatever was opened.
  impl_->open();
}

// Defined here because unique_ptr needs the full Impl to delete it, and the header only declares
// it.
SdlHost::~SdlHost() = default;

double SdlHost::now() { return impl_->game_seconds(); }

void SdlHost::wait_until(double t) {
  Impl& m = *impl_;
  m.waited_since_key_poll = true;
  // Events are pumped during the wait, so the window stays responsive and a pause can begin in the
  // middle of it.
  m.clock.wait_until(t, [&m] { m.pump(); });
}

void SdlHost::keyboard_polled(Pc& pc) {
  Impl& m = *impl_;
  m.pc = &pc;
  m.pump();
  // Noted before the flush empties the queue.
  bool delivered = !m.pending_keys.empty();
  m.flush_keys(pc);
  if (m.present_due(false)) m.present();
  // Polling again without a retrace wait in between: the game is spinning
  // in a key wait; give the processor back for a moment.
  if (!delivered && !m.waited_since_key_poll) SDL_Delay(1);
  m.waited_since_key_poll = false;
}

void SdlHost::mouse_polled(Pc& pc) {
  Impl& m = *impl_;
  m.pc = &pc;
  m.pump();
  // Keys that this pump collected stay queued for the next keyboard poll.
  m.apply_mouse(pc);
  if (m.present_due(false)) m.present();
}

void SdlHost::tone_queued(double, float frequency, float ticks) {
  // The PC already places each tone after the one before; the synthesiser
  // plays them in the order queued.
  Impl& m = *impl_;
  // Without a device no callback would ever take tones out of the synthesiser.
  if (!m.audio) return;
  SDL_LockAudioDevice(m.audio);
  m.synth.queue(frequency, ticks);
  SDL_UnlockAudioDevice(m.audio);
}

// Reads no input; it only shows the frame if one is due.
void SdlHost::retrace_reached(Pc& pc) {
  Impl& m = *impl_;
  m.pc = &pc;
  if (m.present_due(true)) m.present();
}

bool SdlHost::has_audio() const { return impl_->audio != 0; }

std::string SdlHost::last_screenshot() const { return impl_->last_screenshot; }

void SdlHost::request_screenshot() { impl_->screenshot_wanted = true; }

void SdlHost::toggle_fullscreen() { impl_->toggle_fullscreen(); }

void SdlHost::set_muted(bool muted) {
  Impl& m = *impl_;
  // The setting is stored even without a device; only the lock depends on one.
  if (m.audio) SDL_LockAudioDevice(m.audio);
  m.synth.set_muted(muted);
  if (m.audio) SDL_UnlockAudioDevice(m.audio);
}

}  // namespace quobs::pc
