#include "frontend/menus.hpp"
