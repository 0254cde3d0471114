#include "play/playfield.hpp"
