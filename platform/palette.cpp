#include "platform/palette.hpp"
