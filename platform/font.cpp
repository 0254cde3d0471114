#include "platform/font.hpp"
