// Where the sign-in state comes from. The authentication client implements this and installs itself
// with setAuthStateSource(); tests install their own. Without a source the sign-in state is an error
// ("not connected"), never a made-up user.
#pragma once

#include "kit/async/stream.h"

#include <QString>

#include <optional>

// The signed-in account as the application needs it.
struct AuthUser {
    QString uid;
    bool isAnonymous = false;
    std::optional<QString> email;
    std::optional<QString> displayName;
    bool operator==(const AuthUser&) const = default;
};

class AuthStateSource {
public:
    virtual ~AuthStateSource() = default;
    // The current user (or none) first, then one event per sign-in, sign-out or change of user.
    virtual kit::Stream<std::optional<AuthUser>> authStateChanges() = 0;
};

// The source in force, or nullptr. The caller keeps ownership.
AuthStateSource* authStateSource();
void setAuthStateSource(AuthStateSource* source);
