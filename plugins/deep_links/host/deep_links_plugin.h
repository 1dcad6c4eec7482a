// Host side of the deep-link reception (custom-scheme and web links) service.
#pragma once

#include <QStringList>

namespace engine {
class PluginRegistrar;
}

namespace plugins::deep_links {

class DeepLinksPlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
    // At start: hands a link from the command line to an instance already running. True when it did,
    // and this process should end.
    static bool forwardToRunningInstance(const QStringList& arguments);
};

}  // namespace plugins::deep_links
