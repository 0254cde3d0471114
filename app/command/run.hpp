// Running the game: the headless runner, and what every run shares (the
// end-of-run report and the exit status).
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "app/command/options.hpp"
#include "pc/pc.hpp"

namespace quobs::app {

constexpr int kErrorStatus = 1;    // the error screen was shown
constexpr int kNoMouseStatus = 3;  // the game refused to start without a mouse
constexpr int kOutputStatus = 4;   // a log or screenshot could not be written in full

// The whole of an input script; UsageError naming it when it cannot be
// read, is a folder or is larger than a script can be.
std::string read_text_file(const std::string& name);

// Runs the game on the headless PC, in `cwd` unless --data names a
// folder. Output files are written as the options ask; text left on the
// text screen goes to `out`. Returns the exit status.
int run_headless(const Options& opts, const std::filesystem::path& cwd, std::ostream& out,
                 std::ostream& err);

// After the game has ended (returned or been stopped): prints the lines of
// the text screen when the PC is in text mode, and works out the exit
// status from what the shell returned and what is on the screen.
int finish_run(pc::Pc& machine, int returned, std::ostream& out);

}  // namespace quobs::app
