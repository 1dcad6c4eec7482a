/*
 * Builds the compact JSON text frames the live endpoint sends: setup complete, model turns, turn
 * complete and interrupted. The last three are wrapped in a serverContent object. Also provides
 * arithmetic on 16-bit little-endian mono PCM: the RMS level and linear-interpolation resampling.
 * It also turns a Markdown answer into the sentences to be spoken. None of the functions keep
 * state beyond their static regular expressions.
 */
#include "backend/live/live_frames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtEndian>

#include <cmath>

using namespace Qt::StringLiterals;

namespace backend::live {

namespace {
QByteArray serverContent(const QJsonObject& content) {
    return QJsonDocument(QJsonObject{{u"serverContent"_s, content}}).toJson(QJsonDocument::Compact);
}
}  // namespace

QByteArray setupCompleteFrame() {
    return QJsonDocument(QJsonObject{{u"setupComplete"_s, QJsonObject{}}}).toJson(QJsonDocument::Compact);
}

// The audio is sent base64-encoded as the first part. With empty audio and empty text, the frame
// carries an empty parts array.
QByteArray modelTurnFrame(const QByteArray& pcm24k, const QString& text) {
    QJsonArray parts;
    if (!pcm24k.isEmpty())
        parts.append(QJsonObject{{u"inlineData"_s,
                                  QJsonObject{{u"mimeType"_s, u"audio/pcm;rate=24000"_s},
                                              {u"data"_s, QString::fromLatin1(pcm24k.toBase64())}}}});
    if (!text.isEmpty()) parts.append(QJsonObject{{u"text"_s, text}});
    return serverContent(QJsonObject{{u"modelTurn"_s, QJsonObject{{u"parts"_s, parts}}}});
}

QByteArray turnCompleteFrame() { return serverContent(QJsonObject{{u"turnComplete"_s, true}}); }
QByteArray interruptedFrame() { return serverContent(QJsonObject{{u"interrupted"_s, true}}); }

// An odd trailing byte is ignored. Example: the samples 3 and -4 give sqrt((9 + 16) / 2) ≈ 3.54.
double rms(const QByteArray& pcm) {
    const qsizetype n = pcm.size() / 2;
    if (n == 0) return 0.0;
    double sum = 0;
    const auto* bytes = reinterpret_cast<const uchar*>(pcm.constData());
    for (qsizetype i = 0; i < n; ++i) {
        const double s = qFromLittleEndian<qint16>(bytes + 2 * i);
        sum += s * s;
    }
    return std::sqrt(sum / double(n));
}

QByteArray resample(const QByteArray& pcm, int fromRate, int toRate) {
    const qsizetype in = pcm.size() / 2;
    if (in == 0 || fromRate <= 0 || toRate <= 0) return {};
    // An odd trailing byte is still dropped when no resampling is needed.
    if (fromRate == toRate) return pcm.left(in * 2);
    const auto* bytes = reinterpret_cast<const uchar*>(pcm.constData());
    // Output count is floor(in × toRate / fromRate), computed in 64 bits: 320 samples at 16000 Hz
    // give 480 at 24000 Hz.
    const qsizetype out = qsizetype((qint64(in) * toRate) / fromRate);
    QByteArray result(out * 2, Qt::Uninitialized);
    auto* dst = reinterpret_cast<uchar*>(result.data());
    for (qsizetype j = 0; j < out; ++j) {
        // Position in the input: for 16000 to 24000, j = 1 gives 0.667, so i = 0 and frac = 0.667,
        // two thirds of the way from sample 0 to sample 1.
        const double pos = double(j) * fromRate / toRate;
        const qsizetype i = qsizetype(pos);
        const double frac = pos - double(i);
        const double a = qFromLittleEndian<qint16>(bytes + 2 * i);
        // The last input sample has no right neighbour, so it is held.
        const double b = i + 1 < in ? qFromLittleEndian<qint16>(bytes + 2 * (i + 1)) : a;
        const double v = std::lround(a + (b - a) * frac);
        qToLittleEndian<qint16>(qint16(std::clamp(v, -32768.0, 32767.0)), dst + 2 * j);
    }
    return result;
}

QStringList spokenSentences(const QString& answer) {
    QString prose;
    bool inCode = false;
    for (const QString& line : answer.split(u'\n')) {
        // A fence line toggles code mode and is itself dropped. An unclosed fence drops everything
        // after it.
        if (line.trimmed().startsWith(u"```"_s)) {
            inCode = !inCode;
            continue;
        }
        if (!inCode) prose += line + u'\n';
    }
    static const QRegularExpression marks(u"[*_`#>|]+"_s);
    static const QRegularExpression link(u"\\[([^\\]]*)\\]\\([^)]*\\)"_s);
    // Links are replaced by their text before marks are stripped: "[**x**](u)" becomes "**x**",
    // then "x".
    prose.replace(link, u"\\1"_s);
    prose.replace(marks, QString());
    // Splits at whitespace following ".", "!" or "?", and at any run of newlines. So "e.g. this"
    // splits after "e.g.".
    static const QRegularExpression boundary(u"(?<=[.!?])\\s+|\\n+"_s);
    QStringList sentences;
    for (const QString& piece : prose.split(boundary)) {
        const QString s = piece.simplified();
        // Pieces with no word character, such as "..." or "-", are dropped.
        if (!s.isEmpty() && s.contains(QRegularExpression(u"\\w"_s))) sentences << s;
    }
    return sentences;
}

}  // namespace backend::live
