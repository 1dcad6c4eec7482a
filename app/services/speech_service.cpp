/*
 * Dictation through the platform speech recogniser. initialize asks for microphone and speech
 * permission, checks the host channel and prepares the recogniser, and remembers only a success.
 * startListening prepares, picks a recogniser locale with chooseLocale and subscribes to results,
 * errors and completion. Each run takes a number from _run, and every callback drops events whose
 * number is no longer current, so a late event from an older run cannot change a newer one.
 * stopListening closes the run only if no newer run began while it waited.
 */
#include "app/services/speech_service.h"

#include "app/services/analytics_service.h"
#include "app/services/app_permission_service.h"
#include "app/services/service_unavailable.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "plugins/speech/client/speech_client.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;
using plugins::speech::SpeechRecognizer;

namespace {
Q_LOGGING_CATEGORY(lcSpeech, "vornix.speech")

QString normalised(const QString& code) { return QString(code).replace(u'_', u'-').toLower(); }
}  // namespace

SpeechService& SpeechService::instance() {
    static SpeechService service;
    return service;
}

// Example: code "en_US" becomes "en-us" with base "en"; among ["fr-FR", "en-GB"] the second
// matches and is returned as given. An empty code has base "", which every id starts with, so the
// first locale wins.
QString SpeechService::chooseLocale(const QString& code, const QStringList& locales) {
    if (locales.isEmpty()) return code;
    const QString given = normalised(code);
    const QString base = given.section(u'-', 0, 0);
    for (const QString& id : locales)
        if (normalised(id).startsWith(base)) return id;
    return locales.first();
}

QCoro::Task<bool> SpeechService::initialize() {
    if (_initialised) co_return true;
    // A refused permission, a missing host channel or a thrown recogniser error all land in the
    // catch and answer false without setting _initialised.
    try {
        co_await AppPermissionService::requestMicrophone();
        co_await AppPermissionService::requestSpeech();
        requireHost("speech recognition is not connected");
        const bool ok = co_await SpeechRecognizer::initialize();
        qCDebug(lcSpeech).noquote() << u"SpeechService status: "_s + (ok ? u"available"_s : u"unavailable"_s);
        _initialised = ok;
        co_return ok;
    } catch (...) {
        qCDebug(lcSpeech).noquote() << u"SpeechService initialization exception: "_s + kit::Error::current().text();
    }
    co_return false;
}

void SpeechService::reportError(const QString& message, bool permanent) {
    qCDebug(lcSpeech).noquote() << u"SpeechService error: "_s + message + u" ("_s +
                                       (permanent ? u"true"_s : u"false"_s) + u")"_s;
    if (onError) onError(SpeechRecognitionError{message, permanent});
}

QCoro::Task<bool> SpeechService::startListening(QString localeCode, std::function<void(const QString&)> onResult) {
    if (!co_await initialize()) {
        qCDebug(lcSpeech).noquote() << "SpeechService failed to initialize";
        reportError(u"Speech recognition is not available."_s, true);
        co_return false;
    }
    kit::detach(AnalyticsService::logEvent(u"stt_start_listening"_s, QVariantMap{{u"languageCode"_s, localeCode}}));
    QString localeId = localeCode;
    // If the locale list cannot be fetched, the caller's code is used unchanged as the locale.
    try {
        localeId = chooseLocale(localeCode, co_await SpeechRecognizer::locales());
    } catch (...) {
        qCDebug(lcSpeech).noquote() << u"SpeechService locales lookup error: "_s + kit::Error::current().text();
    }
    // Bumping _run before subscribing makes every callback of an earlier run stale.
    const quint64 run = ++_run;
    _listening = true;
    _subscription = SpeechRecognizer::listen(
        localeId,
        [this, run, onResult](const QString& words, bool) {
            if (run == _run && onResult) onResult(words);
        },
        [this, run](const QString& code, const QString& message) {
            // The _listening check keeps an error that comes after a stop, or a second error, from
            // being reported.
            if (run != _run || !_listening) return;
            // The run ended without being asked to (a refused start, a lost microphone).
            _listening = false;
            _subscription.cancel();
            qCDebug(lcSpeech).noquote() << u"SpeechService startListening error: "_s + code;
            // Only "busy" counts as a passing error; any other code is permanent. The message is
            // preferred, and the code is reported when the message is empty.
            reportError(message.isEmpty() ? code : message, code != u"busy"_s);
        },
        [this, run] {
            if (run != _run) return;
            _listening = false;
            qCDebug(lcSpeech).noquote() << "SpeechService status: done";
        });
    qCDebug(lcSpeech).noquote() << "SpeechService status: listening";
    co_return true;
}

QCoro::Task<> SpeechService::stopListening() {
    if (!_listening) co_return;
    kit::detach(AnalyticsService::logEvent(u"stt_stop_listening"_s));
    // Remember the run before waiting: if a newer run started meanwhile, its state and
    // subscription are left alone.
    const quint64 run = _run;
    try {
        co_await SpeechRecognizer::stop();
    } catch (...) {
        qCDebug(lcSpeech).noquote() << u"SpeechService stopListening error: "_s + kit::Error::current().text();
    }
    if (run == _run) {
        _listening = false;
        _subscription.cancel();
    }
}
