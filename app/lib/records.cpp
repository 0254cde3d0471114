/*
 * Turns the state of a running game into text records and its frames into PNG files. state_json
 * builds one object per call from nested objects and arrays, which JsonObject and json_array join
 * as strings. The small formatters at the top settle how bytes, floats and times are spelled, so
 * equal values give equal text.
 */
#include "app/lib/records.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "pc/png.hpp"
#include "state/game.hpp"

namespace quobs::app {

std::string json_string(std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : bytes) {
    // Plain char may be signed: without the cast, bytes from 0x80 up would be negative and index
    // outside kHex.
    auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c >= 0x7F) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  out += '"';
  return out;
}

std::string float_text(float v) {
  char buf[32];
  // Without a format or precision, to_chars writes the shortest text that reads back as the same
  // float, so 0.1f gives 0.1. It adds no terminating null, hence the string built from buf to end.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("nan");
}

std::string json_float(float v) {
  // JSON has no number for NaN or infinity, so these come out as quoted strings; a reader of a
  // float field must accept both kinds.
  if (std::isnan(v)) return "\"nan\"";
  if (std::isinf(v)) return v > 0 ? "\"inf\"" : "\"-inf\"";
  return float_text(v);
}

// At most three decimals, with trailing zeros dropped: 12.5 gives 12.5 and 3.0 gives 3.
std::string ms_text(double ms) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", ms);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The point stops the zero trimming, so 100.000 becomes "100." and then 100, keeping the zeros
  // of the whole part.
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A tiny negative such as -0.0001 prints as -0.000 and is trimmed to -0.
  if (s == "-0") s = "0";
  return s;
}

// The fields are separated by single spaces. This is not JSON, so float_text is used directly and
// a non-finite value appears without quotes.
std::string tone_line(const pc::ToneRecord& t) {
  return ms_text(t.ms) + " " + float_text(t.frequency) + " " + float_text(t.ticks);
}

namespace {

// Builds one JSON object, keys in the order they are added.
class JsonObject {
 public:
  // Only the key is escaped here; `json` must already be valid JSON text, since it is copied in as
  // it stands. The other adders all pass through this one, which keeps the commas right.
  JsonObject& raw(std::string_view key, std::string_view json) {
    out_ += first_ ? "{" : ",";
    first_ = false;
    out_ += json_string(key);
    out_ += ':';
    out_ += json;
    return *this;
  }
  JsonObject& num(std::string_view key, int64_t v) { return raw(key, std::to_string(v)); }
  JsonObject& flt(std::string_view key, float v) { return raw(key, json_float(v)); }
  JsonObject& str(std::string_view key, std::string_view v) { return raw(key, json_string(v)); }
  // The opening brace is written with the first key, so an object without keys needs its own
  // answer.
  std::string done() { return first_ ? "{}" : out_ + "}"; }

 private:
  std::string out_;
  bool first_ = true;
};

// Works on a table with an indexable `records`; record_json must return finished JSON for one
// record. An empty table gives [].
template <class Table, class Fn>
std::string json_array(const Table& table, Fn record_json) {
  std::string out = "[";
  for (size_t i = 0; i < table.records.size(); ++i) {
    if (i) out += ',';
    out += record_json(table.records[i]);
  }
  return out + "]";
}

std::string menu_json(const Game& g) {
  // A menu number outside the table shows as no lines rather than
  // stopping the log.
  if (!MenuTable::valid(g.menu_id, 0)) return "[]";
  std::string out = "[";
  // Both ends are included, so a menu has kMenuLines + 1 elements, and the index in the array is
  // the line number.
  for (int line = 0; line <= kMenuLines; ++line) {
    if (line) out += ',';
    const MenuColours& c = g.menu.colour(g.menu_id, line);
    out += JsonObject()
               .str("text", g.menu.text(g.menu_id, line))
               .raw("colour", "[" + std::to_string(c.text) + "," + std::to_string(c.second) + "]")
               .done();
  }
  return out + "]";
}

}  // namespace

// The keys come out in the order of the calls below. The text has no newline at its end; a caller
// writing one record per line adds it.
std::string state_json(const Game& g, uint64_t frame, double ms) {
  JsonObject o;
  // ms_text already yields a JSON number, so it goes in raw; str would put it in quotes.
  o.num("frame", static_cast<int64_t>(frame)).raw("ms", ms_text(ms));
  o.num("game_mode", g.game_mode)
      .num("resume_mode", g.resume_mode)
      .num("menu_id", g.menu_id)
      .num("menu_item", g.menu_item)
      .num("chosen_item", g.chosen_item)
      .num("quit_state", g.quit_state)
      .num("saved_count", g.saved_count)
      .num("jumped_count", g.jumped_count)
      .num("quob_limit", g.quob_limit)
      .num("home_target", g.home_target)
      .num("time_limit", g.time_limit)
      .num("score", g.score)
      .flt("gravity", g.gravity)
      .flt("jump_interval", g.jump_interval)
      .num("frame_rate", g.frame_rate)
      .num("catcher_x", g.catcher_x)
      .num("catcher_y", g.catcher_y)
      .num("catcher_vy", g.catcher_vy)
      .num("ground_line", g.ground_line)
      .num("last_catcher_move", g.last_catcher_move)
      .num("catcher_frame", g.catcher_frame)
      .num("catcher_target_x", g.catcher_target_x)
      .num("attract_target_x", g.attract_target_x)
      .num("finish_phase", g.finish_phase)
      .num("wave_outcome", g.wave_outcome)
      .num("menu_armed", g.menu_armed)
      .flt("menu_lock_time", g.menu_lock_time)
      .flt("timer_start", g.timer_start)
      .flt("elapsed_time", g.elapsed_time)
      .flt("paused_elapsed", g.paused_elapsed)
      .flt("summon_time", g.summon_time)
      .num("current_wave", g.current_wave)
      .num("wave_start_score", g.wave_start_score)
      .num("custom_quob_count", g.custom_quob_count)
      .num("seconds_per_quob", g.seconds_per_quob)
      .num("mouse_x", g.mouse_x)
      .num("mouse_y", g.mouse_y)
      .num("mouse_buttons", g.mouse_buttons)
      .str("key_pressed", g.key_pressed)
      .num("survival_percent", g.survival_percent);

  // Inactive quobs are written too, so a quob's place in the array is its slot in the table;
  // `active` tells them apart.
  o.raw("quobs", json_array(g.quobs, [](const Quob& q) {
          return JsonObject()
              .flt("x", q.x)
              .flt("y", q.y)
              .num("look", q.look)
              .flt("vx", q.vx)
              .flt("vy", q.vy)
              .num("spin", q.spin)
              .num("angle", q.angle)
              .num("active", q.active)
              .done();
        }));
  o.raw("drifters", json_array(g.drifters, [](const Drifter& d) {
          return JsonObject()
              .num("x", d.x)
              .num("y", d.y)
              .num("dx", d.dx)
              .num("dy", d.dy)
              .num("kind", d.kind)
              .done();
        }));
  o.raw("swimmers", json_array(g.swimmers, [](const Swimmer& s) {
          return JsonObject()
              .num("x", s.x)
              .num("y", s.y)
              .num("look", s.look)
              .num("phase", s.phase)
              .done();
        }));
  // Seats are bare numbers, not objects.
  o.raw("seats", json_array(g.seats, [](int16_t s) { return std::to_string(s); }));
  o.raw("boat", JsonObject()
                    .num("passenger_count", g.boat.passenger_count)
                    .num("state", g.boat.state)
                    .num("target_row", g.boat.target_row)
                    .num("boarding_timer", g.boat.boarding_timer)
                    .num("bob_phase", g.boat.bob_phase)
                    .done());
  int64_t in_use = 0;
  // The comparison adds 1 for a particle with a nonzero colour and 0 otherwise; the particles
  // themselves are not listed.
  for (const Particle& p : g.particles.records) in_use += p.colour != 0;
  o.num("particles_in_use", in_use);
  o.raw("menu", menu_json(g));
  return o.done();
}

// The pixels are written as palette indices, not as colours. Returns what the PNG writer reports,
// so the caller has to check for failure.
bool write_png(const std::filesystem::path& file, const pc::Frame& pixels,
               const std::array<uint8_t, 768>& dac) {
  // 768 bytes are 256 colours of three components; they are widened into a copy, leaving the
  // caller's `dac` as it was.
  std::array<uint8_t, 768> palette;
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = pc::widen_dac(dac[i]);
  return pc::write_indexed_png(file.string(), pc::kScreenWidth, pc::kScreenHeight, pixels.data(),
                               palette);
}

}  // namespace quobs::app
