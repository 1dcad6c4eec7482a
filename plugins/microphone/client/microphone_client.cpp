/*
 * Application side of the microphone: a method call for the permission state, and a subscription
 * to the PCM event channel that delivers byte chunks or an error code with a message.
 */
#include "plugins/microphone/client/microphone_client.h"

#include "plugins/microphone/protocol.h"

using namespace Qt::StringLiterals;

namespace plugins::microphone {

// Each call makes a fresh channel object on the application's messenger for the same channel name.
engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

QCoro::Task<QString> Microphone::permissionState() {
    const QString method = QString::fromLatin1(kPermissionState);
    // A reply that is not text turns into an empty string.
    const QVariant state = co_await channel().invoke(method);
    co_return state.toString();
}

engine::EventSubscription Microphone::listen(std::function<void(const QByteArray&)> onChunk,
                                             std::function<void(const QString&, const QString&)> onError) {
    const engine::EventChannel pcm(engine::appMessenger(), QString::fromLatin1(kPcmChannel));
    // Asks for exactly the protocol's rate and channel count. The host refuses a stream with any
    // other values. Both callbacks may be empty, and then their events are dropped.
    return pcm.listen(
        QVariantMap{{u"sampleRate"_s, kSampleRate}, {u"channels"_s, kChannels}},
        [onChunk = std::move(onChunk)](const QVariant& event) { if (onChunk) onChunk(event.toByteArray()); },
        [onError = std::move(onError)](const engine::StreamError& e) { if (onError) onError(e.code, e.message); });
}

}  // namespace plugins::microphone
