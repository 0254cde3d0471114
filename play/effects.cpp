#include "play/effects.hpp"
