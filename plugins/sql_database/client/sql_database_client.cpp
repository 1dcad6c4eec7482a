/*
 * Returns a new method channel to the SQL database host on the application's messenger.
 */
#include "plugins/sql_database/client/sql_database_client.h"

#include "plugins/sql_database/protocol.h"

namespace plugins::sql_database {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::sql_database
