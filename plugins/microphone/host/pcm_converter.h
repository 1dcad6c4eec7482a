// Turns whatever a capture device offers (any rate, channel count and sample format) into 16-bit signed
// little-endian mono PCM at one target rate. Many USB microphones record only at 48 kHz in stereo.
// Chunks may end anywhere, even inside a frame: the converter keeps what it needs between calls.
#pragma once

#include <QAudioFormat>
#include <QByteArray>

namespace plugins::microphone {

class PcmConverter {
public:
    PcmConverter(const QAudioFormat& from, int toRate);

    // The converted samples of this chunk (possibly empty while a frame or a step is incomplete).
    QByteArray convert(const QByteArray& chunk);
    bool isPassThrough() const { return _passThrough; }
    static bool canConvert(const QAudioFormat& from);

private:
    float sampleAt(const char* frame) const;

    QAudioFormat _from;
    int _toRate;
    int _frameBytes = 0;
    bool _passThrough = false;
    QByteArray _partial;   // the start of a frame that the last chunk cut
    double _pos = 0;       // next output position, in input frames, relative to this chunk's first frame
    float _prev = 0;       // the last input frame of the previous chunk (position -1)
    bool _hasPrev = false;
};

}  // namespace plugins::microphone
