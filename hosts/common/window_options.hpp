// How a player wants the window host to show and sound the game. Plain
// values, so the command line and the config file can fill them without
// knowing the window system.
#pragma once

#include <string>

namespace quobs::hosts {

struct WindowOptions {
  enum class Aspect { vga43, square };  // 4:3 as on a VGA monitor, or square pixels
  enum class Scaling { nearest, integer, sharp };
  enum class Present { game, vsync };  // every game frame, or at the monitor's rate
  // How the picture reaches the window: chosen from what the machine has,
  // or one path by hand (QUOBS_PRESENTER=renderer or =surface, for
  // benchmarks; ZAVID_PRESENTER is its older name).
  enum class Presenter { automatic, renderer, surface };
  Aspect aspect = Aspect::vga43;
  Scaling scaling = Scaling::nearest;
  Present present = Present::game;
  Presenter presenter = Presenter::automatic;
  bool fullscreen = false;
  bool grab = false;
  bool pause_on_focus_loss = true;
  int volume = 60;  // 0..100
  // Where F12 writes; empty: the current folder. zavid fills in the
  // pictures folder unless --screenshot-dir names one.
  std::string screenshot_dir;
};

}  // namespace quobs::hosts
