/*
 * Plays the game from outside by feeding it timed mouse and key events and then running one frame
 * pass at a time. Each turn of play() takes a Sight of the game, picks a catcher position through
 * plan_landings() and steer() (or asks a Human), queues the input and calls pass(). Every event
 * goes both to the host and, with the same rounded time, into the script. Event times must not run
 * backwards, so last_event_ms_ is shared by everything that adds input, and an event for a wait
 * inside a pass must be queued before that pass runs.
 */
#include "support/autopilot.hpp"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "menus/menus.hpp"
#include "recording/script.hpp"
#include "shell/shell.hpp"
#include "support/human.hpp"

namespace quobs::testing {
namespace {

constexpr double kStopAfterSeconds = 3 * 3600;  // no test plays that long
constexpr float kWaterLine = 180;
constexpr int kLookAhead = 2000;  // passes; a quob is in the air far less
constexpr int kCatcherWidth = 36;
constexpr int kCatcherReach = 8;  // a quob this far left of the catcher bounces
constexpr int kMenuX = 160;
constexpr int kPlayY = 100;

// `vy` is the speed after this pass's gravity was added. With the catcher at 151 and vy 3 the
// window is 145 to 151; for a rising quob (negative vy) it is empty.
bool in_bounce_window(float y, float vy, int16_t cy) {
  return static_cast<float>(cy) - 2 * vy <= y && y <= static_cast<float>(cy);
}

// Moves first and speeds up after, with y growing downwards. From 151 with speed -3 the catcher
// goes to 148, 146, 145, 145, 146, 148 and 151, and the pass after that clamps it to the ground
// line.
void hop(int16_t& cy, int16_t& cvy, int16_t ground) {
  cy = static_cast<int16_t>(cy + cvy);
  cvy = static_cast<int16_t>(cvy + 1);
  if (cy > ground) {
    cy = ground;
    cvy = 0;
  }
}

// Both ends count, so the span is cx - 8 to cx + 36 and its middle is cx + 14; that is where the
// 14 in steer() comes from.
bool covers(int cx, float x) {
  return static_cast<float>(cx - kCatcherReach) <= x && x <= static_cast<float>(cx + kCatcherWidth);
}

// The coming pass ends in one of the game's key waits: a time trial won or
// run out, or the results screen of a challenge.
bool pass_will_wait(Game& g) {
  const float clock = g.pc.clock();
  if (g.session.game_mode == MODE_TIME_TRIAL) {
    int homes = 0;
    // saved_count is still that of the last pass, so quobs whose next step takes them home are
    // added: with 9 saved, a target of 10 and a quob at x 0.5 moving by -0.75, the coming pass
    // wins.
    for (const Quob& q : g.playfield.quobs.records) homes += q.active != 0 && q.x + q.vx <= 0;
    if (g.session.saved_count + homes >= g.session.home_target) return true;
    if (clock - g.session.timer_start >= static_cast<float>(g.session.time_limit)) return true;
  }
  const bool frozen = g.session.game_mode == MODE_MENU && freezes_when_held(g.session.resume_mode);
  return g.session.finish_phase == FinishPhase::results_countdown && !frozen &&
         clock - g.outcome.results_start > 4.0f;
}

}  // namespace

// Characters other than the space stand as their own key names. They are not checked here;
// add_key() throws on a name it does not know.
std::vector<std::string> typed(std::string_view text, bool then_enter) {
  std::vector<std::string> names;
  for (char c : text) names.push_back(c == ' ' ? "space" : std::string(1, c));
  if (then_enter) names.push_back("enter");
  return names;
}

void FlowHost::keyboard_polled(pc::Pc& pc) {
  HeadlessHost::keyboard_polled(pc);
  last_poll = now();
  // Testing for exactly 2 keeps the first picture of a wait, however often the wait goes on to
  // read the keyboard. Driver::pass() sets the count back to 0.
  if (++keyboard_polls_this_pass == 2) {
    wait_frame = pc.vram;
    wait_frame_pass = pass_number;
  }
}

void FlowHost::mouse_polled(pc::Pc& pc) {
  HeadlessHost::mouse_polled(pc);
  last_poll = now();
}

int Sight::in_air() const {
  int n = 0;
  for (const Quob& q : quobs) n += q.active != 0;
  return n;
}

Sight sight_of(const Game& g) {
  Sight s;
  for (int k = 1; k <= kQuobRecords; ++k) s.quobs[k - 1] = g.playfield.quobs.at(k);
  s.catcher_x = g.catcher.catcher_x;
  s.catcher_y = g.catcher.catcher_y;
  s.catcher_vy = g.catcher.catcher_vy;
  s.ground_line = g.catcher.ground_line;
  s.gravity = g.rules.gravity;
  return s;
}

std::vector<Landing> plan_landings(const Sight& g) {
  std::vector<Landing> out;
  for (const Quob& q : g.quobs) {
    if (q.active == 0) continue;
    float x = q.x, y = q.y, vy = q.vy;
    int16_t cy = g.catcher_y, cvy = g.catcher_vy;
    for (int k = 1; k <= kLookAhead; ++k) {
      // Position, then speed, then the window test, and the catcher's hop last: sight_after()
      // keeps the same order, and the two must agree for a plan made from its result to hold.
      x += q.vx;
      y += vy;
      vy += g.gravity;
      if (in_bounce_window(y, vy, cy)) {
        // Still in the window one pass later, if not caught now?
        int16_t cy2 = cy, cvy2 = cvy;
        hop(cy2, cvy2, g.ground_line);
        float vy2 = vy + g.gravity;
        // With the catcher at rest on 151 and gravity 0.1, a quob at y 146 with vy 3 is at 149
        // next pass and can still be caught; one at y 150 is at 153, below the window, so this is
        // its last chance.
        bool again = in_bounce_window(y + vy, vy2, cy2);
        out.push_back(Landing{k, x, !again});
        break;
      }
      if (y >= kWaterLine || x <= 0) break;
      hop(cy, cvy, g.ground_line);
    }
  }
  return out;
}

int16_t steer(const Sight& g) {
  std::vector<Landing> landings = plan_landings(g);
  if (landings.empty()) return g.catcher_x;
  std::vector<Landing> now;
  for (const Landing& l : landings)
    if (l.in_passes == 1) now.push_back(l);
  if (now.empty()) {
    auto next = std::min_element(
        landings.begin(), landings.end(),
        [](const Landing& a, const Landing& b) { return a.in_passes < b.in_passes; });
    // Nothing lands in the coming pass, so the catcher centres itself under the soonest landing:
    // for x 100 it goes to 86, which covers 78 to 122.
    return static_cast<int16_t>(std::max(0L, std::lround(next->x - 14)));
  }
  // Try the centre and both edges of every window: the best place catches
  // the most quobs that have no second chance, then the most in all.
  int best = g.catcher_x, best_must = -1, best_all = -1;
  for (const Landing& l : now) {
    // The edges round inwards so that the quob stays covered: for x 100.5 the leftmost place is 65
    // (up to 101) and the rightmost 108 (from 100). What is covered changes only at such edges, so
    // no place between them catches more.
    for (int cx : {static_cast<int>(std::lround(l.x - 14)), static_cast<int>(std::ceil(l.x - 36)),
                   static_cast<int>(std::floor(l.x + 8))}) {
      cx = std::max(cx, 0);
      int must = 0, all = 0;
      for (const Landing& m : now) {
        if (!covers(cx, m.x)) continue;
        ++all;
        must += m.last_chance;
      }
      // On a full tie the place tried first stays. The bests start at -1, so the first place tried
      // replaces the catcher's present one even if it covers nothing.
      if (must > best_must || (must == best_must && all > best_all)) {
        best = cx, best_must = must, best_all = all;
      }
    }
  }
  return static_cast<int16_t>(best);
}

std::vector<ShippedWave> waves_in_file(const std::filesystem::path& file) {
  std::vector<ShippedWave> waves;
  std::ifstream in(file, std::ios::binary);
  auto starts = [](const std::string& line, const char* key) {
    return ::strncasecmp(line.c_str(), key, std::strlen(key)) == 0;
  };
  int16_t current = 0;
  for (std::string line; std::getline(in, line);) {
    if (starts(line, "TEXT:")) {
      // Briefing lines are never keywords.
      for (int n = std::atoi(line.c_str() + 5); n > 0 && std::getline(in, line); --n) {
      }
      continue;
    }
    if (starts(line, "WAVE:")) current = static_cast<int16_t>(std::atoi(line.c_str() + 5));
    if (starts(line, "CODE:")) {
      ShippedWave w{current, {}};
      for (int i = 0; i < 4; ++i) {
        // A missing character or one that is not a digit counts as 0, and blanks are not skipped:
        // "CODE: 12" gives 0, 1, 2, 0.
        char c = line.size() > static_cast<size_t>(5 + i) ? line[5 + i] : ' ';
        w.code[i] = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : 0;
      }
      waves.push_back(w);
    }
  }
  return waves;
}

Sight sight_after(const Sight& seen, const std::vector<int>& catcher_xs) {
  Sight s = seen;
  for (const int cx : catcher_xs) {
    s.catcher_x = static_cast<int16_t>(cx);
    for (Quob& q : s.quobs) {
      if (q.active == 0) continue;
      q.x += q.vx;
      q.y += q.vy;
      q.vy += s.gravity;
      if (covers(cx, q.x) && in_bounce_window(q.y, q.vy, s.catcher_y)) {
        // The speed turned round already has this pass's gravity in it. The catcher's new speed
        // takes effect in the hop after the loop, so other quobs landing in the same pass still
        // meet it at its old height.
        q.vy = -q.vy;
        s.catcher_vy = -3;
      }
      if (q.y >= kWaterLine || q.x <= 0) q.active = 0;
    }
    hop(s.catcher_y, s.catcher_vy, s.ground_line);
  }
  return s;
}

Driver::Driver(const std::filesystem::path& dir, uint32_t seed) {
  machine_ = std::make_unique<pc::Pc>(host, pc::Dos(dir, dir));
  game_ = std::make_unique<Game>(*machine_);
  game_->rng.seed(seed);
  host.stop_at(kStopAfterSeconds);
}

// Members go in reverse order of declaration: the game first, then the machine it runs on, then
// the host under both.
Driver::~Driver() = default;

double Driver::now_ms() const { return const_cast<FlowHost&>(host).now() * 1000.0; }

std::optional<double> Driver::time_for_now() {
  const double lo = host.last_poll * 1000.0, hi = host.now() * 1000.0;
  // Halfway between the last poll and now, but not before the last event: a poll at 1000 ms and
  // now at 1010 give 1005. If an event was queued further ahead than now, no time fits until
  // passes have caught up with it.
  double want = std::max((lo + hi) / 2, last_event_ms_);
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", want);
  // Reading the time back from its text gives the running game the very value a replay will read
  // from the script.
  const double ms = std::strtod(text, nullptr);
  const double t = ms / 1000.0;
  if (!(t > host.last_poll && t <= host.now() && ms >= last_event_ms_)) return std::nullopt;
  return ms;
}

bool Driver::mouse(int x, int y, int buttons) {
  // An unchanged mouse needs no event, so this succeeds even when no time fits.
  if (x == mouse_x_ && y == mouse_y_ && buttons == mouse_b_) return true;
  std::optional<double> ms = time_for_now();
  if (!ms) return false;
  host.add_mouse(*ms / 1000.0, x, y, static_cast<uint16_t>(buttons));
  char line[96];
  std::snprintf(line, sizeof line, "%.6f mouse %d %d %d\n", *ms, x, y, buttons);
  script_ += line;
  last_event_ms_ = *ms;
  mouse_x_ = x, mouse_y_ = y, mouse_b_ = buttons;
  return true;
}

// Does not check the order of times: callers must pass an `ms` no earlier than last_event_ms_. An
// unknown name throws before anything is queued or written.
void Driver::add_key(double ms, std::string_view name) {
  std::optional<pc::Key> key = recording::key_from_name(name);
  if (!key) throw std::invalid_argument("no key named " + std::string(name));
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", ms);
  ms = std::strtod(text, nullptr);
  hosts::ScriptEvent e;
  e.time = ms / 1000.0;
  e.kind = hosts::ScriptEvent::Kind::key;
  e.key = *key;
  host.add_event(e);
  script_ += std::string(text) + " key " + std::string(name) + "\n";
  last_event_ms_ = ms;
}

void Driver::keys_during_next_pass(const std::vector<std::string>& names, double delay_ms) {
  // After the pass's own keyboard read (1 ms after its start), one key
  // every 50 ms so that a name entry takes them in order.
  double ms = host.now() * 1000.0 + 1.5 + delay_ms;
  for (const std::string& n : names) {
    // With the clock at 2000 ms and no delay, three keys fall at 2001.5, 2051.5 and 2101.5, or
    // later if an earlier event is still ahead.
    ms = std::max(ms, last_event_ms_);
    add_key(ms, n);
    ms += 50;
  }
}

void Driver::add_mouse(double ms, int x, int y, int buttons) {
  char text[96];
  std::snprintf(text, sizeof text, "%.6f", std::max(ms, last_event_ms_));
  ms = std::strtod(text, nullptr);
  host.add_mouse(ms / 1000.0, x, y, static_cast<uint16_t>(buttons));
  script_ += std::string(text) + " mouse " + std::to_string(x) + " " + std::to_string(y) + " " +
             std::to_string(buttons) + "\n";
  last_event_ms_ = ms;
  mouse_x_ = x, mouse_y_ = y, mouse_b_ = buttons;
}

void Driver::click_during_next_pass(double delay_ms) {
  const double ms = host.now() * 1000.0 + 1.5 + delay_ms;
  // Letting go first makes the press 40 ms later a real change even when the button was being
  // held.
  add_mouse(ms, mouse_x_, mouse_y_, 0);
  add_mouse(ms + 40, mouse_x_, mouse_y_, 1);
  add_mouse(ms + 120, mouse_x_, mouse_y_, 0);
}

void Driver::point(int x, int y, int buttons) {
  while (!mouse(x, y, buttons)) pass();
}

bool Driver::start(bool by_click) {
  host.add_mouse(0, kMenuX, kPlayY, 0);
  // Spells out kMenuX and kPlayY; it must change along with them or a replay starts with the mouse
  // elsewhere.
  script_ += "0 mouse 160 100 0\n";
  mouse_x_ = kMenuX, mouse_y_ = kPlayY, mouse_b_ = 0;
  if (by_click) {
    add_mouse(100, kMenuX, kPlayY, 1);
    add_mouse(180, kMenuX, kPlayY, 0);
  } else {
    add_key(100, "space");
  }
  // The key or click has to be queued by now, because startup() waits at the title picture before
  // it returns.
  startup(*game_);
  return game_->menu.menu_armed != 0;
}

bool Driver::pass() {
  if (ended_) return false;
  Game& game = *game_;
  // Set before frame_pass(), since the host's poll hooks use both values while the pass runs.
  host.pass_number = game.passes + 1;
  host.keyboard_polls_this_pass = 0;
  frame_pass(game);
  ++game.passes;
  if (game.session.quit_state == QuitState::leave_loop) {
    shutdown(game);
    ended_ = true;
    return false;
  }
  return true;
}

bool Driver::run_until(const std::function<bool(Game&)>& done, double seconds) {
  const double end = host.now() + seconds;
  while (host.now() < end) {
    // `done` is asked only after a pass, so a condition that holds already still costs one. When
    // the game quits it gets a last look.
    if (!pass()) return done(*game_);
    if (done(*game_)) return true;
  }
  return false;
}

void Driver::run_for(double seconds) {
  run_until([](Game&) { return false; }, seconds);
}

int16_t Driver::row_of(int16_t line) {
  const Game& game = *game_;
  int16_t last = 0;
  if (game.menu.engine.counted_menu == game.menu.menu_id) {
    last = game.menu.engine.last_line;
  } else {
    for (int16_t k = 1; k <= kMenuLines; ++k)
      if (!game.menu.table.text(game.menu.menu_id, k).empty()) last = k;
  }
  // Rows are 10 apart and centred on 100: a menu of 6 lines runs from 75 to 125. Callers add 5 to
  // point inside the row.
  return static_cast<int16_t>(10 * line - 5 * last + 95);
}

bool Driver::choose(int16_t line, const std::vector<std::string>& during, bool click_during) {
  Game& game = *game_;
  // Point first: the pass counts the menu's lines and highlights the row.
  while (!mouse(kMenuX, row_of(line) + 5, 0)) pass();
  pass();
  while (!mouse(kMenuX, row_of(line) + 5, 0)) pass();
  if (!run_until([&](Game& gm) { return gm.menu.menu_armed != 0 && gm.menu.menu_item == line; }, 5))
    return false;
  // Kept from before the click, because following a link shows up only as a different menu.
  const int16_t menu = game.menu.menu_id;
  while (!mouse(kMenuX, row_of(line) + 5, 1)) pass();
  keys_during_next_pass(during);
  if (click_during) click_during_next_pass(50);
  const bool still_running = pass();
  const bool chosen = game.menu.chosen_item == line || game.menu.menu_id != menu || !still_running;
  if (still_running) {
    // Lets go at the present height rather than at row_of(line), which may give another row now
    // that the menu has changed.
    while (!mouse(kMenuX, mouse_y_, 0) && pass()) {
    }
    pass();
  }
  return chosen;
}

void Driver::press(std::string_view name) {
  std::optional<double> ms;
  while (!(ms = time_for_now())) pass();
  add_key(*ms, name);
}

void Driver::step_option(int16_t line, int delta) {
  while (!mouse(kMenuX, row_of(line) + 5, 0)) pass();
  pass();
  for (int i = 0; i < std::abs(delta); ++i) {
    press(delta > 0 ? "right" : "left");
    pass();
  }
}

bool Driver::enter_wave_code(const std::array<int, 4>& digits) {
  if (!choose(5) || game_->menu.menu_id != menus::waves) return false;
  if (!choose(2) || game_->menu.menu_id != menus::wave_code) return false;
  // Steps by the difference from the digit shown: 7 wanted over a 3 is four presses of "right", 2
  // over a 9 is seven of "left".
  for (int16_t line = 1; line <= 4; ++line)
    step_option(line,
                digits[line - 1] - get_option_value(game_->menu.table, menus::wave_code, line));
  return choose(5);
}

bool Driver::play(const std::function<bool(Game&)>& done, double seconds, PlayStyle style) {
  Game& game = *game_;
  const double end = host.now() + seconds;
  bool ok = false;
  while (host.now() < end) {
    if (done(game)) {
      ok = true;
      break;
    }
    const bool more =
        game.session.quob_limit <= 0 || game.session.jumped_count < game.session.quob_limit;
    const Sight shown = sight_of(game);
    int x = 0, buttons = 0;
    if (style.human != nullptr) {
      const double ms = now_ms();
      // see() comes first so that calls() and move() can act on this picture, and calls() judges
      // the hand where it is before move() shifts it.
      style.human->see(shown, ms);
      buttons = more && style.human->calls(style.call_while_fewer_than, mouse_x_, ms) ? 1 : 0;
      x = style.human->move(mouse_x_, ms);
    } else {
      buttons = more && shown.in_air() < style.call_while_fewer_than ? 1 : 0;
      // Without catching, the catcher waits at the home edge, where no quob
      // that has not been bounced ever comes down.
      x = style.catch_quobs ? steer(shown) : 0;
    }
    buttons |= style.held_buttons;
    // If no event time fits, this move is dropped and the next turn steers afresh.
    mouse(x, kPlayY, buttons);
    if (pass_will_wait(game)) {
      if (style.click_for_waits) {
        click_during_next_pass(style.wait_key_delay_ms);
      } else {
        keys_during_next_pass({"space"}, style.wait_key_delay_ms);
      }
    }
    if (!pass()) break;
    if (style.after_each) style.after_each(game);
  }
  if (!ok) ok = done(game);
  // Drops the calling button but keeps the held ones, running passes until the event fits or the
  // game has ended.
  while (!mouse(mouse_x_, mouse_y_, style.held_buttons) && pass()) {
  }
  return ok;
}

}  // namespace quobs::testing
