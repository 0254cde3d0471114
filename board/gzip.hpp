// The board's names for the gzip codec it shares with the game's client.
#pragma once

#include "compression/gzip.hpp"

namespace quobs::board {

using compression::gunzip;
using compression::gzip;
using compression::Inflated;

}  // namespace quobs::board
