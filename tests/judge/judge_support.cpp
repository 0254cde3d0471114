#include "judge/judge_support.hpp"

#include <stdexcept>

#include "engine/data_files.hpp"
#include "menus/high_scores.hpp"
#include "recording/format.hpp"
#include "recording/script.hpp"
#include "recording/table_entry.hpp"
#include "recording/version.hpp"
#include "shell/shell.hpp"
#include "support/scratch_dir.hpp"

namespace fs = std::filesystem;

namespace quobs::testing {

namespace {

// The headless host telling the flags of every read of the input.
class JudgedHost : public hosts::HeadlessHost {
 public:
  explicit JudgedHost(judge::InputFlags& flags) : flags_(flags) {}
  void keyboard_polled(pc::Pc& pc) override {
    HeadlessHost::keyboard_polled(pc);
    flags_.keyboard_read(now());
  }
  void mouse_polled(pc::Pc& pc) override {
    HeadlessHost::mouse_polled(pc);
    flags_.mouse_read(now());
  }

 private:
  judge::InputFlags& flags_;
};

}  // namespace

fs::path data_dir() { return QUOBS_DATA_DIR; }

std::vector<std::string> Judged::flag_names() const {
  std::vector<std::string> names;
  for (const judge::Flag& f : flags) names.push_back(f.name);
  return names;
}

Judged judge_recording(const std::string& text) {
  const recording::Recording r = recording::parse_recording(text);
  ScratchDir save("quobs-judge-replay");
  if (!r.table.empty()) save.write(data_files::high_scores, r.table);
  judge::InputFlags flags(r.events);
  JudgedHost host(flags);
  for (const hosts::ScriptEvent& e : r.events) host.add_event(e);
  host.stop_at(r.end_ms / 1000.0);
  pc::Pc machine(host, pc::Dos(data_dir(), save.path()));
  Game g(machine);
  g.rng.seed(r.seed);
  judge::GameKey key;
  judge::ModeResults results(&key);
  recording::TableEntryWatch watch;
  Judged out;
  auto note_entry = [&](bool pass_ended) {
    if (auto e = watch.check(machine.dos())) {
      const std::string score = std::to_string(e->score);
      out.entries.push_back(
          {e->name, e->score, pass_ended ? key.key_before_last_pass(score) : key.key_now(score)});
    }
  };
  try {
    run_program(g, [&](Game& game) {
      key.after_pass(game);
      flags.after_pass(game);
      results.after_pass(game, host.now() * 1000.0);
      note_entry(true);
    });
  } catch (const pc::StopRun&) {
  }
  note_entry(false);
  results.finish(g, host.now() * 1000.0);
  out.results = results.results;
  out.flags = flags.flags();
  out.passes = key.passes();
  return out;
}

std::string record(const std::function<void(Driver&)>& play, uint32_t seed,
                   const std::vector<uint8_t>& table) {
  ScratchDir dir("quobs-judge-play");
  for (std::string_view f : data_files::shipped)
    fs::copy_file(data_dir() / std::string(f), dir / std::string(f));
  if (!table.empty()) dir.write(data_files::high_scores, table);
  Driver d(dir.path(), seed);
  if (!d.start()) throw std::runtime_error("the test player did not get past the title");
  d.run_for(0.3);
  play(d);
  const std::string digest = recording::data_digest(pc::Dos(data_dir(), data_dir()));
  return recording::seed_line(seed) + "\n" +
         recording::game_line(recording::game_version(), digest) + "\n" +
         recording::table_line(table) + "\n" + d.script() + "# end " +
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
