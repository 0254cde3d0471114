/*
 * Writes what a headless run leaves behind: a state log with one JSON object a pass, a tone log
 * and screenshots. RunOutput opens the logs before the run, after_pass() then logs, shoots and may
 * stop the run, and finish() must come last, when the pass count is final. The state's visitors
 * feed JsonObject, which turns each variable into a member by its type. Failed writes are reported
 * at once and remembered, so that the run can finish before its exit status tells of them.
 */
#include "app/command/run_output.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <type_traits>

#include "png/png.hpp"
#include "state/fields.hpp"
#include "state/game.hpp"

namespace quobs::app {

std::string json_string(std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : bytes) {
    // Where char is signed, bytes from 0x80 up would be negative and index kHex out of range.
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

// Without a precision, to_chars gives the shortest text that reads back as the same float,
// whatever the locale: 0.1f gives 0.1.
std::string float_text(float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("nan");
}

// JSON has no numbers for these values, so they go out as strings.
std::string json_float(float v) {
  if (std::isnan(v)) return "\"nan\"";
  if (std::isinf(v)) return v > 0 ? "\"inf\"" : "\"-inf\"";
  return float_text(v);
}

// Keeps at most three decimals: 12.340 gives 12.34. The point stops the stripping of zeros, so
// 100.000 gives 100 and not 1.
std::string ms_text(double ms) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", ms);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A tiny negative such as -0.0001 is first printed as -0.000.
  if (s == "-0") s = "0";
  return s;
}

std::string tone_line(const hosts::ToneRecord& t) {
  return ms_text(t.ms) + " " + float_text(t.frequency) + " " + float_text(t.ticks);
}

namespace {

// Builds one JSON object, keys in the order they are added.
class JsonObject {
 public:
  JsonObject& raw(std::string_view key, std::string_view json) {
    // The opening brace is written with the first member, which is why done() has to supply both
    // braces for an empty object.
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
  // One member a variable, as the state's field lists name them: floats as
  // floats, integers as numbers, strings as strings.
  JsonObject& field(std::string_view key, float v) { return flt(key, v); }
  JsonObject& field(std::string_view key, int16_t v) { return num(key, v); }
  JsonObject& field(std::string_view key, int32_t v) { return num(key, v); }
  JsonObject& field(std::string_view key, const std::string& v) { return str(key, v); }
  // A state as the number it stands for.
  template <class E>
  requires std::is_enum_v<E> JsonObject& field(std::string_view key, E v) {
    return num(key, static_cast<int64_t>(v));
  }
  // Every variable a field list visits.
  template <class List>
  JsonObject& fields(List&& list) {
    // The overload of field() is picked by each variable's own type, so a list with a new kind of
    // variable may need another overload.
    list([this](std::string_view key, const auto& v) { this->field(key, v); });
    return *this;
  }
  std::string done() { return first_ ? "{}" : out_ + "}"; }

 private:
  std::string out_;
  bool first_ = true;
};

// Every record is written, in use or not, so a place in the array is the record's index in the
// table.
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
  if (!MenuTable::valid(g.menu.menu_id, 0)) return "[]";
  std::string out = "[";
  for (int line = 0; line <= kMenuLines; ++line) {
    if (line) out += ',';
    const MenuColours c = g.menu.shown_colours(g.menu.menu_id, line);
    out += JsonObject()
               .str("text", g.menu.table.text(g.menu.menu_id, line))
               .raw("colour", "[" + std::to_string(c.text) + "," + std::to_string(c.second) + "]")
               .done();
  }
  return out + "]";
}

}  // namespace

std::string state_json(const Game& g, uint64_t frame, double ms) {
  JsonObject o;
  o.num("frame", static_cast<int64_t>(frame)).raw("ms", ms_text(ms));
  o.fields([&](auto&& visit) { visit_shared_state(g, visit); });
  o.raw("quobs", json_array(g.playfield.quobs, [](const Quob& q) {
          return JsonObject().fields([&](auto&& visit) { visit_quob(q, visit); }).done();
        }));
  o.raw("drifters", json_array(g.playfield.drifters, [](const Drifter& d) {
          return JsonObject().fields([&](auto&& visit) { visit_drifter(d, visit); }).done();
        }));
  o.raw("swimmers", json_array(g.playfield.swimmers, [](const Swimmer& s) {
          return JsonObject().fields([&](auto&& visit) { visit_swimmer(s, visit); }).done();
        }));
  o.raw("seats", json_array(g.playfield.seats, [](int16_t s) { return std::to_string(s); }));
  o.raw("boat",
        JsonObject().fields([&](auto&& visit) { visit_boat(g.playfield.boat, visit); }).done());
  int64_t in_use = 0;
  // Particles are only counted, not listed; colour 0 marks a free one.
  for (const Particle& p : g.playfield.particles.records) in_use += p.colour != 0;
  o.num("particles_in_use", in_use);
  o.raw("menu", menu_json(g));
  return o.done();
}

bool write_png(const std::filesystem::path& file, const pc::Frame& pixels,
               const std::array<uint8_t, 768>& dac) {
  std::array<uint8_t, 768> palette;
  // The palette holds 256 colours of three components, each widened from the DAC's range to the
  // PNG's.
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = pc::widen_dac(dac[i]);
  return png::write_indexed_png(file.string(), pc::kScreenWidth, pc::kScreenHeight, pixels.data(),
                                palette);
}

namespace {

// An existing file is emptied as soon as it is opened.
std::ofstream open_output(const std::string& name) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  if (!out) throw recording::UsageError("cannot write '" + name + "'");
  return out;
}

}  // namespace

// The state log stays open for the whole run. The tone log is only created here and closed again;
// finish() reopens it to write the tones.
RunOutput::RunOutput(const Options& opts, pc::Pc& machine, hosts::HeadlessHost& host,
                     std::ostream& err)
    : opts_(opts), machine_(machine), host_(host), err_(err) {
  if (!opts.state_log.empty()) state_log_ = open_output(opts.state_log);
  // Fail before the run rather than after it when a log cannot be made.
  if (!opts.tone_log.empty()) open_output(opts.tone_log);
}

// Passes count from 1. The stop comes after the log and the shots, so the last pass gets both:
// with a limit of 3, the third call writes its line and then throws StopRun, which run_headless()
// catches before calling finish().
void RunOutput::after_pass(Game& g) {
  ++frame_;
  if (state_log_.is_open()) state_log_ << state_json(g, frame_, host_.now() * 1000.0) << '\n';
  for (const ShotRequest& s : opts_.shots)
    if (!s.at_end && s.pass == frame_) shot(s.file);
  if (opts_.frames && frame_ >= *opts_.frames) throw pc::StopRun{};
}

void RunOutput::finish() {
  for (const ShotRequest& s : opts_.shots) {
    // A shot at the end shows the screen as the run left it. A pass never reached earns a note but
    // does not count as a failed write.
    if (s.at_end)
      shot(s.file);
    else if (s.pass > frame_)
      err_ << "zavid: no shot for pass " << s.pass << " (the run ended after " << frame_
           << " passes)\n";
  }
  if (state_log_.is_open()) {
    state_log_.close();
    // Closing flushes what is still buffered, and an earlier failed write leaves the stream
    // failed, so this one check covers the whole log.
    if (state_log_.fail()) failed(opts_.state_log);
  }
  if (!opts_.tone_log.empty()) {
    std::ofstream tones = open_output(opts_.tone_log);
    for (const hosts::ToneRecord& t : host_.tones) tones << tone_line(t) << '\n';
    tones.close();
    if (tones.fail()) failed(opts_.tone_log);
  }
}

void RunOutput::shot(const std::string& file) {
  if (!write_png(file, machine_.vram, machine_.dac)) failed(file);
}

// Does not throw, so the remaining files are still written; run_headless() turns the flag into
// kOutputStatus if the run otherwise ended with 0.
void RunOutput::failed(const std::string& file) {
  err_ << "zavid: cannot write '" << file << "'\n";
  write_failed_ = true;
}

}  // namespace quobs::app
