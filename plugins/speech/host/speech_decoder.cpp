#include "plugins/speech/host/speech_decoder.h"

#include "kit/system/shared_library.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <pocketsphinx.h>

#include <atomic>

using namespace Qt::StringLiterals;

namespace plugins::speech {

namespace {
Q_LOGGING_CATEGORY(lcDecoder, "vornix.speech")

// PocketSphinx (with sphinxbase, BLAS, LAPACK and the Fortran runtime under it) is opened when the
// decoder is first loaded, not at the start of every run. The declarations stay those of its header;
// the command-line functions come from sphinxbase, which the library brings with it.
struct Sphinx {
    decltype(&ps_args) args = nullptr;
    decltype(&cmd_ln_init) cmdLnInit = nullptr;
    decltype(&cmd_ln_free_r) cmdLnFree = nullptr;
    decltype(&ps_init) init = nullptr;
    decltype(&ps_free) free = nullptr;
    decltype(&ps_get_hyp) getHyp = nullptr;
    decltype(&ps_start_utt) startUtt = nullptr;
    decltype(&ps_end_utt) endUtt = nullptr;
    decltype(&ps_process_raw) processRaw = nullptr;
    bool ok = false;
};

// Opened at most once, from the decoder's worker thread (the static's initialisation is thread-safe).
const Sphinx& sphinx() {
    static const Sphinx loaded = [] {
        Sphinx s;
        static kit::SharedLibrary library("libpocketsphinx.so.3");
        s.ok = library.resolve(s.args, "ps_args") && library.resolve(s.cmdLnInit, "cmd_ln_init") &&
               library.resolve(s.cmdLnFree, "cmd_ln_free_r") && library.resolve(s.init, "ps_init") &&
               library.resolve(s.free, "ps_free") && library.resolve(s.getHyp, "ps_get_hyp") &&
               library.resolve(s.startUtt, "ps_start_utt") && library.resolve(s.endUtt, "ps_end_utt") &&
               library.resolve(s.processRaw, "ps_process_raw");
        if (!s.ok) qCWarning(lcDecoder).noquote() << "Speech: PocketSphinx cannot be used:" << library.error();
        return s;
    }();
    return loaded;
}

// From the worker to the event loop; the asker may be gone by then.
void post(QPointer<QObject> guard, std::function<void(const QString&)> fn, QString text) {
    if (!fn) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [guard, fn = std::move(fn), text = std::move(text)] {
            if (guard) fn(text);
        },
        Qt::QueuedConnection);
}
}  // namespace

// Everything the worker thread touches. The single-thread pool keeps the steps in call order.
struct SpeechDecoder::Worker {
    QThreadPool pool;
    std::atomic<bool> loaded{false};  // read on the event loop; decoder itself only on the worker
    ps_decoder_t* decoder = nullptr;
    cmd_ln_t* config = nullptr;
    bool inUtterance = false;

    Worker() {
        pool.setMaxThreadCount(1);
        pool.setExpiryTimeout(-1);
    }
    ~Worker() {
        pool.waitForDone();
        if (decoder) sphinx().free(decoder);
        if (config) sphinx().cmdLnFree(config);
    }
    QString hypothesis() {
        const char* hyp = decoder ? sphinx().getHyp(decoder, nullptr) : nullptr;
        return hyp ? QString::fromUtf8(hyp).simplified() : QString();
    }
};

QString SpeechDecoder::defaultModelDir() {
    const QString overridden = qEnvironmentVariable("VORNIX_SPEECH_MODEL");
    return overridden.isEmpty() ? u"/usr/share/pocketsphinx/model/en-us"_s : overridden;
}

bool SpeechDecoder::modelPresent(const QString& modelDir) {
    return QFileInfo(modelDir + u"/en-us/mdef"_s).isFile() && QFileInfo(modelDir + u"/en-us.lm.bin"_s).isFile() &&
           QFileInfo(modelDir + u"/cmudict-en-us.dict"_s).isFile();
}

SpeechDecoder& SpeechDecoder::instance() {
    static SpeechDecoder decoder;
    return decoder;
}

SpeechDecoder::SpeechDecoder() : _worker(std::make_shared<Worker>()) {}

bool SpeechDecoder::isLoaded() const { return _worker->loaded.load(); }

QCoro::Task<bool> SpeechDecoder::load(QString modelDir) {
    if (isLoaded()) co_return true;
    if (!modelPresent(modelDir)) {
        qCDebug(lcDecoder).noquote() << "Speech: no English model in" << modelDir;
        co_return false;
    }
    auto worker = _worker;
    // The future is named: g++ 12 destroys temporaries of a co_await expression twice, which would
    // drop the worker's last reference early.
    QFuture<bool> loading = QtConcurrent::run(&worker->pool, [worker, modelDir] {
        if (worker->decoder) return true;
        const Sphinx& ps = sphinx();
        if (!ps.ok) return false;
        const QByteArray hmm = (modelDir + u"/en-us"_s).toLocal8Bit();
        const QByteArray lm = (modelDir + u"/en-us.lm.bin"_s).toLocal8Bit();
        const QByteArray dict = (modelDir + u"/cmudict-en-us.dict"_s).toLocal8Bit();
        // The flat second pass costs more than 100 ms at the end of every utterance for little gain in
        // dictation. At most 3,000 active models a frame (the default is 30,000) halves the decoding
        // time with the same words on our speech samples; 2,000 starts losing words. The log goes
        // nowhere (it would otherwise fill the terminal).
        cmd_ln_t* config = ps.cmdLnInit(nullptr, ps.args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(),
                                       "-dict", dict.constData(), "-fwdflat", "no", "-maxhmmpf", "3000",
                                       "-logfn", "/dev/null", static_cast<const char*>(nullptr));
        if (!config) return false;
        ps_decoder_t* decoder = ps.init(config);
        if (!decoder) {
            ps.cmdLnFree(config);
            return false;
        }
        worker->config = config;
        worker->decoder = decoder;
        worker->loaded = true;
        return true;
    });
    const bool ok = co_await loading;
    qCDebug(lcDecoder).noquote() << "Speech: decoder" << (ok ? "loaded" : "could not be loaded");
    co_return ok;
}

bool SpeechDecoder::lease() {
    if (_leased) return false;
    _leased = true;
    return true;
}

void SpeechDecoder::release() { _leased = false; }

void SpeechDecoder::begin() {
    auto worker = _worker;
    QThreadPool* pool = &worker->pool;
    pool->start([worker] {
        if (!worker->decoder) return;
        if (worker->inUtterance) sphinx().endUtt(worker->decoder);
        worker->inUtterance = sphinx().startUtt(worker->decoder) == 0;
    });
}

void SpeechDecoder::feed(QByteArray pcm, QObject* context, std::function<void(const QString&)> onHypothesis) {
    auto worker = _worker;
    QPointer<QObject> guard = context;
    worker->pool.start([worker, pcm = std::move(pcm), guard, fn = std::move(onHypothesis)]() mutable {
        if (!worker->decoder || !worker->inUtterance) return;
        sphinx().processRaw(worker->decoder, reinterpret_cast<const int16*>(pcm.constData()), size_t(pcm.size() / 2),
                       FALSE, FALSE);
        post(guard, std::move(fn), worker->hypothesis());
    });
}

void SpeechDecoder::finish(QObject* context, std::function<void(const QString&)> onFinal) {
    auto worker = _worker;
    QPointer<QObject> guard = context;
    worker->pool.start([worker, guard, fn = std::move(onFinal)]() mutable {
        QString text;
        if (worker->decoder && worker->inUtterance) {
            sphinx().endUtt(worker->decoder);
            worker->inUtterance = false;
            text = worker->hypothesis();
        }
        post(guard, std::move(fn), text);
    });
}

}  // namespace plugins::speech
