// How the hosts that run the game in real time (the window host and the web
// host) keep the emulated clock to the real one without waking more often
// than they need to.
#pragma once

namespace quobs::hosts::host_timing {

// A wait that falls due this soon is not slept for: the retrace wait that
// follows (a frame's end is a wait for the retrace to end, then one for the
// next to start) holds the game to real time again, with one wake-up a
// frame instead of two.
constexpr double kWaitAheadSeconds = 0.002;
// A key wait spins on keyboard reads, each passing a millisecond of
// emulated time; the emulated clock may run this far ahead of real time
// before a read sleeps, so a key wait wakes a hundred times a second
// rather than a thousand.
constexpr double kReadAheadSeconds = 0.008;

}  // namespace quobs::hosts::host_timing
