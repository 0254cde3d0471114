/*
 * Folds the game's state into a running hash after each pass, and makes keys from that hash and a
 * result's text. after_pass first sets aside the hash as it stood, so a key can be taken without
 * the latest pass or with it. Menu lines are compared with kept copies and folded only where they
 * differ. Keys are built on a copy, so asking for one leaves the running hash as it was.
 */
#include "judge/game_key.hpp"

#include <string_view>
#include <tuple>
#include <vector>

#include "state/fields.hpp"

namespace quobs::judge {

namespace {

// The raw input of the pass: its effects are in the rest of the state.
bool is_raw_input(std::string_view name) {
  return name == "mouse_x" || name == "mouse_y" || name == "mouse_buttons" || name == "key_pressed";
}

// Which variables of the shared state, in its order, are raw input.
const std::vector<bool>& raw_inputs() {
  // Built once, in kSharedState's order. after_pass reads it by position, so visit_shared_state
  // must visit the same fields in the same order.
  static const std::vector<bool> raw = [] {
    std::vector<bool> v;
    std::apply([&v](const auto&... f) { (v.push_back(is_raw_input(f.name)), ...); }, kSharedState);
    return v;
  }();
  return raw;
}

// The high-score menu shows the table's names and scores.
constexpr int kShowsTheTable = menus::high_scores;

template <class Record, int N, class Visit>
void fold_table(StateHash& h, const Table1<Record, N>& table, Visit&& visit) {
  for (const Record& r : table.records) visit(r, [&h](const char*, const auto& v) { h.add(v); });
}

}  // namespace

void GameKey::fold_menus(const MenuTable& t) {
  // An unchanged counter skips comparing the lines, so t.changes has to move whenever a line does.
  // The first call goes on whatever the counter says.
  if (menus_seen_ && t.changes == menu_changes_) return;
  menu_changes_ = t.changes;
  for (int menu = 1; menu <= kMenus; ++menu) {
    if (menu == kShowsTheTable) continue;
    for (int line = 0; line <= kMenuLines; ++line) {
      const auto m = static_cast<size_t>(menu - 1), l = static_cast<size_t>(line);
      Line& kept = lines_[m][l];
      const std::string& text = t.lines[m][l].text;
      const MenuColours& c = t.colours[m][l];
      if (menus_seen_ && kept.text == text && kept.colour == c.text && kept.second == c.second)
        continue;
      kept.text = text;
      kept.colour = c.text;
      kept.second = c.second;
      hash_.add(static_cast<int16_t>(menu * 100 + line)).add(text).add(c.text).add(c.second);
    }
  }
  menus_seen_ = true;
}

void GameKey::after_pass(const Game& g) {
  // Copied before this pass adds anything, for results the pass itself wrote.
  before_last_ = hash_;
  ++passes_;
  hash_.add(passes_);
  const std::vector<bool>& raw = raw_inputs();
  size_t i = 0;
  visit_shared_state(g, [&](const char*, const auto& v) {
    // i advances for skipped fields too, to stay in step with the visitor.
    if (!raw[i++]) hash_.add(v);
  });
  const Playfield& p = g.playfield;
  fold_table(hash_, p.quobs, [](const Quob& q, auto&& v) { visit_quob(q, v); });
  fold_table(hash_, p.drifters, [](const Drifter& d, auto&& v) { visit_drifter(d, v); });
  fold_table(hash_, p.swimmers, [](const Swimmer& s, auto&& v) { visit_swimmer(s, v); });
  for (int16_t seat : p.seats.records) hash_.add(seat);
  visit_boat(p.boat, [this](const char*, const auto& v) { hash_.add(v); });
  hash_.add(g.rng.state);
  hash_.add(g.frame_counter.count).add(g.frame_counter.second_start).add(g.frame_counter.started);
  const OutcomeState& o = g.outcome;
  hash_.add(o.results_start).add(o.fade_tick).add(o.seconds_left).add(o.last_seconds_left);
  hash_.add(o.survival_comment);
  const MenuEngineState& e = g.menu.engine;
  hash_.add(e.last_line).add(e.counted_menu).add(e.menu_recount).add(e.decoration_angle);
  hash_.add(e.shown_menu).add(e.fresh_press).add(e.highlight_typed);
  hash_.add(e.typed_menu).add(e.typed_line).add(e.typed_value).add(e.typed_time);
  hash_.add(g.menu.resume_available);
  fold_menus(g.menu.table);
}

std::string GameKey::key_before_last_pass(std::string_view result) const {
  StateHash h = before_last_;
  return h.add("result").add(result).hex();
}

std::string GameKey::key_now(std::string_view result) const {
  StateHash h = hash_;
  return h.add("result").add(result).hex();
}

}  // namespace quobs::judge
