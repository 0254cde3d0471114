// The game in a browser page: the web host, the data files packed into the
// build at /data, and the save folder /save that the page keeps in the
// browser's storage.
#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "hosts/web/web_host.hpp"
#include "pc/pc.hpp"
#include "shell/shell.hpp"
#include "state/game.hpp"

extern "C" void quobs_page_pass(int game_mode, int menu_id, int menu_item, int score,
                                const float* quobs, int quob_count);

using namespace quobs;

namespace {

// After every pass the page learns where the game is (window.quobs.game):
// the mode, the menu and its line, the score and the flying quobs, for
// tests and tools that drive the page.
void publish_pass(Game& g) {
  static std::vector<float> quobs;
  quobs.clear();
  for (const Quob& q : g.playfield.quobs.records) {
    if (q.active == 0) continue;
    quobs.insert(quobs.end(), {q.x, q.y, q.vx, q.vy});
  }
  quobs_page_pass(number(g.session.game_mode), g.menu.menu_id, g.menu.menu_item, g.session.score,
                  quobs.data(), static_cast<int>(quobs.size() / 4));
}

}  // namespace

int main() {
  // The page calls into the host from its event handlers for as long as it
  // is open, after the game has ended too, so the host is never destroyed.
  static pc::WebHost host;
  pc::Pc machine(host, pc::Dos("/data", "/save"));
  Game g(machine);
  auto now = std::chrono::system_clock::now().time_since_epoch();
  g.rng.seed(
      static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
  // The line naming what failed goes to the console beside the error screen.
  g.error_report = &std::cerr;
  int status = run_program(g, publish_pass);
  // The error screen and the refusal without a mouse stay on the page; their
  // lines go to the console as a terminal run prints them.
  if (machine.video_mode() == pc::VideoMode::text80)
    for (const std::string& line : machine.text_lines()) std::cout << line << '\n';
  std::cout.flush();
  host.finished(machine, status);
  return status;
}
