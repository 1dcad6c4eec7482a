// Host side of the speech recognition with partial results service: PocketSphinx over the microphone.
#pragma once

#include "engine/event_channel.h"
#include "plugins/microphone/host/microphone_plugin.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

namespace engine {
class PluginRegistrar;
class MethodResult;
}  // namespace engine

namespace plugins::speech {

class SpeechDecoder;

class SpeechPlugin : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString modelDir;                                   // empty: the installed English model
        microphone::MicrophonePlugin::Devices devices;      // empty functions: the sound system
        // The process's one decoder, shared with live voice; null: SpeechDecoder::instance(). A bridge
        // built into a module that the host loads later is handed the host's own.
        SpeechDecoder* decoder = nullptr;
    };

    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
    static SpeechPlugin* registerWithRegistrar(engine::PluginRegistrar* registrar, Options options);

    bool isListening() const { return _run.has_value(); }

private:
    SpeechPlugin(engine::PluginRegistrar* registrar, Options options);
    QCoro::Task<> initialize(engine::MethodResult result);
    std::optional<engine::StreamError> startRun(const engine::EventSink& sink);
    void stopRun(std::function<void()> done);
    void endRun();
    void failRun(const QString& code, const QString& message);
    SpeechDecoder& decoder();

    struct Run {
        quint64 id = 0;
        engine::EventSink sink;
        QPointer<microphone::PcmSource> source;
        QString last;
        bool stopping = false;
    };
    Options _options;
    std::optional<Run> _run;
    quint64 _nextRun = 1;
};

}  // namespace plugins::speech
