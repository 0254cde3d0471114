// A practise game played with SDL's virtual gamepad in the window host:
// Start passes the title, the stick walks the pointer to "Practise" and A
// chooses it, then A held summons quobs while the stick steers the catcher
// under them, and Start holds the game behind the main menu. Runs in a
// real X window under Xvfb (DISPLAY set), else on SDL's offscreen driver.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "hosts/window/sdl_host.hpp"
#include "pc/pc.hpp"
#include "shell/shell.hpp"
#include "state/game.hpp"
#include "support/game_folder.hpp"
#include "support/scratch_dir.hpp"

namespace quobs {
namespace {

namespace fs = std::filesystem;

class VirtualPad {
 public:
  VirtualPad() {
    index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                       SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index_ >= 0) joystick_ = SDL_JoystickOpen(index_);
  }
  ~VirtualPad() {
    if (joystick_) SDL_JoystickClose(joystick_);
    if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
  }
  bool ok() const { return joystick_ != nullptr; }
  void stick(double x, double y) {
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, to_axis(x));
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTY, to_axis(y));
  }
  void button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0);
  }

 private:
  static int16_t to_axis(double v) {
    return static_cast<int16_t>(std::clamp(v, -1.0, 1.0) * 32767);
  }
  int index_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

// The stick's deflection towards a target, as a player would: full far
// away, let go on coming near (so the pointer slows down), then nudged.
class Steer {
 public:
  double towards(int from, int to) {
    int d = to - from;
    bool near = std::abs(d) < 16;
    double v = std::abs(d) <= 1 ? 0.0 : near ? 0.3 : 1.0;
    if (near && !was_near_) v = 0;  // one pass let go
    was_near_ = near;
    return d < 0 ? -v : v;
  }

 private:
  bool was_near_ = false;
};

TEST(Gamepad, PlaysAPractiseGame) {
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // No window manager gives the window the focus, and SDL passes a gamepad
  // on only to a focused window unless told otherwise.
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  testing::ScratchDir dir("zavid-gamepad");
  testing::copy_game_data(QUOBS_DATA_DIR, dir.path());
  hosts::WindowOptions options;
  options.pause_on_focus_loss = false;
  options.screenshot_dir = dir.path().string();
  std::unique_ptr<hosts::SdlHost> host;
  try {
    host = std::make_unique<hosts::SdlHost>(options);
  } catch (const std::runtime_error& e) {
    GTEST_FAIL() << "no window: " << e.what();
  }
  VirtualPad pad;
  ASSERT_TRUE(pad.ok()) << SDL_GetError();
  pc::Pc machine(*host, pc::Dos(dir.path(), dir.path()));
  Game g(machine);
  g.rng.seed(7);

  // The title waits for a key outside the frame loop: Start, pressed from
  // another thread while the game waits.
  std::atomic<bool> in_loop{false};
  std::thread title([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    pad.button(SDL_CONTROLLER_BUTTON_START, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    pad.button(SDL_CONTROLLER_BUTTON_START, false);
  });

  // Then every pass of the frame loop looks and moves the pad.
  enum class Step { to_practise, choose, play, hold, done };
  Step step = Step::to_practise;
  int passes_in_step = 0, most_flying = 0, catcher_moves = 0, last_catcher = -1;
  bool menu_seen = false;
  Steer steer_x, steer_y;
  int summons = 0;
  float last_summon = 0;
  auto drive = [&](Game& game) {
    in_loop = true;
    ++passes_in_step;
    const int x = game.input.mouse_x, y = game.input.mouse_y;
    switch (step) {
      case Step::to_practise:  // "Practise", the main menu's first line
        menu_seen = menu_seen || game.session.game_mode == MODE_MENU;
        pad.stick(steer_x.towards(x, 160), steer_y.towards(y, 65));
        if (menu_seen && std::abs(x - 160) < 12 && std::abs(y - 65) <= 2) {
          pad.stick(0, 0);
          pad.button(SDL_CONTROLLER_BUTTON_A, true);
          step = Step::choose, passes_in_step = 0;
        }
        break;
      case Step::choose:
        if (passes_in_step == 3) pad.button(SDL_CONTROLLER_BUTTON_A, false);
        if (game.session.game_mode == MODE_PRACTISE) step = Step::play, passes_in_step = 0;
        if (passes_in_step > 140) throw std::runtime_error("Practise was not chosen");
        break;
      case Step::play: {
        // A held summons quobs; the catcher follows the lowest one in the air.
        pad.button(SDL_CONTROLLER_BUTTON_A, passes_in_step % 140 < 70);
        int target = 160;
        float lowest = -1;
        for (const Quob& q : game.playfield.quobs.records)
          if (q.active && q.y > lowest) lowest = q.y, target = static_cast<int>(q.x);
        pad.stick(steer_x.towards(x, target), 0);
        if (game.catcher.catcher_x != last_catcher) ++catcher_moves;
        last_catcher = game.catcher.catcher_x;
        int flying = 0;
        for (const Quob& q : game.playfield.quobs.records) flying += q.active != 0;
        most_flying = std::max(most_flying, flying);
        if (game.session.summon_time != last_summon) ++summons;
        last_summon = game.session.summon_time;
        if (passes_in_step > 70 * 12) {
          pad.button(SDL_CONTROLLER_BUTTON_A, false);
          pad.stick(0, 0);
          pad.button(SDL_CONTROLLER_BUTTON_START, true);
          step = Step::hold, passes_in_step = 0;
        }
        break;
      }
      case Step::hold:
        if (passes_in_step == 3) pad.button(SDL_CONTROLLER_BUTTON_START, false);
        if (game.session.game_mode == MODE_MENU && game.session.resume_mode == MODE_PRACTISE) {
          step = Step::done;
          throw pc::StopRun{};
        }
        if (passes_in_step > 140) throw std::runtime_error("Start did not hold the game");
        break;
      case Step::done:
        break;
    }
  };
  EXPECT_NO_THROW(run_program_in_window(g, drive));
  title.join();
  for (const std::string& line : machine.text_lines()) ADD_FAILURE() << line;
  EXPECT_TRUE(in_loop) << g.passes << " passes, quit state " << g.session.quit_state
                       << " stopped at " << host->stopped_at() << " now " << host->now();
  EXPECT_EQ(step, Step::done);
  EXPECT_GE(summons, 5) << "quobs summoned with A";
  EXPECT_GE(most_flying, 2);
  EXPECT_GT(catcher_moves, 20) << "the catcher steered with the stick";
}

}  // namespace
}  // namespace quobs
