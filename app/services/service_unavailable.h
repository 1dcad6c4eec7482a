// The error an operation reports while the platform client it needs is not connected.
#pragma once

#include "engine/binary_messenger.h"
#include "kit/async/error.h"

inline kit::ErrorException serviceUnavailable(const char* what) {
    return kit::ErrorException({QStringLiteral("unavailable"), QString::fromLatin1(what)});
}

// Fails with "unavailable" when the application has no channel to its host yet (a client would
// otherwise send into nothing).
inline void requireHost(const char* what) {
    if (!engine::appMessenger()) throw serviceUnavailable(what);
}
