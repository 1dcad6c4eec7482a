// Application side of the backend set-up and deployment options service.
#pragma once

#include "engine/method_channel.h"

#include <QCoroTask>
#include <QVariantMap>

namespace plugins::firebase_core {

// The channel the application calls the host on.
engine::MethodChannel channel();

struct FirebaseApp {
    QString name;
    // Public options only (project id, app id, bucket, …); the host never hands out keys.
    QVariantMap options;
};

class Firebase {
public:
    // Reads the deployment settings on the host and makes the default app. Throws
    // engine::PlatformException when the settings are malformed or name a backend this build lacks.
    static QCoro::Task<FirebaseApp> initializeApp();
    // The address of the live-voice endpoint for this run (a secret: it carries its own access).
    // Throws engine::PlatformException ("unavailable") when it cannot be had.
    static QCoro::Task<QString> liveEndpoint();
};

}  // namespace plugins::firebase_core
