/*
 * A process-wide singleton that reads chat answers aloud. It plays a cached signed audio link
 * while that link is still valid, otherwise it asks the generateAudio backend function for one. It
 * tracks which chat is reading and whether it is generating, paused or playing, and emits
 * changed() after state changes. A request counter is raised by every new reading, by stop and by
 * releaseClient. After each await, handleReadAloud compares that counter with its own value and
 * drops its work once it has been overtaken. Player state events arrive through listenToPlayer,
 * which handleReadAloud calls first.
 */
#include "app/services/read_aloud_service.h"

#include "app/services/service_unavailable.h"
#include "kit/async/error.h"
#include "plugins/cloud_functions/client/firebase_functions.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {
Q_LOGGING_CATEGORY(lcReadAloud, "vornix.read_aloud")

constexpr qint64 kMarginMs = 300'000;

QString failure() { return kit::Error::current().text(); }
}  // namespace

ReadAloudService& ReadAloudService::instance() {
    static ReadAloudService* service = new ReadAloudService();  // lives as long as the process
    return *service;
}

ReadAloudService::ReadAloudService() = default;

void ReadAloudService::listenToPlayer() {
    // Subscribes at most once. Without a messenger it returns unsubscribed, and the next
    // handleReadAloud tries again.
    if (_events.isActive() || !engine::appMessenger()) return;
    _events = _player.listen([this](const QString& state) { onPlayerState(state); },
                             [this](const QString& code, const QString& message) {
                                 // The output failed while playing (a lost device): the reading ends.
                                 qCDebug(lcReadAloud).noquote() << u"ReadAloudService: playback error: "_s + code +
                                                                       u" "_s + message;
                                 _playerPlaying = false;
                                 _currentChatId.reset();
                                 _isGenerating = false;
                                 _isPaused = false;
                                 Q_EMIT changed();
                             });
}

void ReadAloudService::releaseClient() {
    // With the subscription cancelled and reset, the next listenToPlayer subscribes anew. Raising
    // the counter makes any reading still in flight drop out at its next check.
    _events.cancel();
    _events = {};
    _currentChatId.reset();
    _isGenerating = _isPaused = _playerPlaying = false;
    ++_request;
}

void ReadAloudService::onPlayerState(const QString& state) {
    if (state == u"paused") {
        _isPaused = true;
        _playerPlaying = false;
    } else if (state == u"playing" || state == u"stopped" || state == u"completed") {
        _isPaused = false;
        _playerPlaying = state == u"playing";
    }
    if (state == u"completed") {
        _currentChatId.reset();
        _isGenerating = false;
        _isPaused = false;
    }
    Q_EMIT changed();
}

QCoro::Task<> ReadAloudService::pause() {
    // Set before awaiting so the pause shows at once; if the player call fails, the flag stays set
    // and the failure is only logged.
    _isPaused = true;
    try {
        requireHost("audio playback is not connected");
        co_await _player.pause();
    } catch (...) {
        qCDebug(lcReadAloud).noquote() << u"ReadAloudService: error pausing: "_s + failure();
    }
    Q_EMIT changed();
}

QCoro::Task<> ReadAloudService::resume() {
    _isPaused = false;
    try {
        requireHost("audio playback is not connected");
        co_await _player.resume();
    } catch (...) {
        qCDebug(lcReadAloud).noquote() << u"ReadAloudService: error resuming: "_s + failure();
    }
    Q_EMIT changed();
}

QCoro::Task<> ReadAloudService::stop() {
    // Raised first so any handleReadAloud in flight sees it is no longer current at its next
    // check.
    ++_request;
    _isGenerating = false;
    _isPaused = false;
    _currentChatId.reset();
    try {
        requireHost("audio playback is not connected");
        co_await _player.stop();
    } catch (...) {
        qCDebug(lcReadAloud).noquote() << u"ReadAloudService: error stopping: "_s + failure();
    }
    // Cleared after the await, even when the player call failed.
    _playerPlaying = false;
    Q_EMIT changed();
}

void ReadAloudService::startGenerating(const QString& chatId) {
    _currentChatId = chatId;
    _isGenerating = true;
    _isPaused = false;
    Q_EMIT changed();
}

QCoro::Task<> ReadAloudService::handleReadAloud(std::optional<QMap<QString, QString>> audioUrls, QString chatId,
                                                QString locale, std::function<void()> onGenerationError,
                                                std::function<void()> onPlaybackError, QString text,
                                                QString threadId) {
    listenToPlayer();
    // A tap on the chat that is already playing, and not still generating, pauses it.
    if (isPlaying() && _currentChatId == chatId && !_isGenerating) {
        co_await pause();
        co_return;
    }
    // A tap on the paused chat resumes it rather than starting over.
    if (_isPaused && _currentChatId == chatId) {
        try {
            co_await resume();
        } catch (...) {
            if (onPlaybackError) onPlaybackError();
        }
        co_return;
    }
    // Start afresh, whatever was playing or being prepared. This request is the newest from here on:
    // the state changes at once (the ring shows without waiting for the player), and every later
    // step checks that no stop or newer request came in between.
    const quint64 request = ++_request;
    // Example: this reading takes request 5. A stop or newer tap moves the counter to 6, so
    // current() turns false and later steps return.
    const auto current = [this, request] { return _request == request; };
    _isPaused = false;
    _playerPlaying = false;
    _currentChatId = chatId;
    // Links are keyed by locale; a missing locale gives an empty string, which leads to
    // generation.
    const QString cached = audioUrls ? audioUrls->value(locale) : QString();
    const bool useCache = !cached.isEmpty() && !isSignedUrlExpired(cached);
    if (useCache) {
        _isGenerating = false;
        Q_EMIT changed();
    } else {
        startGenerating(chatId);
    }
    try {
        requireHost("audio playback is not connected");
        // Earlier playback is stopped before anything new plays; a failure to stop is logged and
        // reading goes on.
        co_await _player.stop();
    } catch (...) {
        qCDebug(lcReadAloud).noquote() << u"ReadAloudService: error stopping: "_s + failure();
    }
    if (!current()) co_return;

    if (useCache) {
        try {
            co_await _player.playUrl(cached);
            if (!current()) co_return;
            _playerPlaying = true;
            _isPaused = false;
            Q_EMIT changed();
            co_return;
        } catch (...) {
            // A cached link that fails to play falls through to generating a fresh one.
            qCDebug(lcReadAloud).noquote() << u"ReadAloudService: cached url failed, generating fresh: "_s + failure();
        }
        if (!current()) co_return;
        // Needed again because the cached branch above had set generating to false.
        startGenerating(chatId);
    }

    bool failed = false;
    try {
        requireHost("the backend functions are not connected");
        // Called directly: this call carries no sign-in session.
        QVariantMap payload;
        payload.insert(u"threadId"_s, threadId);
        payload.insert(u"chatId"_s, chatId);
        payload.insert(u"text"_s, text);
        payload.insert(u"locale"_s, locale);
        const auto callable = plugins::cloud_functions::FirebaseFunctions::instance().httpsCallable(u"generateAudio"_s);
        const auto result = co_await callable.call(payload);
        if (!current()) {
            co_return;  // stopped, or a newer request took over: this result is dropped
        }
        // Only a map with a non-empty string audioUrl is accepted. Anything else is thrown as
        // not-found, so it lands in the catch below like a failed call.
        const QVariant url = result.data.typeId() == QMetaType::QVariantMap
                                 ? result.data.toMap().value(u"audioUrl"_s)
                                 : QVariant();
        if (url.typeId() != QMetaType::QString || url.toString().isEmpty())
            throw kit::ErrorException({u"not-found"_s, u"No audio URL returned from generateAudio"_s});
        _isGenerating = false;
        Q_EMIT changed();
        const QString address = url.toString();
        co_await _player.playUrl(address);
        // If overtaken while playUrl was awaited, the playing flag is left to the newer request.
        if (current()) _playerPlaying = true;
    } catch (...) {
        qCDebug(lcReadAloud).noquote() << u"ReadAloudService: generation error: "_s + failure();
        failed = true;
    }
    if (failed) {
        // Reported only while this reading is still the current one.
        if (current()) {
            // stop resets the state and raises the counter before the caller hears of the failure.
            co_await stop();
            if (onGenerationError) onGenerationError();
        }
        co_return;
    }
    if (current() && _isGenerating) {
        _isGenerating = false;
        Q_EMIT changed();
    }
}

bool ReadAloudService::isSignedUrlExpired(const QString& url) {
    return isSignedUrlExpired(url, QDateTime::currentMSecsSinceEpoch());
}

// Takes the current time as an argument, so the answer depends only on its inputs.
bool ReadAloudService::isSignedUrlExpired(const QString& url, qint64 nowMs) {
    const QUrl parsed(url, QUrl::StrictMode);
    // An unparseable link counts as expired, which makes the caller generate a fresh one.
    if (!parsed.isValid()) return true;
    const QUrlQuery query(parsed);
    if (query.hasQueryItem(u"Expires"_s)) {
        bool ok = false;
        const qint64 expires = query.queryItemValue(u"Expires"_s).toLongLong(&ok);
        if (!ok) return true;
        // Expires is in epoch seconds and the margin becomes 300 s. With Expires = 1000, the link
        // counts as expired once nowMs exceeds 700,000.
        return double(nowMs) / 1000.0 > double(expires - kMarginMs / 1000);
    }
    if (query.hasQueryItem(u"X-Goog-Date"_s) && query.hasQueryItem(u"X-Goog-Expires"_s)) {
        const QString date = query.queryItemValue(u"X-Goog-Date"_s);
        bool okLife = false;
        const qint64 lifetime = query.queryItemValue(u"X-Goog-Expires"_s).toLongLong(&okLife);
        // X-Goog-Date must have the form YYYYMMDDTHHMMSS, at least 15 characters with "T" at index
        // 8. Any unreadable part counts as expired.
        if (!okLife || date.size() < 15 || date[8] != u'T') return true;
        bool ok[6] = {};
        const int year = date.mid(0, 4).toInt(&ok[0]);
        const int month = date.mid(4, 2).toInt(&ok[1]);
        const int day = date.mid(6, 2).toInt(&ok[2]);
        const int hour = date.mid(9, 2).toInt(&ok[3]);
        const int minute = date.mid(11, 2).toInt(&ok[4]);
        const int second = date.mid(13, 2).toInt(&ok[5]);
        for (bool b : ok)
            if (!b) return true;
        const QDateTime signedAt(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
        if (!signedAt.isValid()) return true;
        // Example: a link signed at S ms with lifetime 3600 expires once now exceeds S + 3,600,000
        // − 300,000 = S + 3,300,000.
        return nowMs > signedAt.toMSecsSinceEpoch() + lifetime * 1000 - kMarginMs;
    }
    // A link with neither form of expiry parameters is treated as never expiring.
    return false;
}
