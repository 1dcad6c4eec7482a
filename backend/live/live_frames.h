// The frames of the live-voice protocol as the loopback endpoint speaks them (JSON text frames, the
// hosted service's shapes), and the sound arithmetic of the offline loop.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace backend::live {

inline constexpr const char* kPath = "/ws/google.ai.generativelanguage.v1beta.GenerativeService.BidiGenerateContent";
inline constexpr int kInputRate = 16000;
inline constexpr int kOutputRate = 24000;

QByteArray setupCompleteFrame();
// One model turn frame: the answer audio (24 kHz mono 16-bit PCM) as an inline-data part, followed by
// a text part when `text` is not empty.
QByteArray modelTurnFrame(const QByteArray& pcm24k, const QString& text);
QByteArray turnCompleteFrame();
QByteArray interruptedFrame();

// Root mean square of 16-bit signed little-endian samples (whole samples only; 0 below one sample).
double rms(const QByteArray& pcm);
// Linear-interpolation resampling of mono 16-bit PCM.
QByteArray resample(const QByteArray& pcm, int fromRate, int toRate);
// The sentences of an answer as they are spoken: code blocks left out, Markdown marks removed,
// split after ".", "!", "?" and at line breaks; empty pieces dropped.
QStringList spokenSentences(const QString& answer);

}  // namespace backend::live
