// What a headless run writes down: the game state as JSON, tones as text
// lines, and the screen as an indexed-colour PNG.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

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

}  // namespace quobs::app
