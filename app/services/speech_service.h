// Dictation: the platform's speech recogniser turns the user's speech into text for the composer.
// One instance for the process; nothing is sent to the backend.
#pragma once

#include "engine/event_channel.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct SpeechRecognitionError {
    QString errorMsg;
    bool permanent = true;
};

class SpeechService {
public:
    static SpeechService& instance();

    // Prepares the recogniser once; true when it is usable (a model, a microphone that opens). A
    // false answer is not kept: the next call asks again.
    QCoro::Task<bool> initialize();
    // Starts a dictation run; onResult gets the whole recognised text so far on every result. A run
    // that cannot start, or that the recogniser ends on its own, reports through onError, so the
    // caller never believes it is listening when nothing listens. Answers whether the run started.
    QCoro::Task<bool> startListening(QString localeCode, std::function<void(const QString& words)> onResult);
    // Ends the run when one is active; returns once its final result has been delivered.
    QCoro::Task<> stopListening();
    bool isListening() const { return _listening; }
    // Numbers the runs: a caller can tell its own run from a newer one.
    quint64 currentRun() const { return _run; }

    // Set by the composer before it starts listening; called with each error of the recogniser.
    std::function<void(const SpeechRecognitionError&)> onError;

    // The recogniser locale for a code: the first, in the recogniser's order, whose normalised id
    // starts with the code's language; else the first; the code itself when there are none.
    static QString chooseLocale(const QString& code, const QStringList& locales);

private:
    SpeechService() = default;
    void reportError(const QString& message, bool permanent);

    bool _initialised = false;
    bool _listening = false;
    quint64 _run = 0;
    engine::EventSubscription _subscription;
};
