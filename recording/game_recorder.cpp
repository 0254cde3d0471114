/*
 * Builds a recording in memory and passes each piece to the sink, if there is one, right after
 * adding it, so the two stay in step.
 */
#include "recording/game_recorder.hpp"

#include <utility>

#include "recording/script.hpp"

namespace quobs::recording {

namespace {

std::string end_line(double seconds) { return "# end " + script_time(seconds); }

}  // namespace

GameRecorder::GameRecorder(std::string head, LineSink sink)
    : text_(std::move(head)), sink_(std::move(sink)) {
  if (sink_) sink_(text_);
}

void GameRecorder::line(const std::string& l) {
  text_ += l;
  text_ += '\n';
  if (sink_) sink_(l);
}

void GameRecorder::add(const hosts::ScriptEvent& e) {
  std::string l = script_line(e);
  // An event that script_line gives no text for leaves no line.
  if (!l.empty()) line(l);
}

void GameRecorder::shot(double seconds) { line("# shot " + script_time(seconds)); }

void GameRecorder::end(double seconds) { line(end_line(seconds)); }

std::string GameRecorder::ended_at(double seconds) const {
  // Neither text_ nor the sink is touched, so recording can go on afterwards.
  return text_ + end_line(seconds) + '\n';
}

}  // namespace quobs::recording
