// The speech-recognition bridge with the real PocketSphinx decoder, fed espeak-ng speech through a
// scripted microphone: initialisation rules, growing partial results, the final result at stop, a
// lost microphone, and one decoder shared by run after run.
#include "tests/plugins/voice/voice_test_support.h"

#include "plugin_test_fixture.h"
#include "plugins/speech/client/speech_client.h"
#include "plugins/speech/host/speech_decoder.h"
#include "plugins/speech/host/speech_plugin.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using plugins::speech::SpeechPlugin;
using plugins::speech::SpeechRecognizer;

namespace {

struct RunLog {
    QStringList partials;
    QString final;
    QStringList errors;
    bool done = false;
};

class SpeechBridge : public vornix_test::PluginFixture {
protected:
    void registerPlugin(QString modelDir = {}) {
        plugin = SpeechPlugin::registerWithRegistrar(registrar(u"SpeechPlugin"_s), {modelDir, devices.devices()});
    }
    engine::EventSubscription listen(RunLog& log) {
        return SpeechRecognizer::listen(
            u"en-US"_s,
            [&log](const QString& words, bool final) {
                if (final) log.final = words;
                else log.partials << words;
            },
            [&log](const QString& code, const QString&) { log.errors << code; }, [&log] { log.done = true; });
    }
    voice_test::ScriptedDevices devices;
    SpeechPlugin* plugin = nullptr;
};

TEST_F(SpeechBridge, InitializeNeedsTheModelAndAMicrophone) {
    QTemporaryDir empty;
    registerPlugin(empty.path());
    EXPECT_FALSE(vornix_test::run(SpeechRecognizer::initialize()));

    registerPlugin();
    for (const QString& state : {u"no-device"_s, u"denied"_s}) {
        devices.state = state;
        EXPECT_FALSE(vornix_test::run(SpeechRecognizer::initialize())) << state.toStdString();
    }
    devices.state = u"granted"_s;
    EXPECT_TRUE(vornix_test::run(SpeechRecognizer::initialize(), 30000));
    EXPECT_EQ(vornix_test::run(SpeechRecognizer::locales()), QStringList{u"en-US"_s});
}

TEST_F(SpeechBridge, PartialResultsGrowAndStopGivesTheFinalThenTheEnd) {
    registerPlugin();
    ASSERT_TRUE(vornix_test::run(SpeechRecognizer::initialize(), 30000));
    const QByteArray speech = voice_test::speech16k(u"hello how are you today"_s);

    for (int round = 0; round < 2; ++round) {  // the same decoder serves one run after another
        RunLog log;
        auto sub = listen(log);
        ASSERT_TRUE(vornix_test::waitUntil([&] { return devices.last && devices.last->running; }));
        devices.last->feedSpeech(speech);
        ASSERT_TRUE(vornix_test::waitUntil([&] { return log.partials.size() >= 2; })) << round;
        // Only changes are sent, so no two neighbours are equal.
        for (int i = 1; i < log.partials.size(); ++i) EXPECT_NE(log.partials[i], log.partials[i - 1]);
        QPointer<voice_test::ScriptedSource> source = devices.last;
        vornix_test::run(SpeechRecognizer::stop(), 20000);
        EXPECT_FALSE(log.final.isEmpty());
        EXPECT_TRUE(log.done);  // the stream ended after the final result
        EXPECT_TRUE(log.errors.isEmpty());
        EXPECT_TRUE(source.isNull() || !source->running);  // the microphone is released
        EXPECT_FALSE(plugin->isListening());
    }
    // Stop without a run answers at once.
    vornix_test::run(SpeechRecognizer::stop());
}

TEST_F(SpeechBridge, ALostMicrophoneEndsTheRunWithAnErrorAndFreesTheDecoder) {
    registerPlugin();
    ASSERT_TRUE(vornix_test::run(SpeechRecognizer::initialize(), 30000));
    RunLog log;
    auto sub = listen(log);
    ASSERT_TRUE(vornix_test::waitUntil([&] { return devices.last && devices.last->running; }));
    devices.last->feedSpeech(QByteArray(3200, '\0'));
    devices.last->unplug();
    ASSERT_TRUE(vornix_test::waitUntil([&] { return !log.errors.isEmpty(); }));
    EXPECT_EQ(log.errors, QStringList{u"device-lost"_s});
    EXPECT_FALSE(plugin->isListening());
    EXPECT_FALSE(plugins::speech::SpeechDecoder::instance().isLeased());

    // A refused microphone at the start of a run is an error of the run, not a silent listener.
    devices.refusal = u"denied"_s;
    RunLog refused;
    auto second = listen(refused);
    ASSERT_TRUE(vornix_test::waitUntil([&] { return !refused.errors.isEmpty(); }));
    EXPECT_EQ(refused.errors, QStringList{u"denied"_s});
    EXPECT_FALSE(plugins::speech::SpeechDecoder::instance().isLeased());
}

}  // namespace
