// Host side of the cloud messaging service.
#pragma once

#include <QStringList>

#include <memory>

namespace engine {
class PluginRegistrar;
}

namespace plugins::messaging {

class NotificationPresenter;

class MessagingPlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
    // With another presenter than the desktop's (tests, other shells).
    // launchArguments: the process's arguments, where a launcher may name the message that opened it.
    static void registerWithPresenter(engine::PluginRegistrar* registrar, std::shared_ptr<NotificationPresenter> presenter,
                                      const QStringList& launchArguments);
};

}  // namespace plugins::messaging
