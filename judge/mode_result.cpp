#include "judge/mode_result.hpp"

#include <bit>

#include "menus/menus.hpp"
#include "state/menu_roles.hpp"

namespace quobs::judge {

namespace {

bool start_up_rules(const Rules& r) {
  const Rules start{};
  return std::bit_cast<uint32_t>(r.gravity) == std::bit_cast<uint32_t>(start.gravity) &&
         std::bit_cast<uint32_t>(r.jump_interval) == std::bit_cast<uint32_t>(start.jump_interval);
}

// The custom challenge size the options give before any player changed
// them (the shipped menu file starts there, as Restore defaults does): a
// game started on kept options has them in its menu lines from the first
// pass, so the lines cannot say it.
constexpr int16_t kDefaultCustomSize = [] {
  for (const OptionDefault& d : kOptionDefaults)
    if (d.role == MenuRole::custom_quob_count) return d.value;
  return int16_t{0};
}();

std::string number_text(int n) { return std::to_string(n); }

bool chose(const Game& g, MenuRole role) {
  const MenuLine& l = menu_line(role);
  return g.menu.menu_id == l.menu && g.menu.chosen_item == l.line;
}

}  // namespace

ModeResult wave_result(int32_t score, double at_ms, std::string key) {
  ModeResult r;
  r.mode = MODE_WAVES;
  r.target = "waves";
  r.value = score;
  r.at_ms = at_ms;
  r.key = std::move(key);
  return r;
}

void ModeResults::begin(const Game& g, Mode mode) {
  game_ = Held{};
  game_.mode = mode;
  if (mode == MODE_CHALLENGE) {
    game_.size = g.session.quob_limit;
    const bool fixed_size = chose(g, MenuRole::challenge_15) || chose(g, MenuRole::challenge_30) ||
                            chose(g, MenuRole::challenge_50);
    if (!fixed_size && game_.size != kDefaultCustomSize)
      game_.unranked = "a challenge of another number of quobs than the options give";
  } else {
    game_.size = g.session.home_target;
  }
}

void ModeResults::end(const Game& g, double now_ms, bool pass_ended) {
  const Session& s = g.session;
  ModeResult r;
  r.mode = game_.mode;
  r.at_ms = now_ms;
  r.unranked = game_.unranked;
  std::string result;
  if (game_.mode == MODE_CHALLENGE) {
    r.target = "challenge " + number_text(game_.size);
    r.value = s.survival_percent;
    if (game_.size <= 0 && r.unranked.empty()) r.unranked = "a challenge of no quobs";
    result = r.target + " " + number_text(s.survival_percent);
  } else {
    r.target = "time trial " + number_text(game_.size);
    r.completed = s.saved_count >= s.home_target;
    // The clock reads in ticks of 1/18.2 s; elapsed_time holds the
    // difference of two such readings in single precision.
    r.value = r.completed ? static_cast<double>(s.elapsed_time) : -1;
    if (!r.completed && r.unranked.empty()) r.unranked = "the time ran out";
    result = r.target + (r.completed ? " won " : " lost ") +
             std::to_string(std::bit_cast<uint32_t>(s.elapsed_time));
  }
  r.ranked = r.unranked.empty();
  if (key_) r.key = pass_ended ? key_->key_before_last_pass(result) : key_->key_now(result);
  results.push_back(std::move(r));
  game_ = Held{};
}

void ModeResults::after_pass(const Game& g, double now_ms) {
  const Session& s = g.session;
  const bool started = last_mode_ == MODE_MENU && s.game_mode != MODE_MENU;
  if (started && s.game_mode == MODE_CHALLENGE && g.menu.menu_id == menus::challenge)
    begin(g, MODE_CHALLENGE);
  else if (started && s.game_mode == MODE_TIME_TRIAL && g.menu.menu_id == menus::time_trial)
    begin(g, MODE_TIME_TRIAL);
  else if (started && s.game_mode != game_.mode)
    game_ = Held{};  // another game started: the held one is given up

  if (game_.mode != MODE_NONE && s.game_mode == game_.mode && !start_up_rules(g.rules) &&
      game_.unranked.empty())
    game_.unranked = "other physics than the game starts with";

  if (ended(g)) end(g, now_ms, true);
  last_mode_ = s.game_mode;
  last_finish_ = s.finish_phase;
}

bool ModeResults::ended(const Game& g) const {
  // A challenge ends when its results screen has been shown (its countdown
  // over, the main menu back), a time trial when its message has: in
  // both, no game is held behind the menus any more.
  const Session& s = g.session;
  if (s.game_mode != MODE_MENU || s.resume_mode != MODE_NONE || last_mode_ != game_.mode)
    return false;
  return game_.mode == MODE_TIME_TRIAL ||
         (game_.mode == MODE_CHALLENGE && last_finish_ == FinishPhase::results_countdown);
}

void ModeResults::finish(const Game& g, double now_ms) {
  if (ended(g)) end(g, now_ms, false);
}

}  // namespace quobs::judge
