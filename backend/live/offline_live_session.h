// One live-voice session of the loopback endpoint answered on this machine, without a model: after the
// client's setup frame it answers `setupComplete`; the user's audio goes to the recogniser, an
// utterance ends after half a second of silence, its text goes to the offline responder, and the
// answer is spoken with espeak-ng sentence by sentence (22,050 Hz resampled to 24,000 Hz), each
// sentence a model-turn frame of audio and text, then `turnComplete`.
//
// While it answers it listens only for loud speech (the client's gate passes nothing quieter then), so
// its own voice coming back through the microphone is neither answered nor taken for an interruption;
// loud speech stops the answer with `interrupted` and becomes the next utterance. Time is counted in
// the audio the client streams (it never pauses: silence comes as zeros), so no clock is needed.
#pragma once

#include "backend/live/recognizer.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QWebSocket;

namespace backend::live {

class OfflineLiveSession : public QObject {
    Q_OBJECT
public:
    static constexpr double kVoiceLevel = 650.0;
    static constexpr double kBargeInLevel = 2000.0;
    // 500 ms at 16 kHz. People pause inside a sentence (breath, hesitation, a comma) for a few hundred
    // ms; ending the utterance sooner answers half a sentence and then takes the rest as an
    // interruption. This silence is the larger part of the wait before an answer; what comes after it
    // (recognition, the first sentence's synthesis, playback start) is kept small instead.
    static constexpr qint64 kEndOfUtteranceBytes = 16000;
    static constexpr qint64 kAnswerTailMs = 300;            // the client's playback lags its audio

    // Takes the socket (an accepted, open one) and the recogniser; ends itself when the socket closes.
    OfflineLiveSession(QWebSocket* socket, std::unique_ptr<Recognizer> recognizer, QObject* parent = nullptr);
    ~OfflineLiveSession() override;

    bool isAnswering() const { return _answering; }

private:
    void onText(const QString& text);
    void onAudio(const QByteArray& pcm);
    void onUtterance(const QString& text);
    void speakNext(quint64 turn);
    void stopAnswer();
    void close(int code, const QString& reason);

    QPointer<QWebSocket> _socket;
    std::unique_ptr<Recognizer> _recognizer;
    bool _setupSeen = false;
    bool _ready = false;
    bool _inUtterance = false;
    qint64 _silentBytes = 0;
    // The answer: its turn number (a newer turn or an interruption drops older results), the sentences
    // still to speak, how much audio was sent and how much input arrived since it began.
    quint64 _turn = 0;
    bool _answering = false;
    bool _synthesizing = false;
    QStringList _sentences;
    qint64 _answerMs = 0;
    qint64 _heardBytes = 0;
};

}  // namespace backend::live
