// Who is signed in, as the conversation components need it.
#pragma once

#include <QString>

// The signed-in user's uid, or an empty text when nobody is signed in.
QString signedInUid();
// Whether the signed-in user is a guest (an anonymous account).
bool signedInIsGuest();
