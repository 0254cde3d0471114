#include "judge/judge_support.hpp"

#include <stdexcept>

#include "board/replay.hpp"
#include "engine/data_files.hpp"
#include "menus/high_scores.hpp"
#include "recording/format.hpp"
#include "recording/script.hpp"
#include "recording/version.hpp"
#include "support/scratch_dir.hpp"

namespace fs = std::filesystem;

namespace quobs::testing {

fs::path data_dir() { return QUOBS_DATA_DIR; }

std::vector<std::string> Judged::flag_names() const {
  std::vector<std::string> names;
  for (const judge::Flag& f : flags) names.push_back(f.name);
  return names;
}

Judged judge_recording(const std::string& text) {
  ScratchDir scratch("quobs-judge-replay");
  board::Replay replayed =
      board::replay(recording::parse_recording(text), data_dir(), scratch.path(), {});
  Judged out;
  for (const board::Entry& e : replayed.entries) out.entries.push_back({e.name, e.score, e.key});
  out.results = std::move(replayed.results);
  out.flags = std::move(replayed.flags);
  return out;
}

std::string record(const std::function<void(Driver&)>& play, uint32_t seed,
                   const std::vector<uint8_t>& table, const std::optional<OptionValues>& options) {
  ScratchDir dir("quobs-judge-play");
  for (std::string_view f : data_files::shipped)
    fs::copy_file(data_dir() / std::string(f), dir / std::string(f));
  if (!table.empty()) dir.write(data_files::high_scores, table);
  Driver d(dir.path(), seed);
  d.g().start_options = options;
  if (!d.start()) throw std::runtime_error("the test player did not get past the title");
  d.run_for(0.3);
  play(d);
  const std::string digest = recording::data_digest(pc::Dos(data_dir(), data_dir()));
  return recording::seed_line(seed) + "\n" +
         recording::game_line(recording::game_version(), digest) + "\n" +
         recording::table_line(table) + "\n" +
         (options ? recording::options_line(*options) + "\n" : "") + d.script() + "# end " +
         recording::script_time(d.now_ms() / 1000.0) + "\n";
}

void points_then_quit(Driver& d, const std::string& name) {
  auto fail = [](const char* what) { throw std::runtime_error(std::string("player: ") + what); };
  // The waves menu, its first line, the briefing's start line.
  if (!d.choose(5) || !d.choose(1) || !d.choose(6)) fail("the menus to the first wave");
  if (!d.play([](Game& g) { return g.session.score >= 600; }, 120)) fail("no points");
  d.press("esc");
  d.pass();
  d.press("esc");
  d.pass();
  if (d.g().menu.menu_id != menus::quit) fail("no quit menu");
  if (!d.choose(1, typed(name))) fail("the name");
  d.run_for(1);
}

std::vector<uint8_t> table_of(const std::vector<std::pair<std::string, int32_t>>& entries) {
  HighScoreTable t = decode_high_scores({});
  for (size_t i = 0; i < entries.size() && i < t.size(); ++i) {
    t[i].name.fill(' ');
    std::copy_n(entries[i].first.begin(), std::min(entries[i].first.size(), t[i].name.size()),
                t[i].name.begin());
    t[i].score = entries[i].second;
  }
  return encode_high_scores(t, {});
}

}  // namespace quobs::testing
