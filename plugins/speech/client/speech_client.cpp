/*
 * Application-side calls to the speech host. initialize, locales and stop go over a method
 * channel, and the results of a run arrive over an event channel. Each call builds a fresh channel
 * by name on the app messenger, so no state is kept here between calls. A run started with listen
 * is ended with stop, whose reply the host sends only after the final result.
 */
#include "plugins/speech/client/speech_client.h"

#include "plugins/speech/protocol.h"

using namespace Qt::StringLiterals;

namespace plugins::speech {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

QCoro::Task<bool> SpeechRecognizer::initialize() {
    const QString method = QString::fromLatin1(kInitialize);
    const QVariant ok = co_await channel().invoke(method);
    // A null or non-boolean reply reads as false.
    co_return ok.toBool();
}

QCoro::Task<QStringList> SpeechRecognizer::locales() {
    const QString method = QString::fromLatin1(kLocales);
    const QVariant list = co_await channel().invoke(method);
    co_return list.toStringList();
}

engine::EventSubscription SpeechRecognizer::listen(const QString& localeId,
                                                   std::function<void(const QString&, bool)> onResult,
                                                   std::function<void(const QString&, const QString&)> onError,
                                                   std::function<void()> onDone) {
    const engine::EventChannel results(engine::appMessenger(), QString::fromLatin1(kResultsChannel));
    return results.listen(
        QVariantMap{{u"localeId"_s, localeId}},
        [onResult = std::move(onResult)](const QVariant& event) {
            const QVariantMap m = event.toMap();
            // An event without words or final gives empty text and false.
            if (onResult) onResult(m.value(u"words"_s).toString(), m.value(u"final"_s).toBool());
        },
        [onError = std::move(onError)](const engine::StreamError& e) { if (onError) onError(e.code, e.message); },
        std::move(onDone));
}

QCoro::Task<> SpeechRecognizer::stop() {
    const QString method = QString::fromLatin1(kStop);
    // The reply value is discarded; only its arrival matters.
    co_await channel().invoke(method);
}

}  // namespace plugins::speech
