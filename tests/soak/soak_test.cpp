// The soak: the real game on the headless PC with the real data, driven by
// seeded random mouse movement, clicks and keys for minutes of virtual time
// (QUOBS_SOAK_MINUTES, default 20, a second or two; 60 for the long run). After every pass of
// the frame loop the shared state and the tables must be within their
// ranges, and over the run the heap must stay flat. A quit chosen by the
// random input ends that game; the soak starts a new one and carries on.
#include <malloc.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "pc/headless_host.hpp"
#include "shell/shell.hpp"
#include "soak/game_folder.hpp"

namespace quobs {
namespace {

using testing_support::GameFolder;

double soak_minutes() {
  const char* env = std::getenv("QUOBS_SOAK_MINUTES");
  if (env && *env) {
    double v = std::atof(env);
    if (v > 0) return v;
  }
  return 20.0;
}

// QUOBS_SOAK_SEED picks another random player (the default one is fixed).
uint32_t soak_seed() {
  const char* env = std::getenv("QUOBS_SOAK_SEED");
  return env && *env ? static_cast<uint32_t>(std::strtoul(env, nullptr, 10)) : 7321u;
}

struct SoakFailure {
  std::string what;
};

// The headless host with a player at the controls: whenever the game looks
// at the mouse or the keyboard and the player's next move is due, the move
// is made on the devices. Most clicks aim at a line of the menu on screen,
// as a player's would; the rest land anywhere.
class SoakHost : public pc::HeadlessHost {
 public:
  explicit SoakHost(uint32_t seed) : rng_(seed) {}
  Game* game = nullptr;

  void keyboard_polled(pc::Pc& pc) override {
    HeadlessHost::keyboard_polled(pc);
    play(pc);
  }
  void mouse_polled(pc::Pc& pc) override {
    HeadlessHost::mouse_polled(pc);
    play(pc);
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  double ms(int lo, int hi) { return pick(lo, hi) / 1000.0; }

  void play(pc::Pc& pc) {
    const double t = now();
    if (t >= next_mouse_) {
      move_mouse(pc);
      next_mouse_ = t + ms(30, 600);
    }
    if (t >= next_key_) {
      press_key(pc);
      next_key_ = t + ms(60, 1500);
    }
  }

  void move_mouse(pc::Pc& pc) {
    int x = pick(-20, 340), y = pick(-10, 210);
    if (game && game->game_mode == MODE_MENU && pick(0, 99) < 75) {
      // A line of the menu shown, where the menu engine draws it.
      int last = std::max<int>(1, game->menu_engine.last_line);
      int k = pick(1, last);
      y = 10 * k - 5 * last + 95 + pick(0, 9);
      x = pick(100, 220);
    }
    int roll = pick(0, 99);
    uint16_t buttons = roll < 50 ? 0 : roll < 85 ? 1 : roll < 97 ? 2 : 3;
    pc.mouse_move_to_pixel(x, y);
    pc.set_mouse_buttons(buttons);
  }

  void press_key(pc::Pc& pc) {
    static constexpr std::array<pc::Key, 8> kSpecial = {{
        {27, 1}, {13, 28}, {8, 14}, {32, 57}, {0, 75}, {0, 77}, {0, 72}, {0, 80}}};
    int roll = pick(0, 99);
    if (roll < 7) {
      pc.push_key(kSpecial[0]);  // ESC
    } else if (roll < 25) {
      pc.push_key(kSpecial[1]);  // Enter
    } else if (roll < 55) {
      pc.push_key(kSpecial[static_cast<size_t>(pick(2, 7))]);
    } else {
      // Letters, digits and the odd character the name entry refuses.
      static const std::string kChars = "abcdefghijklmnopqrstuvwxyzABCXYZ0123456789{|}~!";
      pc.push_key(pc::Key{static_cast<uint8_t>(kChars[static_cast<size_t>(pick(0, kChars.size() - 1))]), 0});
    }
  }

  std::mt19937 rng_;
  double next_mouse_ = 0, next_key_ = 0;
};

// ---- the ranges the state must stay in ------------------------------------

class Checker {
 public:
  void operator()(const Game& g) {
    const uint32_t pass = g.passes;
    auto need = [&](bool ok, const std::string& what) {
      if (!ok) {
        std::ostringstream s;
        s << "pass " << pass << " (mode " << g.game_mode << ", menu " << g.menu_id << "): " << what;
        throw SoakFailure{s.str()};
      }
    };
    auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    auto finite = [](float v) { return std::isfinite(v); };

    need(in(g.game_mode, MODE_MENU, MODE_WAVES), "game_mode " + std::to_string(g.game_mode));
    need(in(g.resume_mode, 0, MODE_WAVES), "resume_mode " + std::to_string(g.resume_mode));
    need(in(g.menu_id, 1, kMenus), "menu_id " + std::to_string(g.menu_id));
    need(in(g.menu_item, 0, kMenuLines), "menu_item " + std::to_string(g.menu_item));
    need(in(g.chosen_item, 0, kMenuLines), "chosen_item " + std::to_string(g.chosen_item));
    need(in(g.quit_state, 0, 2), "quit_state " + std::to_string(g.quit_state));
    need(in(g.catcher_frame, 1, 4), "catcher_frame " + std::to_string(g.catcher_frame));
    need(g.catcher_y <= g.ground_line, "catcher below the ground: " + std::to_string(g.catcher_y));
    need(in(g.finish_phase, 0, 2), "finish_phase " + std::to_string(g.finish_phase));
    need(in(g.wave_outcome, -1, 1), "wave_outcome " + std::to_string(g.wave_outcome));
    need(g.saved_count >= 0 && g.jumped_count >= 0, "negative counts");
    // (jumped_count is not held to quob_limit: a wave briefing sets a new
    // limit while the count of a held game still stands.)
    // The key-wait loops count frames without waiting for a retrace, so
    // after a name entry the rate may read far above 70 for a second.
    need(g.frame_rate >= 0, "frame_rate " + std::to_string(g.frame_rate));
    need(in(g.menu_engine.decoration_angle, 0, 359), "decoration_angle");
    need(in(g.menu_engine.last_line, 0, kMenuLines), "last_line");
    need(finite(g.gravity) && finite(g.jump_interval) && finite(g.elapsed_time), "timings");
    need(g.back_buffer && g.background_buffer, "frames released during play");

    for (int i = 1; i <= kQuobRecords; ++i) {
      const Quob& q = g.quobs.at(i);
      if (q.active == 0) continue;
      need(in(q.angle, 0, 359), "quob " + std::to_string(i) + " angle " + std::to_string(q.angle));
      need(in(q.look, 1, kQuobLooks), "quob " + std::to_string(i) + " look " + std::to_string(q.look));
      need(finite(q.x) && finite(q.y) && finite(q.vx) && finite(q.vy), "quob position");
      need(std::abs(q.spin) < 360, "quob spin " + std::to_string(q.spin));
    }
    for (int i = 1; i <= kParticleRecords; ++i) {
      const Particle& p = g.particles.at(i);
      if (p.colour == 0) continue;
      // A splash from base 248 reaches 263; the plot keeps the low 8 bits.
      need(in(p.colour, 1, 263), "particle colour " + std::to_string(p.colour));
      need(p.lifetime >= 0 && p.age >= 0 && (p.lifetime == 0 || p.age < p.lifetime),
           "particle age " + std::to_string(p.age) + " of " + std::to_string(p.lifetime));
      need(finite(p.x) && finite(p.y), "particle position");
    }
    for (int i = 1; i < kBoatSlot; ++i) {
      need(in(g.drifters.at(i).kind, 0, 8), "drifter kind " + std::to_string(g.drifters.at(i).kind));
    }
    need(g.drifters.at(kBoatSlot).kind == 6, "the boat's slot lost its boat");
    for (int i = 1; i <= kSwimmerRows; ++i) {
      need(in(g.swimmers.at(i).look, 0, kQuobLooks), "swimmer look");
    }
    need(in(g.boat.state, 0, 3), "boat state " + std::to_string(g.boat.state));
    need(in(g.boat.passenger_count, 0, kSeats), "passengers " + std::to_string(g.boat.passenger_count));
    for (int i = 1; i <= kSeats; ++i) {
      need(in(g.seats.at(i), 0, kQuobLooks), "seat " + std::to_string(g.seats.at(i)));
    }
    modes.insert(g.game_mode);
    menus_seen.insert(g.menu_id);
  }

  std::set<int> modes, menus_seen;
};

size_t heap_in_use() { return mallinfo2().uordblks; }

TEST(Soak, RandomPlayKeepsStateInRangeAndMemoryFlat) {
  GameFolder folder;
  const double minutes = soak_minutes();
  const double total = minutes * 60.0;
  const auto real_start = std::chrono::steady_clock::now();

  Checker check;
  double virtual_done = 0;
  uint64_t passes = 0;
  int games = 0, quits = 0;
  size_t heap_warm = 0;
  size_t peak_early = 0, peak_middle = 0, peak_late = 0;
  std::mt19937 seeds(soak_seed());
  const bool every_mode_required = minutes >= 20.0;
  double goal = total;
  bool finished = false;

  while (!finished) {
    SoakHost host(seeds());
    pc::Pc machine(host, pc::Dos(folder.dir(), folder.dir()));
    Game g(machine);
    g.rng.seed(seeds());
    host.game = &g;
    host.stop_at(goal - virtual_done);
    g.after_pass = [&](Game& game) {
      check(game);
      // The heap while a game runs, sampled now and then: its peak late in
      // the soak must not stand above its peak early on.
      if ((game.passes & 4095) == 0) {
        const double at = virtual_done + host.now();
        size_t& peak = at < total / 4 ? peak_early : at > total * 3 / 4 ? peak_late : peak_middle;
        peak = std::max(peak, heap_in_use());
      }
    };
    ++games;
    try {
      startup(g);
      ASSERT_NE(g.menu_armed, 0) << "the headless PC has a mouse";
      frame_loop(g);
      shutdown(g);
      ++quits;
    } catch (const pc::StopRun&) {
      // A run of this length meets every kind of play as a rule, but a
      // random player can miss a rarer one; the run then plays on, a
      // quarter of its length at a time, up to three times its length.
      if (every_mode_required && check.modes.size() < 5 && goal < 3.0 * total) {
        goal += total / 4.0;
      } else {
        finished = true;
      }
    } catch (const SoakFailure& f) {
      FAIL() << "game " << games << ": " << f.what;
    } catch (const pc::DosError& e) {
      FAIL() << "game " << games << " ended on the error screen with " << e.number << " (" << e.what()
             << ") at pass " << g.passes << ", mode " << g.game_mode << ", menu " << g.menu_id;
    }
    virtual_done += host.now();
    passes += g.passes;
    // The heap once the first game has warmed up (or after a minute).
    if (heap_warm == 0 && (games >= 2 || virtual_done >= 60.0 || finished)) heap_warm = heap_in_use();
  }
  const size_t heap_end = heap_in_use();
  const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - real_start).count();

  std::printf("soak: %.0f s of virtual time (%llu passes, %d games, %d quit) in %.1f s: "
              "%.0f virtual s per real s%s\n",
              virtual_done, static_cast<unsigned long long>(passes), games, quits, real,
              virtual_done / std::max(real, 1e-3), folder.stand_ins() ? " (stand-in artwork)" : "");
  std::string modes, menus;
  for (int m : check.modes) modes += " " + std::to_string(m);
  for (int m : check.menus_seen) menus += " " + std::to_string(m);
  std::printf("soak: modes%s; menus%s; heap between games %zu -> %zu bytes, "
              "peak in play %zu -> %zu bytes\n",
              modes.c_str(), menus.c_str(), heap_warm, heap_end, peak_early, peak_late);

  EXPECT_GE(virtual_done, total - 1.0);
  // Every kind of play was reached (a shorter run may miss the rarer ones).
  if (every_mode_required) {
    EXPECT_EQ(check.modes, (std::set<int>{1, 2, 3, 4, 5}));
  }
  // Flat: a run that leaks a few bytes a pass would grow by megabytes here.
  EXPECT_LT(static_cast<double>(heap_end), static_cast<double>(heap_warm) + 256.0 * 1024.0)
      << "heap grew from " << heap_warm << " to " << heap_end;
  EXPECT_LT(static_cast<double>(peak_late), static_cast<double>(peak_early) + 256.0 * 1024.0)
      << "heap in play grew from " << peak_early << " to " << peak_late;
}

}  // namespace
}  // namespace quobs
