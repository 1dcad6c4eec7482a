/*
 * Adapts the process-wide SpeechDecoder to the Recognizer interface. open loads the model and
 * takes the decoder's lease. begin, feed and finish reach the decoder only while that lease is
 * held, and _inUtterance tracks whether begin has run without a matching finish. The destructor
 * closes an open utterance and returns the lease.
 */
#include "plugins/speech/host/decoder_recognizer.h"

#include "plugins/speech/host/speech_decoder.h"

#include <QPointer>

namespace plugins::speech {

DecoderRecognizer::DecoderRecognizer(QString modelDir)
    : _modelDir(modelDir.isEmpty() ? SpeechDecoder::defaultModelDir() : std::move(modelDir)) {}

DecoderRecognizer::~DecoderRecognizer() {
    if (!_leased) return;
    // A null context queues the close without any callback.
    if (_inUtterance) SpeechDecoder::instance().finish(nullptr, {});
    SpeechDecoder::instance().release();
}

void DecoderRecognizer::open(std::function<void(bool ok)> done) {
    if (!SpeechDecoder::modelPresent(_modelDir)) {
        done(false);
        return;
    }
    load(std::move(done));
}

QCoro::Task<> DecoderRecognizer::load(std::function<void(bool ok)> done) {
    QPointer<DecoderRecognizer> self(this);
    const QString dir = _modelDir;
    const bool loaded = co_await SpeechDecoder::instance().load(dir);
    // If this recognizer was deleted during the load, done is never called.
    if (!self) co_return;
    // A failed load and a lease held by another run both report false.
    _leased = loaded && SpeechDecoder::instance().lease();
    done(_leased);
}

void DecoderRecognizer::begin() {
    if (!_leased) return;
    _inUtterance = true;
    SpeechDecoder::instance().begin();
}

void DecoderRecognizer::feed(const QByteArray& pcm) {
    // Hypotheses are dropped here; only finish delivers text.
    if (_leased && _inUtterance) SpeechDecoder::instance().feed(pcm, this, {});
}

void DecoderRecognizer::finish(std::function<void(const QString& text)> onText) {
    if (!_leased || !_inUtterance) {
        // Answers at once with empty text, so every finish call gets exactly one reply.
        onText({});
        return;
    }
    _inUtterance = false;
    SpeechDecoder::instance().finish(this, std::move(onText));
}

}  // namespace plugins::speech
