// The SDL2 host: the emulated PC in a desktop window with sound.
//
// The game runs on the calling thread and the host does its work whenever
// the game touches a device: it reads the window's and the gamepads' input
// (InputQueue), hands it to the game at its input polls, presents video
// memory once a retrace at most (PresentPolicy, Presenter), keeps the
// emulated clock to real time (EmulatedClock, DeadlineSleeper), and plays
// the speaker's tones from the audio callback.
//
// Host shortcuts, never passed to the game: Alt+Enter toggles borderless
// fullscreen, F12 writes a screenshot, F11 or Ctrl+M mutes the sound.
// Closing the window ends the run by throwing pc::StopRun, at a wait or a
// keyboard read, where a headless run with the same input could stop too.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hosts/common/script_player.hpp"
#include "hosts/common/window_options.hpp"
#include "pc/pc.hpp"

namespace quobs::hosts {

class SdlHost : public pc::Host {
 public:
  // Opens the window (and the audio device when there is one). Throws
  // std::runtime_error when no window can be opened, e.g. without a display.
  explicit SdlHost(const WindowOptions& options);
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  double now() override;
  void wait_until(double t) override;
  void keyboard_polled(pc::Pc& pc) override;
  void mouse_polled(pc::Pc& pc) override;
  void tone_queued(double start_time, float frequency, float ticks) override;
  void retrace_reached(pc::Pc& pc) override;
  // Shown in the title bar for the rest of the run.
  void notice(std::string_view line) override;

  // False when no audio device could be opened (the game is then silent).
  bool has_audio() const;
  // The picture as shown that the last screenshot wrote, or "" on failure.
  std::string last_screenshot() const;
  // The PC's own 320 x 200 picture of the last screenshot, or "".
  std::string last_native_screenshot() const;
  // Writes a screenshot at the next present.
  void request_screenshot();
  void toggle_fullscreen();
  void set_muted(bool muted);
  // How the picture reaches the window (for --help and logs).
  std::string presenter_description() const;
  // ARGB pixels, size x size.
  void set_icon(const std::vector<uint32_t>& argb, int size);
  // Shows "Quobs - `text`" in the title bar for a while, control characters
  // as blanks; may be called from any thread (the title changes at the
  // game's next device call).
  void show_message(const std::string& text);

  // Every input as it reaches the game, stamped with the emulated time.
  void observe_input(std::function<void(const ScriptEvent&)> observer);
  // Each screenshot's emulated time: a headless run of the same input
  // stopped then (--until-ms) ends on the same picture.
  void observe_screenshots(std::function<void(double emulated_time)> observer);
  // Plays these events instead of the player's input (a recorded game);
  // the host's shortcuts still work.
  void play_script(const std::vector<ScriptEvent>& events);
  // The emulated time at which closing the window stopped the run (while
  // it is open: now).
  double stopped_at() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quobs::hosts
