#include "backend/functions/speech_synthesizer.h"

#include "backend/common/service_error.h"

#include <espeak-ng/speak_lib.h>

#include <QCoroFuture>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace backend::functions {
namespace {

QMutex& engineLock() {
    static QMutex lock;
    return lock;
}
QByteArray* g_samples = nullptr;  // the buffer of the synthesis under way (guarded by engineLock)

int collect(short* wav, int count, espeak_EVENT*) {
    if (wav && count > 0 && g_samples) g_samples->append(reinterpret_cast<const char*>(wav), qsizetype(count) * 2);
    return 0;  // go on
}

int initializeOnce() {
    static const int rate = [] {
        const int r = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 500, nullptr, 0);
        if (r > 0) espeak_SetSynthCallback(collect);
        return r;
    }();
    return rate;
}

}  // namespace

QString SpeechSynthesizer::voiceFor(const QString& locale) {
    static const QStringList voices{u"af"_s, u"am"_s, u"ar"_s, u"de"_s, u"en"_s, u"es"_s, u"fr"_s,
                                    u"it"_s, u"ja"_s, u"nl"_s, u"om"_s, u"pt"_s, u"ru"_s, u"sw"_s, u"tn"_s,
                                    u"tr"_s, u"zh"_s, u"hi"_s, u"ko"_s, u"pl"_s, u"id"_s, u"vi"_s};
    QString lang = locale.section(u'_', 0, 0).section(u'-', 0, 0).toLower();
    if (lang == u"zh"_s) return u"cmn"_s;
    return voices.contains(lang) ? lang : u"en"_s;
}

QByteArray SpeechSynthesizer::wavFromPcm(const QByteArray& samples, int sampleRate) {
    QByteArray out;
    auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    out.append("RIFF");
    u32(quint32(36 + samples.size()));
    out.append("WAVEfmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(quint32(sampleRate));
    u32(quint32(sampleRate * 2));
    u16(2);
    u16(16);
    out.append("data");
    u32(quint32(samples.size()));
    out.append(samples);
    return out;
}

QByteArray SpeechSynthesizer::synthesizeNow(const QString& text, const QString& voice) {
    QMutexLocker locker(&engineLock());
    const int rate = initializeOnce();
    if (rate <= 0) throw ServiceError(u"internal"_s, u"The speech engine is not available."_s);
    if (espeak_SetVoiceByName(voice.toLatin1().constData()) != EE_OK &&
        espeak_SetVoiceByName("en") != EE_OK)
        throw ServiceError(u"internal"_s, u"The speech engine has no voice."_s);
    QByteArray samples;
    g_samples = &samples;
    const QByteArray utf8 = text.left(kMaxCharacters).toUtf8();
    const espeak_ERROR err = espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                                          espeakCHARS_UTF8, nullptr, nullptr);
    espeak_Synchronize();
    g_samples = nullptr;
    if (err != EE_OK || samples.isEmpty()) throw ServiceError(u"internal"_s, u"The speech could not be made."_s);
    return wavFromPcm(samples, rate);
}

QCoro::Task<QByteArray> SpeechSynthesizer::synthesize(QString text, QString voice) {
    QFuture<QByteArray> future = QtConcurrent::run([text, voice]() -> QByteArray {
        try {
            return synthesizeNow(text, voice);
        } catch (...) {
            return {};
        }
    });
    co_await qCoro(future).waitForFinished();
    QByteArray wav = future.result();
    if (wav.isEmpty()) throw ServiceError(u"internal"_s, u"The speech could not be made."_s);
    co_return wav;
}

}  // namespace backend::functions
