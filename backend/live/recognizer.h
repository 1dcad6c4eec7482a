// The speech recogniser the offline live loop listens with: one utterance at a time, 16 kHz mono
// 16-bit PCM in, the recognised text out. The host side wires the process's decoder in; tests script it.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace backend::live {

class Recognizer {
public:
    virtual ~Recognizer() = default;
    // Makes the recogniser ready (loading a model may take seconds, off the UI thread); `done` gets
    // false when it cannot serve (no model, another run holds it). Called once per session.
    virtual void open(std::function<void(bool ok)> done) = 0;
    // Starts an utterance; feed() adds audio to it; finish() closes it and answers its text (empty
    // when nothing was understood), after which the next utterance may begin.
    virtual void begin() = 0;
    virtual void feed(const QByteArray& pcm) = 0;
    virtual void finish(std::function<void(const QString& text)> onText) = 0;
};

}  // namespace backend::live
