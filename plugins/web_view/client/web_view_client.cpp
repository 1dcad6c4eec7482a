/*
 * Builds the method channel on which the application calls the web views host, using the app
 * messenger.
 */
#include "plugins/web_view/client/web_view_client.h"

#include "plugins/web_view/protocol.h"

namespace plugins::web_view {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::web_view
