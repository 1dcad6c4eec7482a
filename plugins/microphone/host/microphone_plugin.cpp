/*
 * Registers the microphone's method channel and PCM event channel. Both use a Devices pair: a
 * factory for one recording source and a permission check, the system's by default or one supplied
 * by a test. The event channel keeps at most one live source, and a new listen replaces it. The
 * source's chunks and failures are forwarded to the listener's sink, and a failure or cancel
 * deletes the source.
 */
#include "plugins/microphone/host/microphone_plugin.h"

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/microphone/host/microphone_capture.h"
#include "plugins/microphone/protocol.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace plugins::microphone {

MicrophonePlugin::Devices MicrophonePlugin::systemDevices() {
    return {[](QObject* parent) -> PcmSource* { return new MicrophoneCapture(parent); },
            [] { return MicrophoneCapture::permissionState(); }};
}

void MicrophonePlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    registerWithRegistrar(registrar, systemDevices());
}

void MicrophonePlugin::registerWithRegistrar(engine::PluginRegistrar* registrar, Devices devices) {
    auto shared = std::make_shared<Devices>(std::move(devices));
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([shared](const engine::MethodCall& call, const engine::MethodResult& result) {
            // hasPermission is true only for "granted", while "no-device" and "denied" both give
            // false.
            if (call.method == kHasPermission) result.success(shared->permissionState() == kGranted);
            else if (call.method == kPermissionState) result.success(shared->permissionState());
            else result.notImplemented();
        });

    // One recording at a time; it lives until the listener cancels or the device goes away.
    auto current = std::make_shared<QPointer<PcmSource>>();
    // Sources are parented to the registrar, so any left over go with it.
    QObject* owner = registrar;
    engine::EventChannel::StreamHandler handler;
    handler.onListen = [shared, current, owner](const QVariant& arguments,
                                                const engine::EventSink& sink) -> std::optional<engine::StreamError> {
        const QVariantMap args = arguments.toMap();
        // Missing arguments default to the accepted values, so an empty listen request is valid.
        if (args.value(u"sampleRate"_s, kSampleRate).toInt() != kSampleRate ||
            args.value(u"channels"_s, kChannels).toInt() != kChannels)
            return engine::StreamError{u"invalid-argument"_s, u"Only 16 kHz mono is recorded."_s, {}};
        // A second listener takes over: the running recording is stopped and deleted at once, and
        // its old sink gets nothing more.
        if (*current) {
            (*current)->stop();
            delete current->data();
        }
        PcmSource* source = shared->makeSource(owner);
        // start() returns an error code on refusal. The code becomes the stream error's code, and
        // the message depends on whether it was "no-device".
        if (const auto refused = source->start()) {
            delete source;
            return engine::StreamError{*refused, *refused == kNoDevice ? u"No microphone was found."_s
                                                                        : u"The microphone could not be opened."_s,
                                       {}};
        }
        *current = source;
        // Using the source as context ends these connections when the source is deleted.
        QObject::connect(source, &PcmSource::chunk, source, [sink](const QByteArray& pcm) { sink.success(pcm); });
        QObject::connect(source, &PcmSource::failed, source, [sink, source](const QString& code) {
            sink.error(code, code == kDeviceLost ? u"The microphone was disconnected."_s
                                                 : u"The microphone could not be opened."_s);
            // deleteLater, because the source is inside its own signal. The QPointer in current
            // turns null once it is deleted.
            source->deleteLater();
        });
        return std::nullopt;
    };
    // Also clears the pointer when the source is already gone, for example after a failure.
    handler.onCancel = [current](const QVariant&) {
        if (*current) {
            (*current)->stop();
            (*current)->deleteLater();
        }
        *current = nullptr;
    };
    engine::EventChannel(registrar->messenger(), QString::fromLatin1(kPcmChannel)).setStreamHandler(std::move(handler));
}

}  // namespace plugins::microphone
