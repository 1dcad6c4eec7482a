// The channels a program sends to the server instead of its own backend: those of the bridges that
// stand for backend services. A connection on the server serves exactly these from its start; the
// channels a bridge opens later (a streamed call's) are announced by an Open frame.
#pragma once

#include "plugins/analytics/protocol.h"
#include "plugins/auth/protocol.h"
#include "plugins/cloud_firestore/protocol.h"
#include "plugins/cloud_functions/protocol.h"
#include "plugins/firebase_core/protocol.h"
#include "plugins/realtime_database/protocol.h"
#include "plugins/storage/protocol.h"

#include <QList>
#include <QStringList>

namespace server::wire {

struct BridgedChannel {
    QString name;
    // The codec of the channel's messages (the program reads a listen's arguments with it).
    const engine::StandardCodec* codec = &engine::StandardCodec::standard();
};

inline QList<BridgedChannel> bridgedChannels() {
    auto plain = [](const char* name) { return BridgedChannel{QString::fromLatin1(name)}; };
    return {BridgedChannel{QString::fromLatin1(plugins::cloud_firestore::kChannel), &plugins::cloud_firestore::codec()},
            plain(plugins::cloud_functions::kChannel),
            plain(plugins::auth::kChannel),
            plain(plugins::auth::kAuthStateChannel),
            plain(plugins::auth::kUserChangesChannel),
            plain(plugins::realtime_database::kChannel),
            plain(plugins::realtime_database::kConnectedChannel),
            plain(plugins::analytics::kChannel),
            plain(plugins::storage::kChannel),
            plain(plugins::firebase_core::kChannel)};
}

// The registrar names of those bridges (the program leaves them out when a server serves).
inline QStringList bridgedRegistrars() {
    return {QString::fromLatin1(plugins::cloud_firestore::kRegistrarName),
            QString::fromLatin1(plugins::cloud_functions::kRegistrarName),
            QString::fromLatin1(plugins::auth::kRegistrarName),
            QString::fromLatin1(plugins::realtime_database::kRegistrarName),
            QString::fromLatin1(plugins::analytics::kRegistrarName),
            QString::fromLatin1(plugins::storage::kRegistrarName),
            QString::fromLatin1(plugins::firebase_core::kRegistrarName)};
}

}  // namespace server::wire
