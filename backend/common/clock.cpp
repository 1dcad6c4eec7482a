#include "backend/common/clock.h"
