// The process's PocketSphinx decoder as the recogniser of the offline live-voice loop: it loads the
// English model on first use (off the UI thread) and holds the decoder's lease for the whole session,
// so dictation and live voice never decode at the same time.
#pragma once

#include "backend/live/recognizer.h"

#include <QCoroTask>
#include <QObject>

namespace plugins::speech {

class DecoderRecognizer : public QObject, public backend::live::Recognizer {
    Q_OBJECT
public:
    explicit DecoderRecognizer(QString modelDir = {});
    ~DecoderRecognizer() override;

    void open(std::function<void(bool ok)> done) override;
    void begin() override;
    void feed(const QByteArray& pcm) override;
    void finish(std::function<void(const QString& text)> onText) override;

private:
    QCoro::Task<> load(std::function<void(bool ok)> done);
    QString _modelDir;
    bool _leased = false;
    bool _inUtterance = false;
};

}  // namespace plugins::speech
