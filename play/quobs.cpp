#include "play/quobs.hpp"
