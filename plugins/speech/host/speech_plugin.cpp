/*
 * Host side of speech recognition. A method channel answers initialize, locales and stop, and each
 * listen on the event channel starts one run. A run ties the shared decoder's lease, a microphone
 * PcmSource and the event sink together in _run. Chunks from the source are fed to the decoder,
 * and each changed hypothesis goes out as a non-final event. Stop queues the final text behind the
 * chunks already fed, then sends it as final and ends the stream. Every callback compares the run
 * id, so late answers from an earlier run are dropped. startRun refuses until initialize has
 * loaded the decoder.
 */
#include "plugins/speech/host/speech_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/microphone/host/pcm_source.h"
#include "plugins/microphone/protocol.h"
#include "plugins/speech/host/speech_decoder.h"
#include "plugins/speech/protocol.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace plugins::speech {

namespace {
Q_LOGGING_CATEGORY(lcSpeechHost, "vornix.speech")

QVariantMap resultEvent(const QString& words, bool final) {
    // The keys match what the application side reads: words and final.
    return {{u"words"_s, words}, {u"final"_s, final}};
}
}  // namespace

// With empty options, the constructor fills in the model directory and devices, and decoder()
// falls back to the process instance.
void SpeechPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) { registerWithRegistrar(registrar, {}); }

SpeechPlugin* SpeechPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar, Options options) {
    // The plugin is a child of the registrar and is deleted with it. The handlers hold only a
    // QPointer, so they can tell when it is gone.
    auto* plugin = new SpeechPlugin(registrar, std::move(options));
    QPointer<SpeechPlugin> self = plugin;
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([self](const engine::MethodCall& call, const engine::MethodResult& result) {
            if (!self) return result.notImplemented();
            if (call.method == kInitialize) {
                self->initialize(result);
            } else if (call.method == kLocales) {
                // Only en-US is offered, matching the English model that is checked for.
                result.success(QVariantList{u"en-US"_s});
            } else if (call.method == kStop) {
                // Stop always gets a reply, immediately when no run is active or one is already
                // stopping.
                self->stopRun([result] { result.success(); });
            } else {
                result.notImplemented();
            }
        });
    engine::EventChannel::StreamHandler handler;
    handler.onListen = [self](const QVariant&, const engine::EventSink& sink) -> std::optional<engine::StreamError> {
        if (!self) return engine::StreamError{QString::fromLatin1(kNotInitialized), {}, {}};
        return self->startRun(sink);
    };
    // A cancelled listen ends the run without a final result.
    handler.onCancel = [self](const QVariant&) {
        if (self) self->endRun();
    };
    engine::EventChannel(registrar->messenger(), QString::fromLatin1(kResultsChannel))
        .setStreamHandler(std::move(handler));
    return plugin;
}

SpeechPlugin::SpeechPlugin(engine::PluginRegistrar* registrar, Options options)
    : QObject(registrar), _options(std::move(options)) {
    if (_options.modelDir.isEmpty()) _options.modelDir = SpeechDecoder::defaultModelDir();
    if (!_options.devices.makeSource) _options.devices = microphone::MicrophonePlugin::systemDevices();
}

SpeechDecoder& SpeechPlugin::decoder() { return _options.decoder ? *_options.decoder : SpeechDecoder::instance(); }

QCoro::Task<> SpeechPlugin::initialize(engine::MethodResult result) {
    QPointer self = this;
    // Initialize answers false without loading when the model is missing or the microphone is not
    // granted.
    if (!SpeechDecoder::modelPresent(_options.modelDir)) {
        qCDebug(lcSpeechHost).noquote() << "Speech: the English model is not installed";
        result.success(false);
        co_return;
    }
    const QString microphone = _options.devices.permissionState();
    if (microphone != microphone::kGranted) {
        qCDebug(lcSpeechHost).noquote() << "Speech: no usable microphone:" << microphone;
        result.success(false);
        co_return;
    }
    const bool loaded = co_await decoder().load(_options.modelDir);
    // If the plugin was deleted during the load, the reply is false even when loading succeeded.
    result.success(loaded && self);
}

std::optional<engine::StreamError> SpeechPlugin::startRun(const engine::EventSink& sink) {
    // A new listen replaces any current run, which ends without a final result.
    endRun();
    SpeechDecoder& shared = decoder();
    if (!shared.isLoaded())
        return engine::StreamError{QString::fromLatin1(kNotInitialized), u"The recogniser is not initialised."_s, {}};
    // The lease fails while another user, such as DecoderRecognizer, holds the decoder.
    if (!shared.lease())
        return engine::StreamError{QString::fromLatin1(kBusy), u"The recogniser is in use."_s, {}};
    microphone::PcmSource* source = _options.devices.makeSource(this);
    // A refused start returns an error code. The source is deleted and the lease returned, so the
    // failure leaves nothing held.
    if (const auto refused = source->start()) {
        delete source;
        shared.release();
        return engine::StreamError{*refused, *refused == microphone::kNoDevice
                                                 ? u"No microphone was found."_s
                                                 : u"The microphone could not be opened."_s,
                                   {}};
    }
    // Ids only grow, so callbacks queued for an earlier run never match the current one.
    const quint64 id = _nextRun++;
    _run = Run{id, sink, source, {}, false};
    // Begin is queued on the worker before any chunk can arrive, so every feed lands in this run's
    // utterance.
    shared.begin();
    connect(source, &microphone::PcmSource::chunk, this, [this, id](const QByteArray& pcm) {
        if (!_run || _run->id != id || _run->stopping) return;
        decoder().feed(pcm, this, [this, id](const QString& words) {
            // Repeated text is not resent. For example, two silent chunks that both leave "hello"
            // produce a single event.
            if (!_run || _run->id != id || _run->stopping || words == _run->last) return;
            _run->last = words;
            _run->sink.success(resultEvent(words, false));
        });
    });
    connect(source, &microphone::PcmSource::failed, this, [this, id](const QString& code) {
        if (!_run || _run->id != id) return;
        failRun(code, code == microphone::kDeviceLost ? u"The microphone was disconnected."_s
                                                     : u"The microphone could not be opened."_s);
    });
    qCDebug(lcSpeechHost).noquote() << "Speech: listening";
    return std::nullopt;
}

void SpeechPlugin::stopRun(std::function<void()> done) {
    if (!_run || _run->stopping) {
        done();
        return;
    }
    // The flag makes the chunk handler and pending hypotheses drop further output. It also stops
    // endRun from queueing a second finish.
    _run->stopping = true;
    if (_run->source) {
        _run->source->stop();
        _run->source->deleteLater();
    }
    const quint64 id = _run->id;
    // The final text comes after every chunk already queued on the worker.
    decoder().finish(this, [this, id, done = std::move(done)](const QString& words) {
        // If the run was cancelled or replaced meanwhile, no events are sent, but done still
        // answers the stop call.
        if (_run && _run->id == id) {
            const engine::EventSink sink = _run->sink;
            // The run is cleared and the lease returned before the events go out, so the run is
            // already over when the sink receives them.
            _run.reset();
            decoder().release();
            sink.success(resultEvent(words, true));
            sink.endOfStream();
            qCDebug(lcSpeechHost).noquote() << "Speech: done";
        }
        done();
    });
}

void SpeechPlugin::failRun(const QString& code, const QString& message) {
    if (!_run) return;
    const engine::EventSink sink = _run->sink;
    // The sink is copied first because endRun clears _run.
    endRun();
    sink.error(code, message);
    sink.endOfStream();
}

// Ends the run at once without a final result (a cancelled listen, a failure, a newer run).
void SpeechPlugin::endRun() {
    if (!_run) return;
    if (_run->source) {
        _run->source->stop();
        _run->source->deleteLater();
    }
    // A stopping run already has a finish queued, so none is added.
    const bool stopping = _run->stopping;
    _run.reset();
    if (!stopping) decoder().finish(nullptr, {});  // closes the utterance on the worker
    // The lease is returned immediately. A later begin is queued behind this finish on the single
    // worker thread, so the order still holds.
    decoder().release();
}

}  // namespace plugins::speech
