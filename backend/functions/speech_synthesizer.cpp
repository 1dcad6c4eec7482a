/*
 * Turns text into a mono 16-bit WAV with espeak-ng, loaded at run time. The library's functions
 * are resolved once and the engine is initialized once in synchronous mode; after that a callback
 * appends every sample block to the buffer g_samples points at. synthesizeNow holds one
 * process-wide lock across voice choice, synthesis and the buffer swap, because engine and buffer
 * are shared. synthesize runs it on a pool thread so the caller's event loop is not blocked.
 */
#include "backend/functions/speech_synthesizer.h"

#include "backend/common/service_error.h"
#include "kit/system/shared_library.h"

#include <espeak-ng/speak_lib.h>

#include <QCoroFuture>
#include <QLoggingCategory>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace backend::functions {
namespace {

Q_LOGGING_CATEGORY(lcSynthesizer, "vornix.speech")

// espeak-ng and its sound stack (about twenty libraries) are opened at the first synthesis, not at the
// start of every run. The declarations stay those of its header.
struct Espeak {
    decltype(&espeak_Initialize) initialize = nullptr;
    decltype(&espeak_SetSynthCallback) setSynthCallback = nullptr;
    decltype(&espeak_SetVoiceByName) setVoiceByName = nullptr;
    decltype(&espeak_Synth) synth = nullptr;
    decltype(&espeak_Synchronize) synchronize = nullptr;
    bool ok = false;
};

const Espeak& espeak() {
    // A function-local static, so the library is opened and resolved on the first call only, and a
    // failure is logged once and kept as ok false.
    static const Espeak loaded = [] {
        Espeak e;
        static kit::SharedLibrary library("libespeak-ng.so.1");
        e.ok = library.resolve(e.initialize, "espeak_Initialize") &&
               library.resolve(e.setSynthCallback, "espeak_SetSynthCallback") &&
               library.resolve(e.setVoiceByName, "espeak_SetVoiceByName") && library.resolve(e.synth, "espeak_Synth") &&
               library.resolve(e.synchronize, "espeak_Synchronize");
        if (!e.ok) qCWarning(lcSynthesizer).noquote() << "Speech: espeak-ng cannot be used:" << library.error();
        return e;
    }();
    return loaded;
}

QMutex& engineLock() {
    static QMutex lock;
    return lock;
}
QByteArray* g_samples = nullptr;  // the buffer of the synthesis under way (guarded by engineLock)

// count is in 16-bit samples, hence two bytes each; nothing is kept when no synthesis is under
// way.
int collect(short* wav, int count, espeak_EVENT*) {
    if (wav && count > 0 && g_samples) g_samples->append(reinterpret_cast<const char*>(wav), qsizetype(count) * 2);
    return 0;  // go on
}

// The sample rate, or 0 or less when there is no engine (library or voice data missing).
int initializeOnce() {
    static const int rate = [] {
        const Espeak& e = espeak();
        if (!e.ok) return -1;
        // Output stays in memory (synchronous mode, 500 ms buffers). The result is computed only
        // once, so a missing engine keeps failing without a retry.
        const int r = e.initialize(AUDIO_OUTPUT_SYNCHRONOUS, 500, nullptr, 0);
        if (r > 0) e.setSynthCallback(collect);
        return r;
    }();
    return rate;
}

}  // namespace

QString SpeechSynthesizer::voiceFor(const QString& locale) {
    static const QStringList voices{u"af"_s, u"am"_s, u"ar"_s, u"de"_s, u"en"_s, u"es"_s, u"fr"_s,
                                    u"it"_s, u"ja"_s, u"nl"_s, u"om"_s, u"pt"_s, u"ru"_s, u"sw"_s, u"tn"_s,
                                    u"tr"_s, u"zh"_s, u"hi"_s, u"ko"_s, u"pl"_s, u"id"_s, u"vi"_s};
    // Only the language part before any underscore or hyphen is kept: "pt_BR" gives pt, "zh-Hant"
    // gives cmn, and a language not in the list, such as "yo", falls back to en.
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
    // The RIFF size counts the 36 header bytes after this field plus the data. For 1000 sample
    // bytes at 22050 Hz it is 1036, and the byte rate below is 44100.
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
    const Espeak& e = espeak();
    if (e.setVoiceByName(voice.toLatin1().constData()) != EE_OK && e.setVoiceByName("en") != EE_OK)
        throw ServiceError(u"internal"_s, u"The speech engine has no voice."_s);
    QByteArray samples;
    g_samples = &samples;
    const QByteArray utf8 = text.left(kMaxCharacters).toUtf8();
    // The length passed includes the terminating zero of the UTF-8 text; synchronize then waits
    // for the engine before the buffer pointer is cleared.
    const espeak_ERROR err = e.synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                                       espeakCHARS_UTF8, nullptr, nullptr);
    e.synchronize();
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
