// Reads the header of a PCM WAV file: its sample format and where its samples are.
#pragma once

#include <QAudioFormat>
#include <QByteArray>

#include <optional>

namespace plugins::audio_player {

struct WavClip {
    QAudioFormat format;
    qsizetype dataOffset = 0;
    qsizetype dataSize = 0;

    // Integer PCM of 8, 16 or 32 bits, or 32-bit float; nullopt for anything else or a cut file.
    static std::optional<WavClip> parse(const QByteArray& file);
};

}  // namespace plugins::audio_player
