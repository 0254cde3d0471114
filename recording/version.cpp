/*
 * Gives QUOBS_VERSION as a string, or "unknown" where it is undefined.
 */
#include "recording/version.hpp"

#ifndef QUOBS_VERSION
#define QUOBS_VERSION "unknown"
#endif

namespace quobs::recording {

std::string game_version() { return QUOBS_VERSION; }

}  // namespace quobs::recording
