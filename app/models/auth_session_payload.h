// One sign-in session: the id the device keeps as "session_id" and hands to the backend with its calls.
#pragma once

#include <QString>

class AuthSessionPayload {
public:
    QString session;  // the text form of a random version-4 UUID

    // A fresh session with a new random id.
    static AuthSessionPayload generate();
};
