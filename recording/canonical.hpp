// A recording in the one form the online table stores it in: the head
// lines the format needs, one line per input event in time order, and the
// end line. Comments (screenshot lines included), blank lines, padding and
// the layout of each line go; so do the events that change nothing (a
// mouse line that repeats the one before it) and those past the end, which
// a replay never reaches. A `type` line becomes one key line per
// character. Every time is written so that it reads back to the same
// moment, so the canonical form replays to the same game as the text it
// was made from.
#pragma once

#include <string>
#include <string_view>

namespace quobs::recording {

// The canonical form of `text`; throws RecordingError when it is not a
// recording.
std::string canonical_recording(std::string_view text);

}  // namespace quobs::recording
