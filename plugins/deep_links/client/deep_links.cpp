/*
 * Reads the launch link with one request on the method channel, and subscribes to the links event
 * channel for later links, passing each one on as text.
 */
#include "plugins/deep_links/client/deep_links.h"

#include "engine/method_channel.h"
#include "plugins/deep_links/protocol.h"

namespace plugins::deep_links {

QCoro::Task<QString> DeepLinks::getInitialLink() {
    const engine::MethodChannel channel(engine::appMessenger(), QString::fromLatin1(kChannel));
    const QVariant link = co_await channel.invoke(kGetInitialLink);
    // An absent answer arrives as an invalid QVariant and becomes a null QString.
    co_return link.isValid() ? link.toString() : QString();
}

engine::EventSubscription DeepLinks::listen(std::function<void(const QString&)> onLink,
                                            std::function<void(const QString&)> onError) {
    const engine::EventChannel channel(engine::appMessenger(), QString::fromLatin1(kLinksChannel));
    return channel.listen(
        {}, [onLink = std::move(onLink)](const QVariant& link) { if (onLink) onLink(link.toString()); },
        [onError = std::move(onError)](const engine::StreamError& error) {
            // An error with an empty message is reported by its code instead.
            if (onError) onError(error.message.isEmpty() ? error.code : error.message);
        });
}

}  // namespace plugins::deep_links
