#include "frontend/waves.hpp"
