/*
 * Walks the RIFF chunks of a WAV file to find its sample format and the position of its samples,
 * skipping chunks it does not know. A "fmt " chunk must come before "data". The walk stops at the
 * first "data" chunk and returns its offset and a frame-aligned size.
 */
#include "plugins/audio_player/host/wav_clip.h"

#include <QtEndian>

namespace plugins::audio_player {

std::optional<WavClip> WavClip::parse(const QByteArray& file) {
    // The 12-byte header is "RIFF", a 4-byte size that is not checked, and "WAVE"; chunks start at
    // offset 12.
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE") return std::nullopt;
    const char* d = file.constData();
    std::optional<QAudioFormat> format;
    qsizetype at = 12;
    // Each chunk is a 4-byte id and a little-endian 32-bit size, followed by its body.
    while (at + 8 <= file.size()) {
        const QByteArray id = file.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(d + at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt ") {
            if (size < 16 || body + 16 > file.size()) return std::nullopt;
            const quint16 tag = qFromLittleEndian<quint16>(d + body);
            const quint16 channels = qFromLittleEndian<quint16>(d + body + 2);
            const quint32 rate = qFromLittleEndian<quint32>(d + body + 4);
            // In the fmt body, the tag is at 0, channels at 2, rate at 4 and bits per sample at
            // 14; 16 bytes must be present.
            const quint16 bits = qFromLittleEndian<quint16>(d + body + 14);
            QAudioFormat f;
            f.setSampleRate(int(rate));
            f.setChannelCount(channels);
            if (tag == 1 && bits == 8) f.setSampleFormat(QAudioFormat::UInt8);
            else if (tag == 1 && bits == 16) f.setSampleFormat(QAudioFormat::Int16);
            else if (tag == 1 && bits == 32) f.setSampleFormat(QAudioFormat::Int32);
            else if (tag == 3 && bits == 32) f.setSampleFormat(QAudioFormat::Float);
            else return std::nullopt;
            if (rate == 0 || channels == 0) return std::nullopt;
            format = f;
        } else if (id == "data") {
            if (!format) return std::nullopt;
            // A streamed file may carry a size larger than what is there: play what is there.
            const qsizetype available = file.size() - body;
            qsizetype bytes = std::min<qsizetype>(qsizetype(size), available);
            // Keeps whole frames only. For 16-bit stereo (4 bytes per frame), 1003 available bytes
            // become 1000.
            bytes -= bytes % format->bytesPerFrame();
            return WavClip{*format, body, bytes};
        }
        // Chunk bodies are padded to an even length. A 5-byte chunk at offset 12 puts the next
        // chunk at 12 + 8 + 5 + 1 = 26.
        at = body + qsizetype(size) + (size & 1);
    }
    return std::nullopt;
}

}  // namespace plugins::audio_player
