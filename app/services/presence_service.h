// The user's online state in the realtime database (status/{uid}), and the usage events of the
// conversation features. Nothing here fails its caller: failures are logged and dropped.
#pragma once

#include "engine/event_channel.h"
#include "plugins/auth/client/firebase_auth.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

class PresenceService {
public:
    static QCoro::Task<> logEvent(QString name, QVariantMap parameters);
    // Marks the signed-in user online (with an offline write registered for when the connection ends)
    // or offline. Without a signed-in user nothing is written.
    static QCoro::Task<> setUserStatus(bool online);
    // While held, keeps the signed-in user marked online: when someone signs in, and again each time
    // the connection to the database opens anew (the offline write of the connection that was lost
    // has been made by then).
    struct OnlineMark {
        engine::EventSubscription connected;
        plugins::auth::AuthListener signedIn;
    };
    [[nodiscard]] static OnlineMark markOnlineWhileConnected();
};
