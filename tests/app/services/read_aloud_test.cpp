// Read-aloud against the embedded backend's "generateAudio" and the audio bridge with a scripted
// output: generating, playing, pausing and resuming, the cached address, stopping while the backend
// works, the newest of several requests, no output device, and when a signed address counts as expired.
#include "backend/auth/auth_service.h"
#include "docstore/document_store.h"
#include "plugins/audio_player/host/audio_output.h"
#include "plugins/audio_player/host/audio_player_plugin.h"
#include "plugins/auth/client/firebase_auth.h"
#include "services/auth_service.h"
#include "services/read_aloud_service.h"
#include "tests/app/services/service_fixture.h"
#include "tests/support/await.h"

#include <QDateTime>

using namespace Qt::StringLiterals;
using docstore::AuthContext;
using docstore::Write;

namespace {

// ---- Signed addresses ----------------------------------------------------------------------------------

struct ExpiryCase {
    // Each case holds a name for the generated test, the query of a signed address, and whether
    // that address must count as expired.
    const char* name;
    QString query;  // after "https://h/a.wav?"
    bool expired;
};
class SignedUrl : public ::testing::TestWithParam<ExpiryCase> {};

constexpr qint64 kNowMs = 1'776'074'400'000;  // 2026-04-13T10:00:00Z

// The cases place the limit at 300 seconds before expiry. Expires is in seconds, so now + 301 s is
// still good and now + 299 s is expired. A date signed 600 s before now with X-Goog-Expires=1000
// has 400 s left, which is good; with 800 it has 200 s left, which is expired. A date without a
// duration, or an unsigned address, never expires, and a value that cannot be parsed counts as
// expired.
TEST_P(SignedUrl, CountsAsExpiredFiveMinutesEarly) {
    EXPECT_EQ(ReadAloudService::isSignedUrlExpired(u"https://h/a.wav?"_s + GetParam().query, kNowMs), GetParam().expired);
}

// Test names come from the case names.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignedUrl,
    ::testing::Values(ExpiryCase{"expires_in_301s", u"Expires=%1"_s.arg(kNowMs / 1000 + 301), false},
                      ExpiryCase{"expires_in_299s", u"Expires=%1"_s.arg(kNowMs / 1000 + 299), true},
                      ExpiryCase{"expires_not_a_number", u"Expires=soon"_s, true},
                      // signed ten minutes ago
                      ExpiryCase{"goog_1000s", u"X-Goog-Date=20260413T095000Z&X-Goog-Expires=1000"_s, false},
                      ExpiryCase{"goog_800s", u"X-Goog-Date=20260413T095000Z&X-Goog-Expires=800"_s, true},
                      ExpiryCase{"goog_malformed_date", u"X-Goog-Date=2026-04-13&X-Goog-Expires=1000"_s, true},
                      ExpiryCase{"goog_date_only", u"X-Goog-Date=20260413T095000Z"_s, false},
                      ExpiryCase{"unsigned", u"v=1"_s, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Reading aloud --------------------------------------------------------------------------------------

class ScriptedOutput : public plugins::audio_player::AudioOutput {
public:
    using AudioOutput::AudioOutput;
    // A set refusal is returned before anything is counted, so a refused start leaves starts and
    // playing unchanged. Otherwise the start is recorded, together with the format and the size of
    // the PCM data, for the checks.
    std::optional<QString> start(const QAudioFormat& format, const QByteArray& pcm) override {
        if (refusal) return refusal;
        ++starts;
        playing = true;
        paused = false;
        lastFormat = format;
        lastBytes = pcm.size();
        return std::nullopt;
    }
    void pause() override { paused = true; }
    void resume() override { paused = false; }
    void stop() override { playing = false; }
    // Stands in for playback reaching its end: the player sees finished just as it would from a
    // real device.
    void finish() {
        playing = false;
        Q_EMIT finished();
    }
    // When set, every later start is refused with this text, as an output with no device would
    // refuse.
    std::optional<QString> refusal;
    // Counts accepted starts only, so it shows how many readings actually began playing.
    int starts = 0;
    bool playing = false;
    bool paused = false;
    QAudioFormat lastFormat;
    qsizetype lastBytes = 0;
};

class ReadAloud : public app_test::ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        // The factory records each output it makes in output, so tests reach the one the player
        // built. output stays null until the first tap creates the player.
        plugins::audio_player::AudioPlayerPlugin::registerWithRegistrar(
            registrar(u"AudioPlayerPlugin"_s), [this](QObject* parent) {
                output = new ScriptedOutput(parent);
                return output;
            });
        // The backend signs addresses by its clock, the App checks them by the wall clock.
        if (auto* manual = const_cast<backend::ManualClock*>(dynamic_cast<const backend::ManualClock*>(&backend().clock())))
            manual->set(QDateTime::currentDateTimeUtc());
        // The thread belongs to the anonymous user, who is its owner and only member, and it holds
        // two messages with text to read.
        owner = test_support::await(AuthService::auth().signInAnonymously()).user->uid;
        threadPath = u"users/%1/threads/t"_s.arg(owner);
        backend().documentStore().commit(
            AuthContext::admin(),
            {Write::set(threadPath, {{u"id"_s, u"t"_s}, {u"userId"_s, owner}, {u"members"_s, QVariantList{owner}}}),
             Write::set(threadPath + u"/chats/c1"_s, {{u"text"_s, u"Hello there."_s}}),
             Write::set(threadPath + u"/chats/c2"_s, {{u"text"_s, u"Good morning."_s}})});
        // changes counts every change the service announces from here on.
        connect();
    }
    void TearDown() override {
        // service() is one instance for the whole process, so each test stops it, drops its
        // counter connection and calls releaseClient before the next test begins.
        test_support::await(service().stop());
        QObject::disconnect(_changed);
        service().releaseClient();
        ServiceFixture::TearDown();
    }
    static ReadAloudService& service() { return ReadAloudService::instance(); }
    void connect() {
        _changed = QObject::connect(&service(), &ReadAloudService::changed, [this] { ++changes; });
    }
    // Taps the read-aloud action of a message; the tap's task runs on.
    void tap(const QString& chatId, std::optional<QMap<QString, QString>> urls = std::nullopt) {
        // Each tap gets a flag that the wrapping coroutine sets once handleReadAloud completes;
        // the wrapper itself is not kept. The failure counter is shared, so the failure callback
        // counts into the fixture's value. The arguments are the message, language "en" and thread
        // "t".
        _runs.push_back(std::make_shared<bool>(false));
        auto done = _runs.back();
        auto failed = failures;
        [](QCoro::Task<> t, std::shared_ptr<bool> d) -> QCoro::Task<> {
            co_await std::move(t);
            *d = true;
        }(service().handleReadAloud(std::move(urls), chatId, u"en"_s, [failed] { ++*failed; }, {},
                                    u"ignored by the backend"_s, u"t"_s),
          done);
    }
    // True only when every tap so far has completed, including ones that were dropped by a stop.
    bool settled() const {
        for (const auto& d : _runs)
            if (!*d) return false;
        return true;
    }
    // Counts the backend function calls named generateAudio, whatever their payload.
    int generateCalls() const {
        int n = 0;
        for (const auto& [name, payload] : functionCalls()) n += name == u"generateAudio"_s;
        return n;
    }
    // Reads the chat's audioUrls map, language to address, as the backend stored it after
    // generating.
    QMap<QString, QString> storedUrls(const QString& chatId) {
        QMap<QString, QString> out;
        const QVariantMap urls = document(threadPath + u"/chats/"_s + chatId).value(u"audioUrls"_s).toMap();
        for (auto it = urls.cbegin(); it != urls.cend(); ++it) out.insert(it.key(), it.value().toString());
        return out;
    }

    QString owner;
    QString threadPath;
    ScriptedOutput* output = nullptr;
    int changes = 0;
    // Shared so that the failure callbacks copied into tap tasks count into this value.
    std::shared_ptr<int> failures = std::make_shared<int>(0);

private:
    QMetaObject::Connection _changed;
    std::vector<std::shared_ptr<bool>> _runs;
};

TEST_F(ReadAloud, GeneratesPlaysPausesResumesAndEndsThenPlaysTheCachedAddress) {
    tap(u"c1"_s);
    EXPECT_EQ(service().currentChatId(), u"c1"_s);
    // Both flags are set at the tap, before the backend has answered.
    EXPECT_TRUE(service().isGenerating());  // the ring shows at once
    EXPECT_TRUE(service().isPlaying());
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    EXPECT_FALSE(service().isGenerating());
    ASSERT_TRUE(output && output->playing);
    // The sample rate comes from the generated audio; more than 2000 bytes shows it is not empty.
    EXPECT_EQ(output->lastFormat.sampleRate(), 22050);
    EXPECT_GT(output->lastBytes, 2000);
    ASSERT_TRUE(spinUntil([&] { return service().isPlaying(); }));
    EXPECT_EQ(generateCalls(), 1);

    // Tapping the same message while it plays pauses it, and the next tap resumes it.
    tap(u"c1"_s);  // pause
    ASSERT_TRUE(spinUntil([&] { return settled() && service().isPaused(); }));
    EXPECT_TRUE(output->paused);
    EXPECT_FALSE(service().isPlaying());
    tap(u"c1"_s);  // play again
    ASSERT_TRUE(spinUntil([&] { return settled() && !service().isPaused() && service().isPlaying(); }));
    EXPECT_FALSE(output->paused);

    // The end of playback clears the current message and the playing state.
    output->finish();
    ASSERT_TRUE(spinUntil([&] { return !service().currentChatId(); }));
    EXPECT_FALSE(service().isPlaying());

    // The backend stored the address on the message; the next reading plays it without generating.
    const QMap<QString, QString> urls = storedUrls(u"c1"_s);
    ASSERT_TRUE(urls.contains(u"en"_s));
    // With the stored address passed in, the reading plays it directly: starts rises to 2 while
    // generateCalls stays at 1.
    tap(u"c1"_s, urls);
    ASSERT_TRUE(spinUntil([&] { return settled() && service().isPlaying(); }));
    EXPECT_EQ(output->starts, 2);
    EXPECT_EQ(generateCalls(), 1);
    EXPECT_EQ(*failures, 0);
}

TEST_F(ReadAloud, AnAddressThatNoLongerAnswersIsGeneratedAfresh) {
    // An address of a download server that has since moved to another port.
    tap(u"c1"_s, QMap<QString, QString>{{u"en"_s, u"http://127.0.0.1:9/gone.wav"_s}});
    // An address that does not answer falls back to one generation and plays, with no failure
    // reported.
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    EXPECT_EQ(generateCalls(), 1);
    EXPECT_TRUE(output && output->playing);
    EXPECT_TRUE(service().isPlaying());
    EXPECT_EQ(*failures, 0);
}

TEST_F(ReadAloud, StoppingWhileGeneratingDropsTheResultAndTheNewestTapWins) {
    tap(u"c1"_s);
    // The stop lands while the backend is still generating, so its result is dropped when it
    // arrives.
    test_support::await(service().stop());
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    EXPECT_FALSE(output && output->playing);  // nothing plays, nothing is reported
    EXPECT_FALSE(service().currentChatId());
    EXPECT_EQ(*failures, 0);

    // Tap, stop, tap again while the first is still generating: one reading, started once.
    tap(u"c2"_s);
    test_support::await(service().stop());
    // Only the tap after the stop leads to playback, so output->starts is 1 once both have
    // completed.
    tap(u"c2"_s);
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    ASSERT_TRUE(output);
    EXPECT_EQ(output->starts, 1);
    EXPECT_TRUE(service().isPlaying());
    EXPECT_EQ(service().currentChatId(), u"c2"_s);

    // Another message stops the first and reads the second.
    tap(u"c1"_s);
    EXPECT_EQ(service().currentChatId(), u"c1"_s);
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    EXPECT_EQ(output->starts, 2);
    EXPECT_EQ(*failures, 0);
}

TEST_F(ReadAloud, WithoutAnOutputDeviceTheReadingFailsAndSaysSo) {
    tap(u"c2"_s);  // makes the player
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    test_support::await(service().stop());
    // Set only after the first tap, because the output exists only once the player has been made.
    output->refusal = u"no-output"_s;
    tap(u"c1"_s);
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    // The refused start is reported once through the failure callback, and all state is cleared.
    EXPECT_EQ(*failures, 1);
    EXPECT_FALSE(service().currentChatId());
    EXPECT_FALSE(service().isGenerating());
    EXPECT_FALSE(service().isPlaying());
}

}  // namespace
