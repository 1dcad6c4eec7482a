// Text to speech with espeak-ng, as a 16-bit mono PCM WAV file in memory. espeak-ng keeps global
// state, so calls are serialised; the work runs on a worker thread so the UI thread never waits.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace backend::functions {

class SpeechSynthesizer {
public:
    static constexpr int kMaxCharacters = 8000;
    // The espeak-ng voice for a locale code such as "en", "en_GB", "fr-FR", "sw"; English when
    // espeak-ng has no voice for the language.
    static QString voiceFor(const QString& locale);
    // Blocking synthesis; throws ServiceError("internal") when espeak-ng fails.
    static QByteArray synthesizeNow(const QString& text, const QString& voice);
    static QCoro::Task<QByteArray> synthesize(QString text, QString voice);
    // A RIFF/WAVE container around 16-bit mono samples.
    static QByteArray wavFromPcm(const QByteArray& samples, int sampleRate);
};

}  // namespace backend::functions
