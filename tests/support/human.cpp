#include "support/human.hpp"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>

#include "engine/data_files.hpp"
#include "state/menu_table.hpp"
#include "support/game_folder.hpp"
#include "support/scratch_dir.hpp"

namespace quobs::testing {
namespace {

constexpr int kLastX = 319;
constexpr double kPassMs = 1000.0 / 70;
// A quob this far either side of the catcher's middle still bounces;
// the player allows a little less.
constexpr float kCatcherMiddle = 14;
constexpr double kReach = 18;
// A wanted spot this far from the last one is a new aim, with an error of
// its own; nearer, the player keeps following the same quob.
constexpr int kNewAim = 12;
// How near the spot where a new quob lands the hand must be, and how long
// nothing else may be about to land, for a practised player to call one.
constexpr double kReady = 16;
constexpr int kQuiet = 35;  // passes, half a second
// A juggler's hand is busy while a quob it is not yet under comes down
// within this many passes, a quarter of a second.
constexpr int kBusy = 18;
// The longest a wave is played: every shipped wave ends well before.
constexpr double kLongestWave = 600;

}  // namespace

std::string_view habit_name(Habit habit) {
  switch (habit) {
    case Habit::present:
      return "present";
    case Habit::anticipating:
      return "anticipating";
    case Habit::juggling:
      return "juggling";
  }
  return "?";
}

std::string HumanPlayer::name() const {
  return std::string(profile.name) + " " + std::string(habit_name(habit));
}

Human::Human(const HumanPlayer& player, uint32_t seed) : player_(player), noise_(seed) {}

void Human::see(const Sight& shown, double ms) {
  shown_.emplace_back(ms, shown);
  // Keep the newest picture that is old enough, and everything after it.
  const double wanted = ms - profile().delay_ms;
  while (shown_.size() >= 2 && shown_[1].first <= wanted) shown_.pop_front();
  // The hand's moves since the picture acted on are all it needs of them.
  while (!hand_.empty() && hand_.front().first < shown_.front().first) hand_.pop_front();
}

bool Human::seen(double ms, Sight& out) {
  if (shown_.empty() || shown_.front().first > ms - profile().delay_ms) return false;
  out = shown_.front().second;
  return true;
}

bool Human::acts_on(double ms, Sight& out, double& late_passes) {
  if (!seen(ms, out)) return false;
  if (habit() == Habit::present) {
    late_passes = profile().delay_ms / kPassMs;
    return true;
  }
  // The picture shows the pass that ended when it was taken; every pass
  // since ran with a mouse x the hand gave at or after that moment.
  const double taken = shown_.front().first;
  std::vector<int> since;
  for (const auto& [when, x] : hand_)
    if (when >= taken && when < ms) since.push_back(x);
  out = sight_after(out, since);
  late_passes = 0;
  return true;
}

Landing Human::fresh_landing(float gravity) {
  if (gravity != fresh_gravity_) {
    Sight s;
    s.gravity = gravity;
    Quob& q = s.quobs[0];
    // The launch point, at the middle of the launch speeds.
    q.x = 300, q.y = 23, q.vx = -0.75f, q.vy = -1.3f, q.active = 1;
    const std::vector<Landing> l = plan_landings(s);
    fresh_ = l.empty() ? Landing{} : l.front();
    fresh_gravity_ = gravity;
  }
  return fresh_;
}

int Human::goal() const {
  return std::clamp(static_cast<int>(std::lround(aim_ + error_)), 0, kLastX);
}

double Human::spread() {
  // Box-Muller on the generator's own bits, the same on every library.
  auto unit = [this] { return (static_cast<double>(noise_()) + 0.5) / 4294967296.0; };
  const double u = unit(), v = unit();
  return profile().aim_spread * std::sqrt(-2 * std::log(u)) * std::cos(6.283185307179586 * v);
}

int Human::move(int mouse_x, double ms) {
  const int step = profile().step;
  std::optional<int> wanted;
  Sight seen;
  double late = 0;
  if (acts_on(ms, seen, late)) {
    std::vector<Landing> landings = plan_landings(seen);
    if (!landings.empty()) {
      std::stable_sort(landings.begin(), landings.end(), [](const Landing& a, const Landing& b) {
        return a.in_passes < b.in_passes;
      });
      // The first quob to come down that the hand can still get under; when
      // none can be reached, the first one all the same. A late picture
      // taken for the present shows landings that may be over already.
      const Landing* pick = &landings.front();
      for (const Landing& l : landings) {
        const double passes_left = std::max(0.0, l.in_passes - late);
        if (std::abs(l.x - kCatcherMiddle - mouse_x) <= step * passes_left + kReach) {
          pick = &l;
          break;
        }
      }
      wanted = static_cast<int>(std::lround(pick->x - kCatcherMiddle));
    } else if (habit() != Habit::present) {
      // Nothing coming down: over to where the next quob will land.
      wanted = static_cast<int>(std::lround(fresh_landing(seen.gravity).x - kCatcherMiddle));
    }
  }
  // With nowhere to go the hand rests.
  int next = mouse_x;
  if (wanted) {
    if (std::abs(*wanted - aim_) > kNewAim) error_ = spread();
    aim_ = *wanted;
    next = mouse_x + std::clamp(goal() - mouse_x, -step, step);
  }
  hand_.emplace_back(ms, next);
  return next;
}

bool Human::calls(int fewer_than, int mouse_x, double ms) {
  Sight seen;
  double late = 0;
  if (!acts_on(ms, seen, late)) return false;
  const int up = seen.in_air();
  const std::vector<Landing> landings = plan_landings(seen);
  if (habit() == Habit::juggling && clock_ && up < profile().keeps_up) {
    // The hand is free when nothing comes down soon, or when it is already
    // under the next quob to come down: a click then costs no catch.
    const Landing* next = nullptr;
    for (const Landing& l : landings)
      if (next == nullptr || l.in_passes < next->in_passes) next = &l;
    if (next == nullptr || next->in_passes >= kBusy ||
        std::abs(next->x - kCatcherMiddle - mouse_x) <= kReady)
      return true;
  }
  if (up >= fewer_than) return false;
  if (habit() == Habit::present) return true;
  // Ready for one: the hand near where it will come down, and no quob in
  // the air landing before the hand could be back there. The player does
  // not see its own aim's error: a hand that has got where it aimed for
  // that spot is there as far as it knows, however far off the aim was.
  const Landing fresh = fresh_landing(seen.gravity);
  const int spot = static_cast<int>(std::lround(fresh.x - kCatcherMiddle));
  const bool arrived = std::abs(spot - aim_) <= kNewAim && mouse_x == goal();
  if (std::abs(fresh.x - kCatcherMiddle - mouse_x) > kReady && !arrived) return false;
  for (const Landing& l : landings)
    if (l.in_passes < kQuiet) return false;
  return true;
}

void ready_for_wave(const Session& session, Human& human, PlayStyle& style) {
  style.human = &human;
  const bool clock = session.time_limit != 0;
  style.call_while_fewer_than = clock && session.quob_limit == 0 ? 2 : 1;
  human.against_the_clock(clock);
}

namespace {}  // namespace

WaveRun play_wave_as(const std::filesystem::path& dir, int16_t wave, const std::array<int, 4>& code,
                     const HumanPlayer& player, uint32_t seed) {
  WaveRun run;
  Driver d(dir, seed);
  if (!d.start()) return run;
  d.run_for(0.3);
  if (!d.enter_wave_code(code) || d.g().session.current_wave != wave || !d.choose(6)) return run;
  Human human(player, seed);
  PlayStyle style;
  ready_for_wave(d.g().session, human, style);
  const double start = d.now_ms();
  long passes = 0, in_air = 0;
  style.after_each = [&](Game& g) {
    while (run.saved_at.size() < static_cast<size_t>(std::max<int>(0, g.session.saved_count)))
      run.saved_at.push_back((d.now_ms() - start) / 1000);
    ++passes;
    in_air += sight_of(g).in_air();
  };
  run.ended =
      d.play([](Game& g) { return g.session.game_mode != MODE_WAVES; }, kLongestWave, style);
  run.won = run.ended && d.g().session.wave_outcome == WaveOutcome::won;
  run.saved = d.g().session.saved_count;
  run.needed = d.g().session.home_target;
  run.jumped = d.g().session.jumped_count;
  run.time_limit = d.g().session.time_limit;
  run.seconds = (d.now_ms() - start) / 1000;
  run.mean_in_air = passes > 0 ? static_cast<double>(in_air) / static_cast<double>(passes) : 0;
  return run;
}

double WinTable::share(size_t player, size_t wave) const {
  return seeds > 0 ? 100.0 * wins[player][wave] / seeds : 0;
}

namespace {

// Ranks from 1, ties taking the mean of the ranks they cover.
std::vector<double> ranks(const std::vector<double>& v) {
  std::vector<size_t> order(v.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return v[a] < v[b]; });
  std::vector<double> r(v.size());
  for (size_t i = 0; i < order.size();) {
    size_t j = i;
    while (j + 1 < order.size() && v[order[j + 1]] == v[order[i]]) ++j;
    for (size_t k = i; k <= j; ++k) r[order[k]] = (static_cast<double>(i + j) / 2) + 1;
    i = j + 1;
  }
  return r;
}

double pearson(const std::vector<double>& a, const std::vector<double>& b) {
  const double n = static_cast<double>(a.size());
  double ma = 0, mb = 0;
  for (size_t i = 0; i < a.size(); ++i) ma += a[i] / n, mb += b[i] / n;
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

std::string fixed(double v, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

}  // namespace

double WinTable::rank_correlation(size_t player) const {
  std::vector<double> number, won;
  for (size_t w = 0; w < waves.size(); ++w) {
    number.push_back(waves[w]);
    won.push_back(share(player, w));
  }
  return pearson(ranks(number), ranks(won));
}

double WinTable::habit_spread(const HumanProfile& profile, size_t wave) const {
  double best = 0, worst = 100;
  for (size_t p = 0; p < kPlayers.size(); ++p) {
    if (kPlayers[p].profile.name != profile.name) continue;
    best = std::max(best, share(p, wave));
    worst = std::min(worst, share(p, wave));
  }
  return std::max(0.0, best - worst);
}

WinTable win_table(const std::filesystem::path& data, const std::vector<ShippedWave>& waves,
                   int seeds, unsigned threads, const std::filesystem::path& waves_file,
                   uint32_t first_seed) {
  WinTable table;
  table.seeds = seeds;
  table.first_seed = first_seed;
  for (const ShippedWave& w : waves) table.waves.push_back(w.number);
  for (auto& column : table.wins) column.assign(waves.size(), 0);
  const size_t per_player = waves.size() * static_cast<size_t>(seeds);
  const size_t jobs = per_player * kPlayers.size();
  std::vector<WaveRun> runs(jobs);
  std::atomic<size_t> next{0};
  auto work = [&] {
    testing::ScratchDir dir("zavid-wins");
    copy_game_data(data, dir.path());
    if (!waves_file.empty()) {
      for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (::strcasecmp(e.path().filename().c_str(), data_files::waves.data()) == 0)
          std::filesystem::remove(e.path());
      std::filesystem::copy_file(waves_file, dir / std::string(data_files::waves));
    }
    for (size_t job; (job = next++) < jobs;) {
      const size_t player = job / per_player, wave = job % per_player / seeds;
      const auto seed = static_cast<uint32_t>(job % seeds) + first_seed;
      // Every game starts from the same folder: drop what the last one wrote.
      std::filesystem::remove(dir / "zavid.hsc");
      runs[job] =
          play_wave_as(dir.path(), waves[wave].number, waves[wave].code, kPlayers[player], seed);
    }
  };
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(jobs)));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  table.mean_seconds.assign(waves.size(), 0);
  table.longest_seconds.assign(waves.size(), 0);
  table.timed.assign(waves.size(), false);
  for (size_t job = 0; job < jobs; ++job) {
    const size_t wave = job % per_player / seeds;
    if (runs[job].time_limit != 0) table.timed[wave] = true;
    table.wins[job / per_player][wave] += runs[job].won;
    table.unfinished += !runs[job].ended;
    table.mean_seconds[wave] += runs[job].seconds / static_cast<double>(seeds * kPlayers.size());
    table.longest_seconds[wave] = std::max(table.longest_seconds[wave], runs[job].seconds);
  }
  table.runs = std::move(runs);
  return table;
}

std::string markdown(const WinTable& table) {
  std::string out = "Seeds " + std::to_string(table.first_seed) + " to " +
                    std::to_string(table.first_seed + static_cast<uint32_t>(table.seeds) - 1) +
                    ":\n\n| wave |";
  std::string rule = "|---:|";
  for (const HumanPlayer& p : kPlayers) {
    out += " " + p.name() + " |";
    rule += "---:|";
  }
  for (const HumanProfile& p : kProfiles) {
    out += " " + std::string(p.name) + " spread |";
    rule += "---:|";
  }
  out += " mean game | longest game |\n" + rule + "---:|---:|\n";
  for (size_t w = 0; w < table.waves.size(); ++w) {
    out += "| " + std::to_string(table.waves[w]) + (table.timed[w] ? " timed" : "") + " |";
    for (size_t p = 0; p < kPlayers.size(); ++p) out += " " + fixed(table.share(p, w), 0) + " % |";
    for (const HumanProfile& p : kProfiles)
      out += table.timed[w] ? " " + fixed(table.habit_spread(p, w), 0) + " |" : " |";
    out += " " + fixed(table.mean_seconds[w], 0) + " s | " + fixed(table.longest_seconds[w], 0) +
           " s |\n";
  }
  out += "| rank correlation |";
  for (size_t p = 0; p < kPlayers.size(); ++p)
    out += " " + fixed(table.rank_correlation(p), 2) + " |";
  for (size_t p = 0; p < kProfiles.size(); ++p) out += " |";
  out += " | |\n";
  return out;
}

std::vector<std::string> missed_targets(const WinTable& table) {
  std::vector<std::string> missed;
  auto miss = [&](size_t p, size_t w, const std::string& what) {
    missed.push_back(kPlayers[p].name() + ", wave " + std::to_string(table.waves[w]) + ": " +
                     fixed(table.share(p, w), 0) + " % " + what);
  };
  const size_t count = table.waves.size();
  for (size_t p = 0; p < kPlayers.size(); ++p) {
    const std::string_view profile = kPlayers[p].profile.name;
    const double rho = table.rank_correlation(p);
    if (rho > -0.7)
      missed.push_back(kPlayers[p].name() + ": rank correlation " + fixed(rho, 2) +
                       ", wanted at most -0.70");
    for (size_t w = 0; w < count; ++w) {
      const double share = table.share(p, w);
      if (w > 0 && share > table.share(p, w - 1) + 15)
        miss(p, w, "rises more than 15 points over the wave before");
      if (profile == kCasual.name && table.waves[w] <= 3 && share < 80)
        miss(p, w, "won, wanted at least 80 %");
      if (profile == kExpert.name && share < 20) miss(p, w, "won, wanted at least 20 %");
      if (profile == kExpert.name && w + 3 >= count && share > 70)
        miss(p, w, "won, wanted at most 70 %");
      if (profile == kGood.name && share < 10) miss(p, w, "won, wanted at least 10 %");
      if (profile == kGood.name && w + 1 == count && share > 50)
        miss(p, w, "won, wanted at most 50 %");
      // Good in the same habit is the next player along.
      if (profile == kCasual.name && share > table.share(p + kHabits.size(), w) + 10)
        miss(p, w, "won by casual, more than 10 points above good");
    }
  }
  for (const HumanProfile& profile : kProfiles)
    for (size_t w = 0; w < count; ++w) {
      const double spread = table.habit_spread(profile, w);
      if (table.timed[w] && spread > 30)
        missed.push_back(std::string(profile.name) + ", wave " + std::to_string(table.waves[w]) +
                         ": best habit " + fixed(spread, 0) +
                         " points above the worst, wanted at most 30");
    }
  return missed;
}

}  // namespace quobs::testing
