// The channels a program sends to the server instead of its own backend: those of the bridges that
// stand for backend services. A connection on the server serves exactly these from its start; the
// channels a bridge opens later (a streamed call's) are announced by an Open frame.
#pragma once

#include "plugins/analytics/protocol.h"
#include "plugins/auth/protocol.h"
#include "plugins/cloud_firestore/protocol.h"
#include "plugins/cloud_functions/protocol.h"
#include "plugins/realtime_database/protocol.h"

#include <QStringList>

namespace server::wire {

inline QStringList bridgedChannels() {
    return {QString::fromLatin1(plugins::cloud_firestore::kChannel),
            QString::fromLatin1(plugins::cloud_functions::kChannel),
            QString::fromLatin1(plugins::auth::kChannel),
            QString::fromLatin1(plugins::auth::kAuthStateChannel),
            QString::fromLatin1(plugins::auth::kUserChangesChannel),
            QString::fromLatin1(plugins::realtime_database::kChannel),
            QString::fromLatin1(plugins::analytics::kChannel)};
}

// The registrar names of those bridges (the program leaves them out when a server serves).
inline QStringList bridgedRegistrars() {
    return {QString::fromLatin1(plugins::cloud_firestore::kRegistrarName),
            QString::fromLatin1(plugins::cloud_functions::kRegistrarName),
            QString::fromLatin1(plugins::auth::kRegistrarName),
            QString::fromLatin1(plugins::realtime_database::kRegistrarName),
            QString::fromLatin1(plugins::analytics::kRegistrarName)};
}

}  // namespace server::wire
