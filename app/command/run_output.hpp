// What a headless run writes down: the game state as JSON, tones as text
// lines, and the screen as an indexed-colour PNG; and the writer of them
// all for one run.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>

#include "app/command/options.hpp"
#include "hosts/headless/headless_host.hpp"
#include "pc/pc.hpp"

namespace quobs {
struct Game;
}

namespace quobs::app {

// A JSON string literal keeping every byte: control bytes and bytes from
// 0x80 up are written as \u00XX, so the text stays valid UTF-8.
std::string json_string(std::string_view bytes);

// The shortest text that reads back to the same single-precision value;
// non-finite values become the strings "inf", "-inf" and "nan" so that the
// line stays valid JSON.
std::string json_float(float v);

// Milliseconds with at most three decimals and no trailing zeros.
std::string ms_text(double ms);

// The shortest round-trip text of a float, as in the tone log.
std::string float_text(float v);

// One state-log line (without the newline): pass number, virtual time,
// the shared state, the tables, and the shown menu.
std::string state_json(const Game& g, uint64_t frame, double ms);

// "MS FREQUENCY TICKS"
std::string tone_line(const hosts::ToneRecord& t);

// Writes the frame as an 8-bit palette PNG whose PLTE is the 6-bit DAC
// scaled to 8 bits. Returns false when the file cannot be written (and
// leaves no partly written file).
bool write_png(const std::filesystem::path& file, const pc::Frame& pixels,
               const std::array<uint8_t, 768>& dac);

// Everything a headless run writes while it goes, as the options ask: the
// state log after every pass, the screenshots after their passes or at the
// end, the tone log at the end. A log that cannot be made is a usage error
// before the run starts.
class RunOutput {
 public:
  RunOutput(const Options& opts, pc::Pc& machine, hosts::HeadlessHost& host, std::ostream& err);

  // After every pass; ends the run (pc::StopRun) after --frames passes.
  void after_pass(Game& g);
  // After the run: the screenshots at its end and the tone log.
  void finish();

  uint64_t frames() const { return frame_; }
  // Some record could not be written in full.
  bool write_failed() const { return write_failed_; }

 private:
  void shot(const std::string& file);
  void failed(const std::string& file);

  const Options& opts_;
  pc::Pc& machine_;
  hosts::HeadlessHost& host_;
  std::ostream& err_;
  std::ofstream state_log_;
  uint64_t frame_ = 0;
  bool write_failed_ = false;
};

}  // namespace quobs::app
