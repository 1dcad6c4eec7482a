#include "plugins/sql_database/host/sql_database_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/sql_database/protocol.h"

namespace plugins::sql_database {

void SqlDatabasePlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    // The picture cache keeps its index inside the App (kit), so the application never calls this
    // channel on the desktop: every method answers "not implemented", as for App Check and web views.
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([](const engine::MethodCall&, const engine::MethodResult& result) {
            result.notImplemented();
        });
}

}  // namespace plugins::sql_database
