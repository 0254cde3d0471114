#include "frontend/high_scores.hpp"
