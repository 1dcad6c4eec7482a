/*
 * Builds a fresh picker channel on the app messenger each time it is called.
 */
#include "plugins/image_picker/client/image_picker_client.h"

#include "plugins/image_picker/protocol.h"

namespace plugins::image_picker {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::image_picker
