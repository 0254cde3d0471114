// The SDL2 host: the emulated PC in a desktop window with sound.
//
// The game runs on the calling thread and the host does its work whenever
// the game touches a device: it presents video memory at every retrace
// (and from input polls while the game sits in its own loops), reads the
// window's input as late as possible, paces retraces at 70.086 Hz on the
// high-resolution counter, and plays the speaker's tones from the audio
// callback.
//
// Host shortcuts, never passed to the game: Alt+Enter toggles borderless
// fullscreen, F12 writes a screenshot, F11 or Ctrl+M mutes the sound.
// Closing the window ends the run by throwing pc::StopRun.
#pragma once

#include <memory>
#include <string>

#include "pc/pc.hpp"
#include "pc/window_options.hpp"

namespace quobs::pc {

class SdlHost : public Host {
 public:
  // Opens the window (and the audio device when there is one). Throws
  // std::runtime_error when no window can be opened, e.g. without a display.
  explicit SdlHost(const WindowOptions& options);
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  double now() override;
  void wait_until(double t) override;
  void keyboard_polled(Pc& pc) override;
  void mouse_polled(Pc& pc) override;
  void tone_queued(double start_time, float frequency, float ticks) override;
  void retrace_reached(Pc& pc) override;

  // False when no audio device could be opened (the game is then silent).
  bool has_audio() const;
  // Writes a screenshot at the next present; the path it used, or "" on failure.
  std::string last_screenshot() const;
  void request_screenshot();
  void toggle_fullscreen();
  void set_muted(bool muted);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quobs::pc
