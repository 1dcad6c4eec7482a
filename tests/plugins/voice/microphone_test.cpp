// The microphone bridge: the conversion of what devices offer to 16 kHz mono, the permission answer,
// and a recording over the event channel (chunks, a lost device, release on cancel).
#include "tests/plugins/voice/voice_test_support.h"

#include "plugin_test_fixture.h"
#include "plugins/microphone/client/microphone_client.h"
#include "plugins/microphone/host/microphone_plugin.h"

#include "plugins/audio_player/host/audio_output.h"
#include "plugins/microphone/host/microphone_capture.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QtEndian>

#include <cmath>

using namespace Qt::StringLiterals;
using plugins::microphone::Microphone;
using plugins::microphone::MicrophonePlugin;
using plugins::microphone::PcmConverter;

namespace {

QAudioFormat format(int rate, int channels, QAudioFormat::SampleFormat sample) {
    QAudioFormat f;
    f.setSampleRate(rate);
    f.setChannelCount(channels);
    f.setSampleFormat(sample);
    return f;
}

// `frames` frames of a constant level in every channel (level in 16-bit units).
QByteArray constant(const QAudioFormat& f, int frames, int level) {
    QByteArray out;
    for (int i = 0; i < frames * f.channelCount(); ++i) {
        switch (f.sampleFormat()) {
        case QAudioFormat::UInt8: out.append(char(quint8(128 + level / 256))); break;
        case QAudioFormat::Int16: {
            char b[2];
            qToLittleEndian<qint16>(qint16(level), b);
            out.append(b, 2);
            break;
        }
        case QAudioFormat::Int32: {
            char b[4];
            qToLittleEndian<qint32>(qint32(level) * 65536, b);
            out.append(b, 4);
            break;
        }
        case QAudioFormat::Float: {
            const float v = float(level) / 32767.f;
            out.append(reinterpret_cast<const char*>(&v), 4);
            break;
        }
        default: break;
        }
    }
    return out;
}

QList<int> samples(const QByteArray& pcm) {
    QList<int> out;
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2) out << qFromLittleEndian<qint16>(pcm.constData() + i);
    return out;
}

struct ConversionCase {
    const char* name;
    int rate;
    int channels;
    QAudioFormat::SampleFormat sample;
    int frames;           // one second of input
    int level;
};

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

// One second of any format becomes one second at 16 kHz (give or take the last step), at the same level,
// whether it arrives whole or cut at odd places (inside frames included).
TEST_P(Conversion, OneSecondBecomesSixteenThousandSamplesAtTheSameLevel) {
    const ConversionCase& c = GetParam();
    const QAudioFormat f = format(c.rate, c.channels, c.sample);
    const QByteArray input = constant(f, c.frames, c.level);

    PcmConverter whole(f, 16000);
    const QList<int> a = samples(whole.convert(input));
    EXPECT_NEAR(a.size(), 16000, 2);
    for (int s : a) ASSERT_NEAR(s, c.level, c.sample == QAudioFormat::UInt8 ? 256 : 1);

    PcmConverter pieces(f, 16000);
    QByteArray out;
    for (qsizetype at = 0; at < input.size(); at += 777) out += pieces.convert(input.mid(at, 777));
    EXPECT_EQ(samples(out), a);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Conversion,
    ::testing::Values(ConversionCase{"s16_16k_mono", 16000, 1, QAudioFormat::Int16, 16000, 1200},
                      ConversionCase{"float_48k_stereo", 48000, 2, QAudioFormat::Float, 48000, -3000},
                      ConversionCase{"s16_44k1_stereo", 44100, 2, QAudioFormat::Int16, 44100, 700},
                      ConversionCase{"s32_48k_mono", 48000, 1, QAudioFormat::Int32, 48000, 2000},
                      ConversionCase{"u8_8k_mono", 8000, 1, QAudioFormat::UInt8, 8000, 5120}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConversionDetails, PassThroughKeepsTheBytesAndStereoIsMixedDown) {
    PcmConverter same(format(16000, 1, QAudioFormat::Int16), 16000);
    EXPECT_TRUE(same.isPassThrough());
    const QByteArray odd("\x01\x02\x03", 3);
    EXPECT_EQ(same.convert(odd), QByteArray("\x01\x02", 2));  // half a sample waits for the rest
    EXPECT_EQ(same.convert(QByteArray("\x04", 1)), QByteArray("\x03\x04", 2));

    // Left 1000, right 3000: the mono sample is their mean.
    PcmConverter stereo(format(16000, 2, QAudioFormat::Int16), 16000);
    QByteArray frames;
    for (int i = 0; i < 4; ++i) {
        char b[4];
        qToLittleEndian<qint16>(1000, b);
        qToLittleEndian<qint16>(3000, b + 2);
        frames.append(b, 4);
    }
    const QList<int> mixed = samples(stereo.convert(frames));
    ASSERT_FALSE(mixed.isEmpty());
    for (int s : mixed) EXPECT_EQ(s, 2000);

    // A rising ramp at 32 kHz keeps rising, at half the sample count.
    PcmConverter ramp(format(32000, 1, QAudioFormat::Int16), 16000);
    QByteArray in;
    for (int i = 0; i < 64; ++i) {
        char b[2];
        qToLittleEndian<qint16>(qint16(i * 10), b);
        in.append(b, 2);
    }
    const QList<int> half = samples(ramp.convert(in));
    EXPECT_NEAR(half.size(), 32, 1);
    for (int i = 1; i < half.size(); ++i) EXPECT_EQ(half[i] - half[i - 1], 20);
}

class MicrophoneBridge : public vornix_test::PluginFixture {
protected:
    void SetUp() override {
        MicrophonePlugin::registerWithRegistrar(registrar(u"MicrophonePlugin"_s), devices.devices());
    }
    voice_test::ScriptedDevices devices;
};

TEST_F(MicrophoneBridge, PermissionAnswerTellsNoDeviceFromRefusal) {
    for (const QString& state : {u"granted"_s, u"no-device"_s, u"denied"_s}) {
        devices.state = state;
        EXPECT_EQ(vornix_test::run(Microphone::permissionState()), state);
        const QVariant has = vornix_test::run(plugins::microphone::channel().invoke(u"hasPermission"_s));
        EXPECT_EQ(has.toBool(), state == u"granted"_s);
    }
}

TEST_F(MicrophoneBridge, ChunksFlowUntilCancelAndTheDeviceIsReleased) {
    QList<QByteArray> chunks;
    QStringList errors;
    auto sub = Microphone::listen([&](const QByteArray& pcm) { chunks << pcm; },
                                  [&](const QString& code, const QString&) { errors << code; });
    ASSERT_TRUE(vornix_test::waitUntil([&] { return devices.last && devices.last->running; }));
    devices.last->feed(QByteArray(320, '\x01'));
    devices.last->feed(QByteArray(320, '\x02'));
    ASSERT_TRUE(vornix_test::waitUntil([&] { return chunks.size() == 2; }));
    EXPECT_EQ(chunks[1], QByteArray(320, '\x02'));
    QPointer<voice_test::ScriptedSource> source = devices.last;
    sub.cancel();
    ASSERT_TRUE(vornix_test::waitUntil([&] { return source.isNull() || !source->running; }));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MicrophoneBridge, RefusedAndLostDevicesEndTheRecordingWithTheirCode) {
    devices.refusal = u"no-device"_s;
    QStringList errors;
    auto refused = Microphone::listen({}, [&](const QString& code, const QString&) { errors << code; });
    ASSERT_TRUE(vornix_test::waitUntil([&] { return errors.size() == 1; }));
    EXPECT_EQ(errors[0], u"no-device"_s);

    devices.refusal.reset();
    auto lost = Microphone::listen({}, [&](const QString& code, const QString&) { errors << code; });
    ASSERT_TRUE(vornix_test::waitUntil([&] { return devices.last && devices.last->running; }));
    devices.last->unplug();
    ASSERT_TRUE(vornix_test::waitUntil([&] { return errors.size() == 2; }));
    EXPECT_EQ(errors[1], u"device-lost"_s);
}

}  // namespace

namespace {

// With a sound server and an input (for example a PulseAudio pipe source fed a recording), the real
// capture path: the permission answer and 16 kHz chunks. Skipped on a machine without an input.
TEST(SystemMicrophone, RecordsFromTheDefaultInputWhenThereIsOne) {
    if (QMediaDevices::defaultAudioInput().isNull()) GTEST_SKIP() << "no audio input on this machine";
    EXPECT_EQ(plugins::microphone::MicrophoneCapture::permissionState(), u"granted"_s);
    plugins::microphone::MicrophoneCapture capture;
    qsizetype bytes = 0;
    QObject::connect(&capture, &plugins::microphone::PcmSource::chunk, [&](const QByteArray& pcm) { bytes += pcm.size(); });
    ASSERT_EQ(capture.start(), std::nullopt);
    // Half a second of 16 kHz 16-bit audio is 16,000 bytes.
    EXPECT_TRUE(vornix_test::waitUntil([&] { return bytes >= 16000; })) << bytes;
    capture.stop();
}

}  // namespace

namespace {

// The real output path (for example a PulseAudio null sink): a clip plays to its end and says so;
// without an output device, starting fails with no-output instead of pretending to play.
TEST(SystemSpeaker, PlaysAClipToItsEndOrRefusesWithoutAnOutput) {
    QAudioFormat format;
    format.setSampleRate(22050);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    plugins::audio_player::SystemAudioOutput output;
    bool finished = false;
    QObject::connect(&output, &plugins::audio_player::AudioOutput::finished, [&] { finished = true; });
    const auto refused = output.start(format, QByteArray(22050 * 2 / 4, '\0'));  // 250 ms
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        EXPECT_EQ(refused, u"no-output"_s);
        return;
    }
    ASSERT_EQ(refused, std::nullopt);
    EXPECT_TRUE(vornix_test::waitUntil([&] { return finished; }));
}

}  // namespace
