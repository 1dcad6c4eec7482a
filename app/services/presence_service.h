// The user's online state in the realtime database.
#pragma once

#include <QCoroTask>

class PresenceService {
public:
    // Marks the signed-in user online or offline; failures are logged, never passed on.
    static QCoro::Task<> setUserStatus(bool online);
};
