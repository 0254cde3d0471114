/*
 * Keeps a recording as script text that grows line by line and passes each piece to the sink, when
 * there is one. Events become script lines; shots and the end become '#' lines, and
 * recording_end() reads the end back from such text.
 */
#include "app/command/recorder.hpp"

#include <cmath>
#include <utility>

#include "app/command/options.hpp"
#include "app/command/script.hpp"

namespace quobs::app {

namespace {

std::string end_line(double seconds) { return "# end " + script_time(seconds); }

}  // namespace

GameRecorder::GameRecorder(std::string head, LineSink sink)
    : text_(std::move(head)), sink_(std::move(sink)) {
  // The head goes out as given, while line() adds a newline to text_ but not to what the sink
  // gets.
  if (sink_) sink_(text_);
}

void GameRecorder::line(const std::string& l) {
  text_ += l;
  text_ += '\n';
  if (sink_) sink_(l);
}

void GameRecorder::add(const pc::ScriptEvent& e) {
  std::string l = script_line(e);
  if (!l.empty()) line(l);
}

void GameRecorder::shot(double seconds) { line("# shot " + script_time(seconds)); }

void GameRecorder::end(double seconds) { line(end_line(seconds)); }

// The end line goes on a copy, so recording can continue.
std::string GameRecorder::ended_at(double seconds) const {
  return text_ + end_line(seconds) + '\n';
}

std::optional<double> recording_end(std::string_view text) {
  std::optional<double> end;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    constexpr std::string_view kEnd = "# end ";
    if (line.substr(0, kEnd.size()) != kEnd) continue;
    std::string_view ms = line.substr(kEnd.size());
    while (!ms.empty() && (ms.back() == ' ' || ms.back() == '\t')) ms.remove_suffix(1);
    auto v = parse_number<double>(ms);
    // The last valid end line wins: "# end 1500" gives 1.5 seconds.
    if (v && std::isfinite(*v) && *v >= 0) end = *v / 1000.0;
  }
  return end;
}

}  // namespace quobs::app
