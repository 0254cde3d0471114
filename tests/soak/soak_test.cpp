// The soak: the real game on the headless PC with the real data, driven by
// seeded random mouse movement, clicks and keys. After every pass of the
// frame loop the shared state and the tables must be within their ranges,
// and over the run the heap must stay flat. A quit chosen by the random
// input ends that game; the soak starts a new one and carries on.
//
// The normal suite runs 20 minutes of virtual time (QUOBS_SOAK_MINUTES, a
// second or two). The long soak is opt-in (./quobs soak): 120 hours, of
// which the first game is left alone in the menus for 90 hours and the
// rest is random play in which the player now and then walks away for up
// to four hours, in whatever menu or kind of play is up at the time.
#include <gtest/gtest.h>
#include <malloc.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>

#include "hosts/headless/headless_host.hpp"
#include "shell/shell.hpp"
#include "soak/game_folder.hpp"
#include "state/fields.hpp"

namespace quobs {
namespace {

using testing::GameFolder;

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
class SoakHost : public hosts::HeadlessHost {
 public:
  explicit SoakHost(uint32_t seed) : rng_(seed) {}
  Game* game = nullptr;
  // Seconds the player leaves the game alone once the frame loop has begun
  // (0: not at all), and whether the player walks away now and then.
  double left_alone_at_first = 0;
  bool walks_away = false;

  // Tones are not kept: over days of play the record alone would grow the heap.
  void tone_queued(double, float, float) override {}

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
    if (t < away_until_) return;
    if (left_alone_at_first > 0) {
      // One key for the title, then nothing at all: the main menu stays up
      // over the self-playing scene.
      if (!game || game->passes == 0) {
        if (!title_passed_) pc.push_key(pc::Key{32, 57});
        title_passed_ = true;
        return;
      }
      leave(pc, left_alone_at_first);
      left_alone_at_first = 0;
      return;
    }
    // About once an hour of play: away for a minute up to four hours (44
    // minutes on average).
    if (walks_away && t >= next_mouse_ && pick(0, 99999) < 9) {
      leave(pc, 60.0 * std::pow(240.0, pick(0, 1000) / 1000.0));
      return;
    }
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
    if (game && game->session.game_mode == MODE_MENU && pick(0, 99) < 75) {
      // A line of the menu shown, where the menu engine draws it.
      int last = std::max<int>(1, game->menu.engine.last_line);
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
    static constexpr std::array<pc::Key, 8> kSpecial = {
        {{27, 1}, {13, 28}, {8, 14}, {32, 57}, {0, 75}, {0, 77}, {0, 72}, {0, 80}}};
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
      pc.push_key(pc::Key{
          static_cast<uint8_t>(kChars[static_cast<size_t>(pick(0, kChars.size() - 1))]), 0});
    }
  }

  // Lets go of the buttons and touches nothing for `seconds`.
  void leave(pc::Pc& pc, double seconds) {
    pc.set_mouse_buttons(0);
    away_ += seconds;
    away_until_ = now() + seconds;
    next_mouse_ = next_key_ = away_until_;
  }

  std::mt19937 rng_;
  double next_mouse_ = 0, next_key_ = 0, away_until_ = 0, away_ = 0;
  bool title_passed_ = false;

 public:
  // Time the player has left the game alone so far.
  double time_left_alone() { return away_ - std::max(0.0, away_until_ - now()); }
};

// ---- the ranges the state must stay in ------------------------------------

// Walks the variables and records the state log writes (state/fields.hpp),
// so that a field added there is checked too: every float must be finite
// and every state one of its type's enumerators. `need(ok, name, value)`
// is called for each.
template <class Need>
void check_logged_fields(const Game& g, Need&& need) {
  auto in_record = [&](const char* table, int i) {
    return [&need, table, i](const char* name, const auto& v) {
      need(v, std::string(table) + " " + std::to_string(i) + " " + name);
    };
  };
  visit_shared_state(g, [&](const char* name, const auto& v) { need(v, name); });
  for (int i = 1; i <= kQuobRecords; ++i) visit_quob(g.playfield.quobs.at(i), in_record("quob", i));
  for (int i = 1; i <= kDrifterSlots; ++i)
    visit_drifter(g.playfield.drifters.at(i), in_record("drifter", i));
  for (int i = 1; i <= kSwimmerRows; ++i)
    visit_swimmer(g.playfield.swimmers.at(i), in_record("swimmer", i));
  visit_boat(g.playfield.boat,
             [&](const char* name, const auto& v) { need(v, "boat " + std::string(name)); });
}

class Checker {
 public:
  void operator()(const Game& g) {
    const uint32_t pass = g.passes;
    auto need = [&](bool ok, const std::string& what) {
      if (!ok) {
        std::ostringstream s;
        s << "pass " << pass << " (mode " << g.session.game_mode << ", menu " << g.menu.menu_id
          << "): " << what;
        throw SoakFailure{s.str()};
      }
    };
    auto in = [](auto v, auto lo, auto hi) { return v >= lo && v <= hi; };
    auto finite = [](float v) { return std::isfinite(v); };

    check_logged_fields(g, [&](const auto& v, const std::string& name) {
      using T = std::decay_t<decltype(v)>;
      if constexpr (std::is_floating_point_v<T>) {
        need(std::isfinite(v), name + " " + std::to_string(v));
      } else if constexpr (std::is_enum_v<T>) {
        need(valid(v), name + " " + std::to_string(number(v)));
      }
    });

    need(g.session.game_mode != MODE_NONE, "game_mode none");
    need(in(g.menu.menu_id, 1, kMenus), "menu_id " + std::to_string(g.menu.menu_id));
    need(in(g.menu.menu_item, 0, kMenuLines), "menu_item " + std::to_string(g.menu.menu_item));
    need(in(g.menu.chosen_item, 0, kMenuLines),
         "chosen_item " + std::to_string(g.menu.chosen_item));
    need(in(g.catcher.catcher_frame, 1, 4),
         "catcher_frame " + std::to_string(g.catcher.catcher_frame));
    need(g.catcher.catcher_y <= g.catcher.ground_line,
         "catcher below the ground: " + std::to_string(g.catcher.catcher_y));
    need(g.session.saved_count >= 0 && g.session.jumped_count >= 0, "negative counts");
    // (jumped_count is not held to quob_limit: a wave briefing sets a new
    // limit while the count of a held game still stands.)
    // The key-wait loops count frames without waiting for a retrace, so
    // after a name entry the rate may read far above 70 for a second.
    need(g.session.frame_rate >= 0, "frame_rate " + std::to_string(g.session.frame_rate));
    need(in(g.menu.engine.decoration_angle, 0, 359), "decoration_angle");
    need(in(g.menu.engine.last_line, 0, kMenuLines), "last_line");
    need(g.back_buffer && g.background_buffer, "frames released during play");

    for (int i = 1; i <= kQuobRecords; ++i) {
      const Quob& q = g.playfield.quobs.at(i);
      if (q.active == 0) continue;
      need(in(q.angle, 0, 359), "quob " + std::to_string(i) + " angle " + std::to_string(q.angle));
      need(in(q.look, 1, kQuobLooks),
           "quob " + std::to_string(i) + " look " + std::to_string(q.look));
      need(std::abs(q.spin) < 360, "quob spin " + std::to_string(q.spin));
    }
    for (int i = 1; i <= kParticleRecords; ++i) {
      const Particle& p = g.playfield.particles.at(i);
      if (p.colour == 0) continue;
      // A splash from base 248 reaches 263; the plot keeps the low 8 bits.
      need(in(p.colour, 1, 263), "particle colour " + std::to_string(p.colour));
      need(p.lifetime >= 0 && p.age >= 0 && (p.lifetime == 0 || p.age < p.lifetime),
           "particle age " + std::to_string(p.age) + " of " + std::to_string(p.lifetime));
      need(finite(p.x) && finite(p.y), "particle position");
    }
    need(g.playfield.drifters.at(kBoatSlot).kind == DrifterKind::rescue_boat,
         "the boat's slot lost its boat");
    for (int i = 1; i <= kSwimmerRows; ++i) {
      need(in(g.playfield.swimmers.at(i).look, 0, kQuobLooks), "swimmer look");
    }
    need(in(g.playfield.boat.passenger_count, 0, kSeats),
         "passengers " + std::to_string(g.playfield.boat.passenger_count));
    for (int i = 1; i <= kSeats; ++i) {
      need(in(g.playfield.seats.at(i), 0, kQuobLooks),
           "seat " + std::to_string(g.playfield.seats.at(i)));
    }
    modes.insert(g.session.game_mode);
    menus_seen.insert(g.menu.menu_id);
    if (!keeps_score(g.session.game_mode))
      most_unscored_homes = std::max(most_unscored_homes, g.session.saved_count);
  }

  std::set<Mode> modes;
  std::set<int> menus_seen;
  int16_t most_unscored_homes = 0;  // highest saved_count in the menus or practise
};

// The modes of the frame loop: the menus and every kind of play.
const std::set<Mode> kEveryMode = {MODE_MENU, MODE_PRACTISE, MODE_CHALLENGE, MODE_TIME_TRIAL,
                                   MODE_WAVES};

size_t heap_in_use() { return mallinfo2().uordblks; }

struct SoakPlan {
  double seconds = 0;                // virtual time to play
  bool every_mode_required = false;  // play on (up to 3x) until every mode was met
  double first_game_left_alone = 0;  // seconds the first game is left in the menus
  bool walks_away = false;
};

struct SoakStats {
  Checker check;
  double virtual_done = 0, real_seconds = 0, away_seconds = 0;
  uint64_t passes = 0;
  int games = 0, quits = 0;
  size_t heap_warm = 0, heap_end = 0, peak_early = 0, peak_late = 0;
};

void run_soak(const SoakPlan& plan, SoakStats& st) {
  GameFolder folder;
  const double total = plan.seconds;
  const auto real_start = std::chrono::steady_clock::now();
  size_t peak_middle = 0;
  std::mt19937 seeds(soak_seed());
  double goal = total;
  bool finished = false;

  while (!finished) {
    SoakHost host(seeds());
    pc::Pc machine(host, pc::Dos(folder.dir(), folder.dir()));
    Game g(machine);
    g.rng.seed(seeds());
    host.game = &g;
    host.walks_away = plan.walks_away;
    if (st.games == 0) host.left_alone_at_first = plan.first_game_left_alone;
    host.stop_at(goal - st.virtual_done);
    const PassHook check = [&](Game& game) {
      st.check(game);
      // The heap while a game runs, sampled now and then: its peak late in
      // the soak must not stand above its peak early on.
      if ((game.passes & 4095) == 0) {
        const double at = st.virtual_done + host.now();
        size_t& peak = at < total / 4       ? st.peak_early
                       : at > total * 3 / 4 ? st.peak_late
                                            : peak_middle;
        peak = std::max(peak, heap_in_use());
      }
    };
    ++st.games;
    try {
      startup(g);
      ASSERT_NE(g.menu.menu_armed, 0) << "the headless PC has a mouse";
      frame_loop(g, check);
      shutdown(g);
      ++st.quits;
    } catch (const pc::StopRun&) {
      // A run of this length meets every kind of play as a rule, but a
      // random player can miss a rarer one; the run then plays on, a
      // quarter of its length at a time, up to three times its length.
      if (plan.every_mode_required && st.check.modes != kEveryMode && goal < 3.0 * total) {
        goal += total / 4.0;
      } else {
        finished = true;
      }
    } catch (const SoakFailure& f) {
      FAIL() << "game " << st.games << " at " << st.virtual_done + host.now() << " s: " << f.what;
    } catch (const pc::DosError& e) {
      FAIL() << "game " << st.games << " ended on the error screen with " << e.number << " ("
             << e.what() << ") at pass " << g.passes << " after " << st.virtual_done + host.now()
             << " s, mode " << g.session.game_mode << ", menu " << g.menu.menu_id;
    }
    st.virtual_done += host.now();
    st.passes += g.passes;
    st.away_seconds += host.time_left_alone();
    // The heap once the first game has warmed up (or after a minute).
    if (st.heap_warm == 0 && (st.games >= 2 || st.virtual_done >= 60.0 || finished)) {
      st.heap_warm = heap_in_use();
    }
  }
  st.heap_end = heap_in_use();
  st.real_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - real_start).count();

  std::printf(
      "soak: %.0f s of virtual time (%.1f hours; %llu passes, %d games, %d quit, "
      "%.1f hours left alone) in %.1f s: %.0f virtual s per real s%s\n",
      st.virtual_done, st.virtual_done / 3600.0, static_cast<unsigned long long>(st.passes),
      st.games, st.quits, st.away_seconds / 3600.0, st.real_seconds,
      st.virtual_done / std::max(st.real_seconds, 1e-3),
      folder.stand_ins() ? " (stand-in artwork)" : "");
  std::string modes, menus;
  for (Mode m : st.check.modes) modes += " " + std::to_string(number(m));
  for (int m : st.check.menus_seen) menus += " " + std::to_string(m);
  std::printf(
      "soak: modes%s; menus%s; most homes counted outside scored play %d; "
      "heap between games %zu -> %zu bytes, peak in play %zu -> %zu bytes\n",
      modes.c_str(), menus.c_str(), st.check.most_unscored_homes, st.heap_warm, st.heap_end,
      st.peak_early, st.peak_late);

  EXPECT_GE(st.virtual_done, total - 1.0);
  // Every kind of play was reached (a shorter run may miss the rarer ones).
  if (plan.every_mode_required) {
    EXPECT_EQ(st.check.modes, kEveryMode);
  }
  // Flat: a run that leaks a few bytes a pass would grow by megabytes here.
  EXPECT_LT(static_cast<double>(st.heap_end), static_cast<double>(st.heap_warm) + 256.0 * 1024.0)
      << "heap grew from " << st.heap_warm << " to " << st.heap_end;
  EXPECT_LT(static_cast<double>(st.peak_late), static_cast<double>(st.peak_early) + 256.0 * 1024.0)
      << "heap in play grew from " << st.peak_early << " to " << st.peak_late;
}

TEST(Soak, RandomPlayKeepsStateInRangeAndMemoryFlat) {
  const double minutes = soak_minutes();
  SoakPlan plan;
  plan.seconds = minutes * 60.0;
  plan.every_mode_required = minutes >= 20.0;
  SoakStats st;
  run_soak(plan, st);
}

// Opt-in (./quobs soak): days of virtual play, minutes of real time.
// QUOBS_SOAK_HOURS sets the length (default 120); the first game is left
// alone for three quarters of it.
TEST(Soak, DISABLED_DaysOfPlayWithTheGameLeftAloneForHours) {
  const char* env = std::getenv("QUOBS_SOAK_HOURS");
  const double hours = env && *env && std::atof(env) > 0 ? std::atof(env) : 120.0;
  SoakPlan plan;
  plan.seconds = hours * 3600.0;
  plan.every_mode_required = true;
  plan.first_game_left_alone = plan.seconds * 3.0 / 4.0;
  plan.walks_away = true;
  SoakStats st;
  run_soak(plan, st);
  // The menus' scene, left for 90 hours, brings home more quobs than a
  // 16-bit count holds; the count must have stopped at its limit rather
  // than ending the game.
  if (plan.first_game_left_alone >= 90.0 * 3600.0) {
    EXPECT_EQ(st.check.most_unscored_homes, 32767);
  }
}

}  // namespace
}  // namespace quobs
