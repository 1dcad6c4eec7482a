// The error an operation reports while the platform client it needs is not connected yet.
#pragma once

#include "kit/async/error.h"

inline kit::ErrorException serviceUnavailable(const char* what) {
    return kit::ErrorException({QStringLiteral("unavailable"), QString::fromLatin1(what)});
}
