#include "flows/human.hpp"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

#include "state/menu_table.hpp"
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
// The longest a wave is played: every shipped wave ends well before.
constexpr double kLongestWave = 600;

}  // namespace

Human::Human(const HumanProfile& profile, uint32_t seed) : profile_(profile), noise_(seed) {}

void Human::see(const Sight& shown, double ms) {
  shown_.emplace_back(ms, shown);
  // Keep the newest picture that is old enough, and everything after it.
  const double wanted = ms - profile_.delay_ms;
  while (shown_.size() >= 2 && shown_[1].first <= wanted) shown_.pop_front();
}

bool Human::seen(double ms, Sight& out) {
  if (shown_.empty() || shown_.front().first > ms - profile_.delay_ms) return false;
  out = shown_.front().second;
  return true;
}

double Human::spread() {
  // Box-Muller on the generator's own bits, the same on every library.
  auto unit = [this] { return (static_cast<double>(noise_()) + 0.5) / 4294967296.0; };
  const double u = unit(), v = unit();
  return profile_.aim_spread * std::sqrt(-2 * std::log(u)) * std::cos(6.283185307179586 * v);
}

int Human::move(int mouse_x, double ms) {
  Sight seen;
  if (!this->seen(ms, seen)) return mouse_x;
  std::vector<Landing> landings = plan_landings(seen);
  // With nothing coming down the hand rests.
  if (landings.empty()) return mouse_x;
  std::stable_sort(landings.begin(), landings.end(),
                   [](const Landing& a, const Landing& b) { return a.in_passes < b.in_passes; });
  // The first quob to come down that the hand can still get under; when
  // none can be reached, the first one all the same. The picture is late,
  // so a landing it shows as near may be over already.
  const double late = profile_.delay_ms / kPassMs;
  const Landing* pick = &landings.front();
  for (const Landing& l : landings) {
    const double passes_left = std::max(0.0, l.in_passes - late);
    if (std::abs(l.x - kCatcherMiddle - mouse_x) <= profile_.step * passes_left + kReach) {
      pick = &l;
      break;
    }
  }
  const int wanted = static_cast<int>(std::lround(pick->x - kCatcherMiddle));
  if (std::abs(wanted - aim_) > kNewAim) error_ = spread();
  aim_ = wanted;
  const int goal = std::clamp(static_cast<int>(std::lround(wanted + error_)), 0, kLastX);
  return mouse_x + std::clamp(goal - mouse_x, -profile_.step, profile_.step);
}

bool Human::calls(int fewer_than, double ms) {
  Sight seen;
  return this->seen(ms, seen) && seen.in_air() < fewer_than;
}

namespace {

// The game's data files from `from`, without a high-score file.
void copy_data(const std::filesystem::path& from, const std::filesystem::path& to) {
  for (const auto& e : std::filesystem::directory_iterator(from)) {
    const std::string name = e.path().filename().string();
    const bool scores =
        name.size() >= 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".hsc") == 0;
    if (e.is_regular_file() && !scores) std::filesystem::copy_file(e.path(), to / name);
  }
}

}  // namespace

WaveRun play_wave_as(const std::filesystem::path& dir, int16_t wave, const std::array<int, 4>& code,
                     const HumanProfile& profile, uint32_t seed) {
  WaveRun run;
  Driver d(dir, seed);
  if (!d.start()) return run;
  d.run_for(0.3);
  if (!d.enter_wave_code(code) || d.g().session.current_wave != wave || !d.choose(6)) return run;
  Human human(profile, seed);
  PlayStyle style;
  style.human = &human;
  // A person calls a quob when the sky is empty, and in a race against the
  // clock with quobs to spare when no more than one is up.
  style.call_while_fewer_than =
      d.g().session.time_limit != 0 && d.g().session.quob_limit == 0 ? 2 : 1;
  const double start = d.now_ms();
  run.ended =
      d.play([](Game& g) { return g.session.game_mode != MODE_WAVES; }, kLongestWave, style);
  run.won = run.ended && d.g().session.wave_outcome == WaveOutcome::won;
  run.saved = d.g().session.saved_count;
  run.needed = d.g().session.home_target;
  run.jumped = d.g().session.jumped_count;
  run.seconds = (d.now_ms() - start) / 1000;
  return run;
}

WinTable win_table(const std::filesystem::path& data, const std::vector<ShippedWave>& waves,
                   int seeds, unsigned threads) {
  WinTable table;
  table.seeds = seeds;
  for (const ShippedWave& w : waves) table.waves.push_back(w.number);
  for (auto& column : table.wins) column.assign(waves.size(), 0);
  const size_t per_profile = waves.size() * static_cast<size_t>(seeds);
  const size_t jobs = per_profile * kProfiles.size();
  std::vector<WaveRun> runs(jobs);
  std::atomic<size_t> next{0};
  auto work = [&] {
    testing::ScratchDir dir("zavid-wins");
    copy_data(data, dir.path());
    for (size_t job; (job = next++) < jobs;) {
      const size_t profile = job / per_profile, wave = job % per_profile / seeds;
      const auto seed = static_cast<uint32_t>(job % seeds + 1);
      // Every game starts from the same folder: drop what the last one wrote.
      std::filesystem::remove(dir / "zavid.hsc");
      runs[job] =
          play_wave_as(dir.path(), waves[wave].number, waves[wave].code, kProfiles[profile], seed);
    }
  };
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(jobs)));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  for (size_t job = 0; job < jobs; ++job) {
    table.wins[job / per_profile][job % per_profile / seeds] += runs[job].won;
    table.unfinished += !runs[job].ended;
  }
  return table;
}

std::string markdown(const WinTable& table) {
  std::string out = "| wave |";
  std::string rule = "|---:|";
  for (const HumanProfile& p : kProfiles) {
    out += " " + std::string(p.name) + " |";
    rule += "---:|";
  }
  out += "\n" + rule + "\n";
  for (size_t w = 0; w < table.waves.size(); ++w) {
    out += "| " + std::to_string(table.waves[w]) + " |";
    for (const auto& column : table.wins)
      out += " " + std::to_string(column[w]) + " of " + std::to_string(table.seeds) + " |";
    out += "\n";
  }
  return out;
}

}  // namespace quobs::testing
