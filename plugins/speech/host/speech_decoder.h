// The process's one PocketSphinx decoder. Loading the English model takes about two seconds and 100 MB,
// so it is made on a worker thread the first time it is asked for, never at start, and kept. It serves
// one recognition run at a time (a lease); every decoding step runs in order on its worker thread and
// answers on the event loop of the asking object.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace plugins::speech {

class SpeechDecoder {
public:
    // The installed English model (overridable for tests with VORNIX_SPEECH_MODEL).
    static QString defaultModelDir();
    // Whether the acoustic model, language model and dictionary are all there.
    static bool modelPresent(const QString& modelDir);

    static SpeechDecoder& instance();

    // Loads the decoder once (on the worker); true when it is usable. A missing or broken model gives
    // false, and the next call tries again.
    QCoro::Task<bool> load(QString modelDir);
    bool isLoaded() const;

    // One run at a time: false when another run holds the decoder.
    bool lease();
    void release();
    bool isLeased() const { return _leased; }

    // The steps of a run, queued on the worker in call order. Callbacks reach `context`'s thread and are
    // dropped when it is gone. `onHypothesis` gets the best text so far (after begin: from this run).
    void begin();
    void feed(QByteArray pcm, QObject* context, std::function<void(const QString& hypothesis)> onHypothesis);
    void finish(QObject* context, std::function<void(const QString& hypothesis)> onFinal);

private:
    SpeechDecoder();
    struct Worker;
    std::shared_ptr<Worker> _worker;
    bool _leased = false;
};

}  // namespace plugins::speech
