/*
 * Creates a fresh channel to the database host on the application messenger at each call.
 */
#include "plugins/cloud_firestore/client/cloud_firestore_client.h"

#include "plugins/cloud_firestore/protocol.h"

namespace plugins::cloud_firestore {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::cloud_firestore
