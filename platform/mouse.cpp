#include "platform/mouse.hpp"
