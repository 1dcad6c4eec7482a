// Host side of the document database service: the embedded document store behind the channel.
#pragma once

#include "docstore/auth_context.h"

#include <QString>

#include <functional>

namespace engine {
class PluginRegistrar;
}

namespace plugins::cloud_firestore {

class CloudFirestorePlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);

    // Who is signed in, asked on every request (the access rules depend on it). The sign-in
    // service installs its provider; until then the test context below answers.
    using AuthContextProvider = std::function<docstore::AuthContext()>;
    static void setAuthContextProvider(AuthContextProvider provider);
    // The signed-in user changed: the open listeners go on under the new caller, and those the
    // new caller may not read end with permission-denied.
    static void authContextChanged();
    // Applied to every text value of every document handed to the App (reads and live snapshots);
    // the storage service installs one that rebases its download URLs to the server's current port.
    using TextRewriter = std::function<QString(const QString&)>;
    static void setTextRewriter(TextRewriter rewriter);
    // Test hook: the context answered while no provider is installed (nobody signed in at first).
    static void setTestAuthContext(const docstore::AuthContext& context);
};

}  // namespace plugins::cloud_firestore
