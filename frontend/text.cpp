#include "frontend/text.hpp"
