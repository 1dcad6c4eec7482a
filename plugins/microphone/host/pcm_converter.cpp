/*
 * Turns raw PCM in any format Qt reports into mono 16-bit little-endian at a target rate. Each
 * chunk is cut to whole frames, with the remainder carried to the next call. Channels are averaged
 * into an Int16-scale float, and the result is resampled by linear interpolation. The fractional
 * read position and the last frame carry between calls, so consecutive chunks join without a gap
 * or a repeat.
 */
#include "plugins/microphone/host/pcm_converter.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace plugins::microphone {

PcmConverter::PcmConverter(const QAudioFormat& from, int toRate) : _from(from), _toRate(toRate) {
    _frameBytes = from.bytesPerFrame();
    // Only mono Int16 already at the target rate skips conversion. It is still cut to whole
    // frames.
    _passThrough = from.sampleRate() == toRate && from.channelCount() == 1 &&
                   from.sampleFormat() == QAudioFormat::Int16;
}

bool PcmConverter::canConvert(const QAudioFormat& from) {
    return from.isValid() && from.sampleRate() > 0 && from.channelCount() > 0 &&
           from.sampleFormat() != QAudioFormat::Unknown;
}

// Scales every format to the Int16 range before averaging. A UInt8 value of 200 gives (200 − 128)
// × 256 = 18432, Int32 is divided by 65536, and Float is multiplied by 32767. A sample format not
// listed adds zero.
float PcmConverter::sampleAt(const char* frame) const {
    // Native byte order is what Qt's audio devices deliver; x86 and ARM Linux are little-endian.
    const int channels = _from.channelCount();
    const int bytes = _from.bytesPerSample();
    float sum = 0;
    for (int c = 0; c < channels; ++c) {
        const char* p = frame + c * bytes;
        switch (_from.sampleFormat()) {
        case QAudioFormat::UInt8: sum += (float(quint8(*p)) - 128.f) * 256.f; break;
        case QAudioFormat::Int16: sum += float(qFromLittleEndian<qint16>(p)); break;
        case QAudioFormat::Int32: sum += float(qFromLittleEndian<qint32>(p)) / 65536.f; break;
        case QAudioFormat::Float: {
            float f;
            std::memcpy(&f, p, sizeof f);
            sum += f * 32767.f;
            break;
        }
        default: break;
        }
    }
    return sum / float(channels);
}

QByteArray PcmConverter::convert(const QByteArray& chunk) {
    if (_frameBytes <= 0) return {};
    // With 4-byte frames and a 10-byte chunk, 8 bytes are used now and 2 wait for the next chunk.
    QByteArray data = _partial.isEmpty() ? chunk : _partial + chunk;
    const qsizetype whole = data.size() / _frameBytes * _frameBytes;
    _partial = data.mid(whole);
    data.truncate(whole);
    if (_passThrough || data.isEmpty()) return data;

    const qsizetype n = data.size() / _frameBytes;
    std::vector<float> x(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) x[size_t(i)] = sampleAt(data.constData() + i * _frameBytes);

    // Linear interpolation between neighbouring frames; position -1 is the previous chunk's last frame.
    const double step = double(_from.sampleRate()) / double(_toRate);
    // Before any chunk has been seen there is no previous frame, so the position cannot start
    // below 0.
    double t = _hasPrev ? _pos : std::max(_pos, 0.0);
    QByteArray out;
    out.reserve(qsizetype(double(n) / step + 2) * 2);
    // Stops before the last frame, since each output needs the frame after its position.
    while (t < double(n - 1)) {
        const auto i = qsizetype(std::floor(t));
        const double frac = t - double(i);
        // A negative index means the position falls between the previous chunk's last frame and
        // this chunk's first.
        const float a = i < 0 ? _prev : x[size_t(i)];
        const float b = x[size_t(i + 1)];
        const double v = std::clamp(double(a) + (double(b) - double(a)) * frac, -32768.0, 32767.0);
        char le[2];
        qToLittleEndian<qint16>(qint16(std::lround(v)), le);
        out.append(le, 2);
        t += step;
    }
    // With n = 10 and step 3, the outputs sit at 0, 3 and 6, t stops at 9, and the next chunk
    // starts at −1. That is exactly the last frame of this chunk, read back through _prev.
    _pos = t - double(n);
    _prev = x[size_t(n - 1)];
    _hasPrev = true;
    return out;
}

}  // namespace plugins::microphone
