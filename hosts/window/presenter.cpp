/*
 * Shows the emulated screen in an SDL window, through a renderer's textures or by writing into the
 * window surface, and saves screenshots. The constructor settles which of the two is used. For
 * each present, build_source turns the text screen or video memory into ARGB pixels in source_ and
 * marks the changed rows in row_changed_; present_renderer or present_surface then brings them to
 * the window. redraw_all_ overrides those marks until the present is over. A wanted screenshot is
 * taken inside a present, because it needs the pixels just drawn.
 */
#include "hosts/window/presenter.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "png/png.hpp"

namespace quobs::hosts {

namespace {

std::string sdl_error(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

// The OpenGL renderer string of the current context, or "".
std::string gl_renderer_name() {
  using GetString = const unsigned char* (*)(unsigned int);
  // Looked up through SDL at run time, so the program need not link OpenGL itself. It needs a
  // current context, hence the call only after an OpenGL renderer was made.
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get) return {};
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* s = get(kGlRenderer);
  return s ? reinterpret_cast<const char*>(s) : "";
}

// Mesa's software rasterisers sit behind an ordinary OpenGL renderer, so the renderer string is
// what gives them away.
bool names_software_gl(const std::string& gl) {
  for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
    if (gl.find(name) != std::string::npos) return true;
  return false;
}

std::string stamp_name() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "quobs-%Y%m%d-%H%M%S", &tm);
  return buf;
}

}  // namespace

// A presenter chosen by hand wins. Left automatic, vsync and sharp scaling ask for a renderer, as
// the surface path does neither; otherwise a GPU device makes a renderer worth trying, to be given
// up again if it turns out to draw in software.
PresentPath first_present_path(const WindowOptions& options, bool gpu_device) {
  switch (options.presenter) {
    case WindowOptions::Presenter::surface:
      return PresentPath::surface;
    case WindowOptions::Presenter::renderer:
      return PresentPath::renderer;
    case WindowOptions::Presenter::automatic:
      break;
  }
  if (options.present == WindowOptions::Present::vsync ||
      options.scaling == WindowOptions::Scaling::sharp)
    return PresentPath::renderer;
  return gpu_device ? PresentPath::renderer_unless_software : PresentPath::surface;
}

bool gpu_device_present() {
  std::error_code ec;
  // With the error code passed in, a missing /dev/dri gives an empty loop instead of an exception.
  // An entry such as renderD128 counts only if this user may read and write it.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 && ::access(entry.path().c_str(), R_OK | W_OK) == 0)
      return true;
  }
  return ::access("/dev/nvidiactl", R_OK | W_OK) == 0;
}

Presenter::Presenter(SDL_Window* window, const WindowOptions& options)
    : window_(window), options_(options) {
  bool vsync = options.present == WindowOptions::Present::vsync;
  const PresentPath path = first_present_path(options, gpu_device_present());
  bool want_surface = path == PresentPath::surface;
  if (want_surface)
    description_ = options.presenter == WindowOptions::Presenter::automatic
                       ? "window surface (no GPU device)"
                       : "window surface (chosen by hand)";
  if (!want_surface) {
    open_renderer(vsync);
    SDL_RendererInfo info{};
    // Having no renderer at all counts as software too, so the automatic choice moves on to the
    // surface in both cases.
    bool software_renderer = !renderer_ || (SDL_GetRendererInfo(renderer_, &info) == 0 &&
                                            (info.flags & SDL_RENDERER_SOFTWARE));
    std::string name = renderer_ ? info.name : "none";
    std::string gl;
    if (renderer_ && name.rfind("opengl", 0) == 0) gl = gl_renderer_name();
    description_ = "renderer " + name + (gl.empty() ? "" : " (" + gl + ")");
    want_surface = path == PresentPath::renderer_unless_software &&
                   (software_renderer || names_software_gl(gl));
    if (want_surface) {
      std::string why = description_;
      // The renderer must go before the surface is asked for: SDL does not allow both on one
      // window.
      if (renderer_) SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
      description_ = "window surface, in place of " + why;
    }
  }
  // open_surface can fail with surface_ already set, when the pixel format does not suit, so the
  // pointer is cleared here. After this any renderer will do, a software one included.
  if (want_surface && !open_surface()) {
    surface_ = nullptr;
    open_renderer(vsync);
    description_ = "renderer (no usable window surface)";
  }
  if (!surface_path_ && !renderer_)
    throw std::runtime_error(sdl_error("zavid: cannot draw in the window"));
  if (!surface_path_) {
    // One texture for each video mode is made up front, so a mode switch only means drawing from
    // the other.
    game_texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                          pc::kScreenWidth, pc::kScreenHeight);
    text_texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                          kTextPixelsWide, kTextPixelsHigh);
    if (!game_texture_ || !text_texture_)
      throw std::runtime_error(sdl_error("zavid: cannot make the picture texture"));
    SDL_SetTextureScaleMode(game_texture_, SDL_ScaleModeNearest);
    SDL_SetTextureScaleMode(text_texture_, SDL_ScaleModeNearest);
    SDL_RendererInfo info{};
    // Asking for vsync does not guarantee it, so the rate is set only when the renderer reports
    // the flag. 60 stands in when the display's rate is unknown.
    if (vsync && SDL_GetRendererInfo(renderer_, &info) == 0 &&
        (info.flags & SDL_RENDERER_PRESENTVSYNC)) {
      SDL_DisplayMode mode;
      vsync_hz_ = 60;
      if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_), &mode) == 0 &&
          mode.refresh_rate > 0)
        vsync_hz_ = mode.refresh_rate;
    }
    // A black window until the game shows something.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
  }
}

// Textures go before the renderer that owns them. surface_ is not freed, since it belongs to SDL's
// window.
Presenter::~Presenter() {
  if (sharp_surface_) SDL_FreeSurface(sharp_surface_);
  if (sharp_texture_) SDL_DestroyTexture(sharp_texture_);
  if (game_texture_) SDL_DestroyTexture(game_texture_);
  if (text_texture_) SDL_DestroyTexture(text_texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
}

// Tries an accelerated renderer, then any kind with the same flags, then a software one without
// vsync or target textures. renderer_ stays null if all three fail, and the constructor checks for
// that.
void Presenter::open_renderer(bool vsync) {
  uint32_t flags = SDL_RENDERER_TARGETTEXTURE | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  renderer_ = SDL_CreateRenderer(window_, -1, flags | SDL_RENDERER_ACCELERATED);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, flags);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
}

bool Presenter::open_surface() {
  // The window system's own framebuffer (shared memory on X11), not one
  // that SDL would emulate with a renderer of its own.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  surface_ = SDL_GetWindowSurface(window_);
  if (!surface_) return false;
  const SDL_PixelFormat* f = surface_->format;
  // Colours are written as 0xAARRGGBB words.
  if (f->BytesPerPixel != 4 || f->Rmask != 0xFF0000 || f->Gmask != 0xFF00 || f->Bmask != 0xFF)
    return false;
  // Set only after the format check, because drawing and screenshots on this path count on four
  // bytes a pixel.
  surface_path_ = true;
  SDL_FillRect(surface_, nullptr, 0);
  SDL_UpdateWindowSurface(window_);
  return true;
}

// Measured in pixels, which can differ from window units on high-density displays; window units
// are the fallback when the renderer cannot tell.
Size Presenter::output_size() const {
  int w = 0, h = 0;
  if (surface_path_) {
    SDL_GetWindowSizeInPixels(window_, &w, &h);
  } else if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) {
    SDL_GetWindowSize(window_, &w, &h);
  }
  return Size{w, h};
}

OutputRect Presenter::picture() const {
  return picture_rect(output_size(), options_.aspect, options_.scaling);
}

// Returns whether there is anything to show. row_changed_ counts rows of the source picture, not
// of the window, and is cleared on each call.
bool Presenter::build_source(const pc::Pc& pc, const char* notice) {
  const bool text = pc.video_mode() == pc::VideoMode::text80;
  Size size =
      text ? Size{kTextPixelsWide, kTextPixelsHigh} : Size{pc::kScreenWidth, pc::kScreenHeight};
  if (!(size == source_size_)) {
    source_size_ = size;
    source_.assign(static_cast<size_t>(size.w) * size.h, 0);
    last_source_.assign(source_.size(), 0);
    // The zeroed copy would match black rows and leave them unmarked, so everything is forced
    // through once after a change of size.
    redraw_all_ = true;
  }
  row_changed_.assign(static_cast<size_t>(size.h), 0);
  const size_t row_bytes = static_cast<size_t>(size.w) * 4;
  bool any = false;
  if (text) {
    // The text screen is drawn whole and compared as pixels.
    render_text_screen(pc.text, source_.data());
    if (notice) draw_notice(source_.data(), size, notice);
    for (int y = 0; y < size.h; ++y) {
      const uint32_t* a = source_.data() + static_cast<size_t>(y) * size.w;
      uint32_t* b = last_source_.data() + static_cast<size_t>(y) * size.w;
      if (redraw_all_ || std::memcmp(a, b, row_bytes) != 0) {
        row_changed_[y] = 1;
        std::memcpy(b, a, row_bytes);
        any = true;
      }
    }
    had_notice_ = notice != nullptr;
    return any || redraw_all_;
  }
  // Video memory is compared a row of indices at a time, and only the rows
  // that changed are turned into colours, or that show a colour the DAC
  // changed (games rewrite the palette often, mostly with the same values
  // or in a few entries); all of them while a notice is over the picture
  // and once more when it goes.
  const ColourTable& table = colours_.get(pc);
  bool all = redraw_all_ || !had_frame_ || notice != nullptr || had_notice_;
  std::array<uint8_t, 256> recoloured{};
  bool any_recoloured = false;
  // A rebuilt table alone redraws nothing, as its entries are compared. If only entry 5 got a new
  // colour, just the rows holding a pixel of value 5 are converted again.
  if (colours_.rebuilds() != colour_rebuilds_) {
    for (int i = 0; i < 256; ++i)
      if (table[i] != shown_colours_[i]) recoloured[i] = 1, any_recoloured = true;
    shown_colours_ = table;
    colour_rebuilds_ = colours_.rebuilds();
  }
  for (int y = 0; y < size.h; ++y) {
    const uint8_t* now = pc.vram.data() + y * pc::kScreenWidth;
    uint8_t* before = last_frame_.data() + y * pc::kScreenWidth;
    bool changed = all || std::memcmp(now, before, pc::kScreenWidth) != 0;
    if (!changed && any_recoloured) {
      for (int x = 0; x < pc::kScreenWidth && !changed; ++x) changed = recoloured[now[x]] != 0;
    }
    if (!changed) continue;
    std::memcpy(before, now, pc::kScreenWidth);
    convert_row(now, table, source_.data() + static_cast<size_t>(y) * pc::kScreenWidth);
    row_changed_[y] = 1;
    any = true;
  }
  // The notice goes into source_ but not last_frame_, so the rows under it would later compare as
  // unchanged. had_notice_ forces the full conversion that wipes it.
  if (notice) draw_notice(source_.data(), size, notice);
  had_frame_ = true;
  had_notice_ = notice != nullptr;
  return any || all;
}

bool Presenter::present(const pc::Pc& pc, const char* notice) {
  bool vsync = vsync_hz_ > 0;  // a vsync present also keeps the monitor's phase
  // A waiting screenshot forces a present even of an unchanged picture, since the pixels are
  // collected on the way.
  if (!build_source(pc, notice) && !vsync && !shot_wanted_) return false;
  if (surface_path_)
    present_surface();
  else
    present_renderer();
  if (shot_wanted_) {
    shot_wanted_ = false;
    std::vector<uint32_t> shown;
    Size shown_size;
    OutputRect r = picture();
    // On the surface path the scaled picture is copied out row by row, because the surface's pitch
    // may be wider than the picture. The renderer path has already left its pixels in
    // shot_pixels_.
    if (surface_path_ && surface_ && r.w > 0) {
      shown.resize(static_cast<size_t>(r.w) * r.h);
      for (int y = 0; y < r.h; ++y)
        std::memcpy(shown.data() + static_cast<size_t>(y) * r.w,
                    static_cast<uint8_t*>(surface_->pixels) + (r.y + y) * surface_->pitch + r.x * 4,
                    static_cast<size_t>(r.w) * 4);
      shown_size = Size{r.w, r.h};
    } else {
      shown = std::move(shot_pixels_);
      shown_size = shot_size_;
    }
    take_screenshot(pc, shown, shown_size);
  }
  // Cleared last, because present_surface may set it during the present and reads it while
  // drawing.
  redraw_all_ = false;
  return true;
}

void Presenter::present_renderer() {
  SDL_Texture* texture = source_size_.w == pc::kScreenWidth ? game_texture_ : text_texture_;
  // Only the band of rows that changed goes up to the texture.
  int first = 0, end = source_size_.h;
  while (first < end && !row_changed_[first]) ++first;
  while (end > first && !row_changed_[end - 1]) --end;
  // One band covers everything between the first and last changed row: with rows 10 and 50
  // changed, 41 rows go up. With none changed the texture still holds the picture.
  if (first < end) {
    SDL_Rect band{0, first, source_size_.w, end - first};
    SDL_UpdateTexture(texture, &band, source_.data() + static_cast<size_t>(first) * source_size_.w,
                      source_size_.w * 4);
  }
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  // The back buffer's contents do not survive a present, so the window is composed anew each time,
  // however small the band.
  SDL_RenderClear(renderer_);
  OutputRect r = picture();
  SDL_Rect dst{r.x, r.y, r.w, r.h};
  bool sharp = options_.scaling == WindowOptions::Scaling::sharp;
  if (sharp) {
    Size want = sharp_intermediate(source_size_, r);
    if (!sharp_texture_ || !(want == sharp_size_)) {
      if (sharp_texture_) SDL_DestroyTexture(sharp_texture_);
      sharp_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_TARGET, want.w, want.h);
      sharp_size_ = want;
      if (sharp_texture_) SDL_SetTextureScaleMode(sharp_texture_, SDL_ScaleModeLinear);
    }
    // Whole-multiple nearest scaling first, then smoothing down to the window.
    sharp = sharp_texture_ && SDL_SetRenderTarget(renderer_, sharp_texture_) == 0;
    if (sharp) {
      SDL_RenderCopy(renderer_, texture, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      SDL_RenderCopy(renderer_, sharp_texture_, nullptr, &dst);
    }
  }
  // Also taken when the intermediate texture could not be made or targeted, so sharp scaling then
  // falls back to plain nearest.
  if (!sharp) SDL_RenderCopy(renderer_, texture, nullptr, &dst);
  if (shot_wanted_) {
    // Read back before the present: afterwards the back buffer is undefined.
    shot_pixels_.assign(static_cast<size_t>(std::max(r.w, 0)) * std::max(r.h, 0), 0);
    shot_size_ = Size{r.w, r.h};
    if (shot_pixels_.empty() || SDL_RenderReadPixels(renderer_, &dst, SDL_PIXELFORMAT_ARGB8888,
                                                     shot_pixels_.data(), r.w * 4) != 0) {
      shot_pixels_ = source_;  // cannot read back: the picture unscaled
      shot_size_ = source_size_;
    }
  }
  SDL_RenderPresent(renderer_);
}

void Presenter::present_surface() {
  SDL_Surface* s = SDL_GetWindowSurface(window_);  // a new one after a resize
  if (!s) return;
  // A new surface holds none of the rows drawn earlier, so marked rows alone would leave gaps.
  if (s != surface_) redraw_all_ = true;
  surface_ = s;
  OutputRect r = picture();
  if (r.w <= 0 || r.h <= 0) return;
  // Keeps the right and bottom edges within the surface, should its size differ from the one
  // output_size gave.
  r.w = std::min(r.w, s->w - r.x);
  r.h = std::min(r.h, s->h - r.y);
  if (!(scaler_.source() == source_size_) || !(scaler_.picture() == Size{r.w, r.h})) {
    scaler_.set_sizes(source_size_, Size{r.w, r.h});
    redraw_all_ = true;
  }
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  auto* top_left = static_cast<uint8_t*>(s->pixels) + r.y * s->pitch + r.x * 4;
  std::vector<SDL_Rect> bands;
  if (redraw_all_) {
    SDL_FillRect(s, nullptr, 0);  // the bars
    bands.push_back(SDL_Rect{0, 0, s->w, s->h});
  }
  for (int y = 0; y < source_size_.h; ++y) {
    if (!redraw_all_ && !row_changed_[y]) continue;
    scaler_.draw_row(y, source_.data() + static_cast<size_t>(y) * source_size_.w, top_left,
                     s->pitch);
    // The single band pushed above already covers the whole surface.
    if (redraw_all_) continue;
    int first = scaler_.first_row(y), end = scaler_.end_row(y);
    // Bands that touch are joined. With r.y at 20, window rows 0 to 2 give y 20 and height 3; rows
    // 3 to 5 then start at 23 and stretch the height to 6.
    if (!bands.empty() && bands.back().y + bands.back().h == r.y + first)
      bands.back().h += end - first;
    else
      bands.push_back(SDL_Rect{r.x, r.y + first, r.w, end - first});
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  if (!bands.empty())
    SDL_UpdateWindowSurfaceRects(window_, bands.data(), static_cast<int>(bands.size()));
}

// Writes the picture as shown, then the PC's own. If the first fails the second is not tried; if
// only the second fails, last_shot_ holds both the first path and an error.
void Presenter::take_screenshot(const pc::Pc& pc, const std::vector<uint32_t>& shown,
                                Size shown_size) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(shot_dir_, ec);
  std::string base = stamp_name();
  // Shots within the same second share a stamp, so the second gets "-2" and the third "-3".
  auto free_name = [&](const std::string& stem) {
    fs::path p = shot_dir_ / (stem + ".png");
    for (int n = 2; fs::exists(p) && n < 100; ++n)
      p = shot_dir_ / (stem + "-" + std::to_string(n) + ".png");
    return p;
  };
  fs::path shown_path = free_name(base);
  last_shot_ = Screenshot{};
  std::string error;
  if (!png::write_png(shown_path.string(), shown_size.w, shown_size.h, shown.data(), &error)) {
    last_shot_.error = shown_path.string() + ": " + error;
    return;
  }
  last_shot_.shown = shown_path.string();
  // The PC's own picture, without anything the host drew over it.
  std::string stem = fs::path(last_shot_.shown).stem().string();
  // Built from the name actually used, so the pair stays together: a file ending in "-2.png" goes
  // with "-2-native.png".
  fs::path native_path = shot_dir_ / (stem + "-native.png");
  bool ok;
  if (pc.video_mode() == pc::VideoMode::text80) {
    std::vector<uint32_t> text(static_cast<size_t>(kTextPixelsWide) * kTextPixelsHigh);
    // Rendered afresh, because source_ may have a notice drawn into it.
    render_text_screen(pc.text, text.data());
    ok =
        png::write_png(native_path.string(), kTextPixelsWide, kTextPixelsHigh, text.data(), &error);
  } else {
    std::array<uint8_t, 768> rgb;
    const ColourTable& t = colours_.get(pc);
    for (int i = 0; i < 256; ++i) {
      // Table words are 0xAARRGGBB and the palette takes red, green, blue: 0xFF102030 becomes
      // 0x10, 0x20, 0x30.
      rgb[i * 3] = static_cast<uint8_t>(t[i] >> 16);
      rgb[i * 3 + 1] = static_cast<uint8_t>(t[i] >> 8);
      rgb[i * 3 + 2] = static_cast<uint8_t>(t[i]);
    }
    ok = png::write_indexed_png(native_path.string(), pc::kScreenWidth, pc::kScreenHeight,
                                pc.vram.data(), rgb, &error);
  }
  if (ok)
    last_shot_.native = native_path.string();
  else
    last_shot_.error = native_path.string() + ": " + error;
}

}  // namespace quobs::hosts
