// The application's deep-link reception: the link it was started with and the links that follow.
#pragma once

#include "engine/event_channel.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace plugins::deep_links {

class DeepLinks {
public:
    // The link the application was started with; a null QString when there was none.
    static QCoro::Task<QString> getInitialLink();
    // Every later link, delivered on the event loop until the subscription is cancelled or destroyed.
    // One subscription at a time.
    [[nodiscard]] static engine::EventSubscription listen(std::function<void(const QString& link)> onLink,
                                                          std::function<void(const QString& error)> onError = {});
};

}  // namespace plugins::deep_links
