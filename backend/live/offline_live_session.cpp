/*
 * Runs the offline live loop from the client's frames. onText takes the first setup frame to open
 * the recogniser and, once that has succeeded, passes decoded audio to onAudio. onAudio compares
 * each chunk's level with two thresholds, feeds speech to the recogniser and ends an utterance
 * after enough silent bytes. onUtterance turns the canned answer into sentences, and speakNext
 * synthesises them one at a time on the thread pool, each finished watcher starting the next. The
 * turn counter, raised by stopAnswer, makes late results from an older answer do nothing.
 */
#include "backend/live/offline_live_session.h"

#include "backend/functions/offline_responder.h"
#include "backend/functions/speech_synthesizer.h"
#include "backend/live/live_frames.h"

#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QWebSocket>
#include <QtConcurrent>

using namespace Qt::StringLiterals;

namespace backend::live {

namespace {
Q_LOGGING_CATEGORY(lcLive, "vornix.live")
constexpr int kSynthesisRate = 22050;
}  // namespace

OfflineLiveSession::OfflineLiveSession(QWebSocket* socket, std::unique_ptr<Recognizer> recognizer, QObject* parent)
    : QObject(parent), _socket(socket), _recognizer(std::move(recognizer)) {
    // The socket becomes this session's child, so it is deleted with the session; its disconnect
    // deletes the session.
    socket->setParent(this);
    connect(socket, &QWebSocket::textMessageReceived, this, &OfflineLiveSession::onText);
    // Binary frames are read as UTF-8 JSON, the same as text frames.
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this](const QByteArray& bytes) { onText(QString::fromUtf8(bytes)); });
    connect(socket, &QWebSocket::disconnected, this, &QObject::deleteLater);
}

OfflineLiveSession::~OfflineLiveSession() = default;

void OfflineLiveSession::close(int code, const QString& reason) {
    if (_socket) _socket->close(QWebSocketProtocol::CloseCode(code), reason);
}

void OfflineLiveSession::onText(const QString& text) {
    // Text that is not a JSON object gives an empty object, which has neither key and is ignored.
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    if (frame.contains(u"setup"_s)) {
        // Only the first setup frame opens the recogniser; later ones are ignored.
        if (_setupSeen) return;
        _setupSeen = true;
        const QString model = frame.value(u"setup"_s).toObject().value(u"model"_s).toString();
        if (!model.startsWith(u"models/"_s)) {
            close(QWebSocketProtocol::CloseCodeWrongDatatype, u"The setup names no model."_s);
            return;
        }
        // open() may answer after the socket has closed and the session is gone; the guard then
        // turns the callback into nothing.
        QPointer<OfflineLiveSession> self(this);
        _recognizer->open([self](bool ok) {
            if (!self || !self->_socket) return;
            if (!ok) {
                self->close(QWebSocketProtocol::CloseCodeBadOperation,
                            u"Speech recognition is not available on this machine."_s);
                return;
            }
            self->_ready = true;
            self->_socket->sendTextMessage(QString::fromUtf8(setupCompleteFrame()));
        });
        return;
    }
    const QJsonObject audio = frame.value(u"realtimeInput"_s).toObject().value(u"audio"_s).toObject();
    if (audio.isEmpty()) return;
    // Audio before the set-up is complete is not listened to.
    if (!_ready) return;
    onAudio(QByteArray::fromBase64(audio.value(u"data"_s).toString().toLatin1()));
}

void OfflineLiveSession::onAudio(const QByteArray& pcm) {
    if (pcm.isEmpty()) return;
    const double level = rms(pcm);
    // While answering, input bytes measure time: 16 kHz 16-bit mono is 32 bytes per ms. For
    // example, after 2000 ms of answer audio, answering ends once 73,600 bytes (2300 ms) have
    // arrived and nothing is left to synthesise.
    if (_answering) {
        _heardBytes += pcm.size();
        if (level < kBargeInLevel) {
            // Its own voice, or quiet: not listened to while it speaks.
            if (!_synthesizing && _sentences.isEmpty() && _heardBytes / 32 >= _answerMs + kAnswerTailMs)
                _answering = false;
            return;
        }
        // Loud speech cancels the answer and falls through, so this same chunk opens the next
        // utterance.
        stopAnswer();
        if (_socket) _socket->sendTextMessage(QString::fromUtf8(interruptedFrame()));
    }
    const bool voice = level >= kVoiceLevel;
    // An utterance opens only on a chunk at or above kVoiceLevel; quiet chunks before it are
    // dropped, not fed.
    if (!_inUtterance) {
        if (!voice) return;
        _inUtterance = true;
        _silentBytes = 0;
        _recognizer->begin();
    }
    _recognizer->feed(pcm);
    // Any voiced chunk resets the count, so only 16,000 consecutive quiet bytes (500 ms) end the
    // utterance.
    _silentBytes = voice ? 0 : _silentBytes + pcm.size();
    if (_silentBytes < kEndOfUtteranceBytes) return;
    _inUtterance = false;
    QPointer<OfflineLiveSession> self(this);
    _recognizer->finish([self](const QString& text) {
        if (self) self->onUtterance(text);
    });
}

void OfflineLiveSession::onUtterance(const QString& text) {
    // Speech that began meanwhile (a new utterance or an interruption) wins over this answer.
    if (text.trimmed().isEmpty() || _inUtterance || !_socket) return;
    qCDebug(lcLive).noquote() << "Live: answering an utterance of" << text.size() << "characters";
    // Raises the turn, so synthesis still running for an earlier answer is discarded.
    stopAnswer();
    _sentences = spokenSentences(functions::OfflineResponder::cannedAnswer(text));
    if (_sentences.isEmpty()) return;
    _answering = true;
    _answerMs = 0;
    _heardBytes = 0;
    speakNext(_turn);
}

void OfflineLiveSession::speakNext(quint64 turn) {
    if (turn != _turn || !_socket) return;
    // With no sentences left, clearing _synthesizing lets onAudio end answering after the tail.
    if (_sentences.isEmpty()) {
        _synthesizing = false;
        _socket->sendTextMessage(QString::fromUtf8(turnCompleteFrame()));
        return;
    }
    _synthesizing = true;
    const QString sentence = _sentences.takeFirst();
    auto* watcher = new QFutureWatcher<QByteArray>(this);
    connect(watcher, &QFutureWatcher<QByteArray>::finished, this, [this, watcher, turn, sentence] {
        const QByteArray wav = watcher->result();
        watcher->deleteLater();
        // A result from an older turn is dropped without calling speakNext, which ends that turn's
        // chain.
        if (turn != _turn || !_socket) return;
        // The first 44 bytes are taken as the WAV header; a result no longer than that carries no
        // samples and is skipped.
        if (wav.size() > 44) {
            const QByteArray pcm = resample(wav.mid(44), kSynthesisRate, kOutputRate);
            // At 24 kHz 16-bit mono, 48 bytes are one millisecond: 96,000 bytes add 2000 ms.
            _answerMs += pcm.size() / 48;
            _socket->sendTextMessage(QString::fromUtf8(modelTurnFrame(pcm, sentence)));
        } else {
            qCWarning(lcLive) << "Live: a sentence could not be spoken";
        }
        speakNext(turn);
    });
    watcher->setFuture(QtConcurrent::run([sentence]() -> QByteArray {
        // Any exception from synthesis becomes an empty result, handled as a sentence that could
        // not be spoken.
        try {
            return functions::SpeechSynthesizer::synthesizeNow(sentence, u"en"_s);
        } catch (...) {
            return {};
        }
    }));
}

void OfflineLiveSession::stopAnswer() {
    ++_turn;
    _answering = false;
    _synthesizing = false;
    _sentences.clear();
}

}  // namespace backend::live
