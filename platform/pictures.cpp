#include "platform/pictures.hpp"
