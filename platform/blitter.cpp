#include "platform/blitter.hpp"
