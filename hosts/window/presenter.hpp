// Puts the emulated PC's screen into the window. Two paths:
// - with a GPU, SDL's renderer: the picture is uploaded into a texture
//   and scaled by the GPU (vsync and "sharp" scaling need it);
// - where drawing is done in software anyway (SDL's software renderer, or
//   OpenGL on llvmpipe or softpipe), the window's own surface: the picture
//   is scaled into it with row copies and only the rows that changed are
//   handed to the window system.
// An unchanged picture is not presented again, except with vsync, where
// each present also keeps the monitor's phase.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hosts/common/view.hpp"
#include "hosts/common/window_options.hpp"
#include "hosts/window/scale.hpp"
#include "pc/pc.hpp"

namespace quobs::hosts {

// The files a screenshot wrote: the picture as shown in the window and the
// PC's own picture (320 x 200, or 640 x 200 for the text screen).
struct Screenshot {
  std::string shown, native;
  std::string error;  // empty when both were written
};

// The way a picture is tried first: the window's own surface, without
// trying a renderer; a renderer, kept whatever it turns out to be; or a
// renderer that gives way to the surface when it draws in software.
enum class PresentPath { surface, renderer, renderer_unless_software };
// Vsync and sharp scaling need a renderer; a machine without a GPU device
// would only get one that draws in software, so it is not tried there (and
// no GL driver is loaded); a path chosen by hand is taken as it is.
PresentPath first_present_path(const WindowOptions& options, bool gpu_device);
// Whether the machine has a GPU that a GL renderer could draw with: a DRM
// render node or NVIDIA's control device that this process may open.
bool gpu_device_present();

class Presenter {
 public:
  // Picks the path for the window and shows it black. Throws
  // std::runtime_error when the window cannot be drawn in at all.
  Presenter(SDL_Window* window, const WindowOptions& options);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // How the picture gets to the window, e.g. "window surface (llvmpipe)".
  const std::string& description() const { return description_; }
  // The monitor's refresh rate when presents wait for it, else 0.
  double vsync_hz() const { return vsync_hz_; }

  Size output_size() const;
  OutputRect picture() const;

  // Shows the PC's screen, with `notice` (when not null) written over it.
  // Returns false when the picture was unchanged and nothing was done.
  bool present(const pc::Pc& pc, const char* notice);
  // The window was resized, uncovered or changed mode: draw it all again.
  void window_changed() { redraw_all_ = true; }

  // Writes the next present's picture (both forms) into `dir`; the result
  // is in last_screenshot() once that present is done.
  void request_screenshot(const std::filesystem::path& dir) {
    shot_dir_ = dir, shot_wanted_ = true;
  }
  bool screenshot_pending() const { return shot_wanted_; }
  const Screenshot& last_screenshot() const { return last_shot_; }

 private:
  void open_renderer(bool vsync);
  bool open_surface();
  bool build_source(const pc::Pc& pc, const char* notice);
  void present_renderer();
  void present_surface();
  void take_screenshot(const pc::Pc& pc, const std::vector<uint32_t>& shown, Size shown_size);

  SDL_Window* window_;
  WindowOptions options_;
  bool surface_path_ = false;
  std::string description_;
  double vsync_hz_ = 0;

  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* game_texture_ = nullptr;  // 320 x 200
  SDL_Texture* text_texture_ = nullptr;  // 640 x 200
  SDL_Texture* sharp_texture_ = nullptr;
  Size sharp_size_;

  SDL_Surface* surface_ = nullptr;  // the window's, on the surface path
  SDL_Surface* sharp_surface_ = nullptr;
  RowScaler scaler_;

  ColourCache colours_;
  Size source_size_;
  std::vector<uint32_t> source_, last_source_;
  std::vector<uint8_t> row_changed_;
  pc::Frame last_frame_{};  // video memory as last shown
  bool had_frame_ = false, had_notice_ = false;
  uint64_t colour_rebuilds_ = 0;
  ColourTable shown_colours_{};  // the colours the picture was last drawn in
  bool redraw_all_ = true;

  bool shot_wanted_ = false;
  std::filesystem::path shot_dir_;
  Screenshot last_shot_;
  std::vector<uint32_t> shot_pixels_;  // read back on the renderer path
  Size shot_size_;
};

}  // namespace quobs::hosts
