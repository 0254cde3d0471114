#include "recording/prepared_game.hpp"

#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/data_files.hpp"
#include "recording/script.hpp"
#include "recording/user_input.hpp"

namespace fs = std::filesystem;

namespace quobs::recording {

Playback read_playback(std::string_view text, std::string_view file_name) {
  // A recording stays one without its end line (a run killed or crashed
  // leaves it so): it plays on its own table, in a folder of its own, never
  // as a plain script on the player's table, whose entry a window run
  // would send as the player's. One that starts as a recording and is not
  // a whole one is refused, as a malformed script is.
  try {
    return playback_of(parse_recording(text, EndLine::optional));
  } catch (const RecordingError& e) {
    if (starts_as_recording(text)) {
      parse_script(text, file_name);  // a bad input line, named as in any script
      throw UsageError(std::string(file_name) + ": not a whole recording (" + e.what() + ")");
    }
  }
  Playback p;
  p.events = parse_script(text, file_name);
  p.seed = script_seed(text);
  return p;
}

Playback playback_of(const Recording& r) {
  Playback p;
  p.events = r.events;
  p.seed = r.seed;
  p.names_its_game = r.has_game_line;
  p.table = r.table;
  if (r.has_end_line) p.end_ms = r.end_ms;
  p.options = r.options;
  return p;
}

PreparedGame prepare_game(Playback p, const GamePlace& where) {
  PreparedGame g;
  g.seed = where.seed.value_or(p.seed.value_or(kDefaultSeed));
  g.events = std::move(p.events);
  if (p.end_ms) g.end_seconds = *p.end_ms / 1000.0;
  g.options = where.options ? where.options : p.options;
  g.save_dir = where.save_dir;
  const bool own = where.folder == SaveFolder::own ||
                   (where.folder == SaveFolder::own_for_recordings && p.names_its_game);
  if (!own) return g;
  g.scratch =
      where.scratch_at.empty()
          ? std::make_unique<ScratchFolder>(
                where.scratch_parent.empty() ? fs::temp_directory_path() : where.scratch_parent,
                where.scratch_prefix)
          : std::make_unique<ScratchFolder>(where.scratch_at);
  g.save_dir = g.scratch->path();
  if (!p.table.empty()) {
    std::ofstream table(g.save_dir / std::string(data_files::high_scores), std::ios::binary);
    table.write(reinterpret_cast<const char*>(p.table.data()),
                static_cast<std::streamsize>(p.table.size()));
    if (!table)
      throw std::runtime_error("cannot write the high-score table in " + g.save_dir.string());
  }
  return g;
}

void set_up(Game& g, const PreparedGame& p) {
  g.rng.seed(p.seed);
  g.start_options = p.options;
}

}  // namespace quobs::recording
