#pragma once

#include <QString>

namespace docstore {

// Who asks: nobody signed in, a signed-in user, or the trusted backend (bypasses the rules).
struct AuthContext {
    enum class Kind { None, User, Admin };

    Kind kind = Kind::None;
    QString uid;

    static AuthContext none() { return {}; }
    static AuthContext user(const QString& uid) { return {Kind::User, uid}; }
    static AuthContext admin() { return {Kind::Admin, {}}; }

    bool isAdmin() const { return kind == Kind::Admin; }
    bool isSignedIn() const { return kind == Kind::User && !uid.isEmpty(); }
};

}  // namespace docstore
