// Running the game: the headless runner, and what every run shares (the
// end-of-run report and the exit status).
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "app/command/options.hpp"
#include "pc/pc.hpp"

namespace quobs::app {

// Exit statuses besides run_program's (0, 1 after the error screen, 3 for
// the refusal without a mouse driver) and the usage status.
constexpr int kWindowFailedStatus = 1;  // the window could not run the game
constexpr int kOutputStatus = 4;        // a log or screenshot could not be written in full

// Runs the game on the headless PC, in `cwd` unless --data names a
// folder. Output files are written as the options ask; text left on the
// text screen goes to `out`. Returns the exit status.
int run_headless(const Options& opts, const std::filesystem::path& cwd, std::ostream& out,
                 std::ostream& err);

// After the game has ended (returned or been stopped): prints the lines of
// the text screen when the PC is in text mode, and gives the exit status:
// what run_program returned, except that a run stopped on a text screen
// (in the error screen's wait) did not end well however it was stopped.
int finish_run(pc::Pc& machine, int returned, std::ostream& out);

}  // namespace quobs::app
