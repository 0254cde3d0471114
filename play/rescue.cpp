#include "play/rescue.hpp"
