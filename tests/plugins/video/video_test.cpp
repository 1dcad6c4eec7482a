// Videos end to end in one process: the host's player (Qt Multimedia) behind the real channels, the
// App's controller, card, player dialog and cached playback in front of it. The clips are made by
// ffmpeg at the start: half a second each, so a scene's end comes quickly.
#include "app/services/storage_service.h"
#include "app/services/toast_service.h"
#include "backend/runtime/backend.h"
#include "backend/storage/storage_service.h"
#include "components/chat/chat_bubble.h"
#include "components/chat/video_preview_card.h"
#include "components/chat/vorn_video_player.h"
#include "kit/async/animation.h"
#include "kit/async/clock.h"
#include "kit/widgets/bouncing_row.h"
#include "plugin_test_fixture.h"
#include "plugins/storage/host/storage_plugin.h"
#include "plugins/storage/protocol.h"
#include "plugins/video_player/client/video_player_client.h"
#include "plugins/video_player/host/video_player_plugin.h"
#include "plugins/video_player/protocol.h"
#include "tests/app/core/app_test_support.h"
#include "tests/backend/support/fake_http_server.h"

#include <QAbstractButton>
#include <QLabel>
#include <QtMath>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using plugins::video_player::VideoController;
using vornix_test::staysFalse;
using vornix_test::waitUntil;

namespace {

// Three coloured test clips and a file that only claims to be one.
struct Clips {
    QTemporaryDir dir;
    QStringList scenes;
    QString broken;
    bool made = false;

    Clips() {
        const char* colours[] = {"red", "green", "blue"};
        for (int i = 0; i < 3; ++i) {
            const QString path = dir.filePath(u"scene%1.mp4"_s.arg(i + 1));
            const int rc = QProcess::execute(u"ffmpeg"_s, {u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                                           u"color=c=%1:size=320x180:rate=25:duration=0.5"_s.arg(QLatin1String(colours[i])),
                                                           u"-c:v"_s, u"libx264"_s, u"-pix_fmt"_s, u"yuv420p"_s, path});
            if (rc != 0) return;
            scenes << path;
        }
        broken = dir.filePath(u"broken.mp4"_s);
        QFile f(broken);
        if (!f.open(QIODevice::WriteOnly)) return;
        f.write("this is not a video at all");
        made = true;
    }
};

const Clips& clips() {
    static Clips c;
    return c;
}

class Video : public vornix_test::PluginFixture {
protected:
    void SetUp() override {
        testsupport::loadResources();
        if (!clips().made) GTEST_SKIP() << "ffmpeg could not make the test clips";
        plugins::video_player::VideoPlayerPlugin::registerWithRegistrar(
            registrar(QString::fromLatin1(plugins::video_player::kRegistrarName)));
    }
};

// The clips in the embedded storage, as a video answer holds them: the backend the bridges ask, the
// storage bridge, and the App knowing which addresses are this installation's (a bubble plays only
// those).
class VideoFromStorage : public Video {
protected:
    void SetUp() override {
        Video::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(_data.isValid());
        backend::Backend::Options options;
        options.paths = backend::DataPaths::under(_data.path());
        _backend = &backend::Backend::install(std::make_unique<backend::Backend>(options));
        plugins::storage::StoragePlugin::registerWithRegistrar(registrar(QString::fromLatin1(plugins::storage::kRegistrarName)));
        for (qsizetype i = 0; i < clips().scenes.size(); ++i) {
            QFile file(clips().scenes.at(i));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            stored << _backend->storage().putBytesAsAdmin(u"users/u1/threads/t/scene%1.mp4"_s.arg(i + 1), file.readAll(),
                                                          u"video/mp4"_s, u"u1"_s);
        }
        vornix_test::run(StorageService::learnDownloadUrlPrefix());
        for (const QString& url : std::as_const(stored)) ASSERT_TRUE(StorageService::isOwnDownloadUrl(url)) << url.toStdString();
    }
    void TearDown() override {
        if (_backend) backend::Backend::uninstall();
        _backend = nullptr;
    }

    QStringList stored;  // the scenes' download URLs

private:
    QTemporaryDir _data;
    backend::Backend* _backend = nullptr;
};

Chat videoMessage(const QStringList& scenes) {
    Chat m;
    m.id = u"v1"_s;
    m.threadId = u"t"_s;
    m.text = u"Here is your video."_s;
    m.videoScenes = scenes;
    m.generatedVideo = scenes.value(0);
    return m;
}

TEST_F(Video, AClipLoadsPlaysFramesAtTheBoxSizeAndReportsItsEnd) {
    VideoController controller(clips().scenes.at(0));
    vornix_test::run(controller.initialize());
    EXPECT_TRUE(controller.isInitialized());
    EXPECT_NEAR(double(controller.duration()), 500.0, 120.0);
    EXPECT_NEAR(controller.aspectRatio(), 16.0 / 9.0, 0.01);
    controller.setFrameSize(QSize(160, 160));
    QSignalSpy completed(&controller, &VideoController::completed);
    controller.play();
    ASSERT_TRUE(waitUntil([&] { return completed.count() == 1; }));
    ASSERT_FALSE(controller.frame().isNull());
    EXPECT_EQ(controller.frame().size(), QSize(160, 90));  // fitted into the box, its shape kept
    EXPECT_EQ(controller.frame().pixelColor(80, 45).red() > 200, true);  // the red clip
    EXPECT_FALSE(controller.isPlaying());
    // Frames are read in place: the App holds the one it shows, and nothing more.
    EXPECT_EQ(textures().leaseCount(), 1);
    {
        VideoController other(clips().scenes.at(2));
        vornix_test::run(other.initialize());
        ASSERT_TRUE(waitUntil([&] { return !other.frame().isNull(); }));
        EXPECT_EQ(textures().leaseCount(), 2);
    }
    // A player that goes takes its texture and the picture it held along.
    ASSERT_TRUE(waitUntil([&] { return textures().leaseCount() == 1 && textures().textureCount() == 1; }))
        << textures().leaseCount() << " leases, " << textures().textureCount() << " textures";

    // Looping starts again instead of ending.
    VideoController looping(clips().scenes.at(1));
    vornix_test::run(looping.initialize());
    looping.setLooping(true);
    QSignalSpy loopEnd(&looping, &VideoController::completed);
    qint64 furthest = 0;
    bool wrapped = false;
    QObject::connect(&looping, &VideoController::progressChanged, &looping, [&] {
        if (looping.position() + 200 < furthest) wrapped = true;
        furthest = qMax(furthest, looping.position());
    });
    looping.play();
    ASSERT_TRUE(waitUntil([&] { return wrapped; }));
    EXPECT_EQ(loopEnd.count(), 0);
}

// A clip behind an http address plays in the real card whoever serves it: the embedded storage's
// download server, or a server that answers on the UI thread itself, which the bridge must never
// keep waiting there.
TEST_F(Video, AClipBehindAnAddressPlaysInTheCard) {
    QFile file(clips().scenes.at(0));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray clip = file.readAll();
    QTemporaryDir data;
    backend::Backend::Options options;
    options.paths = backend::DataPaths::under(data.path());
    backend::Backend embedded(options);
    testing_support::FakeHttpServer onThisThread;
    onThisThread.contentType = "video/mp4";
    onThisThread.responseBody = clip;
    const struct {
        const char* name;
        QString url;
    } cases[] = {
        {"embedded storage", embedded.storage().putBytesAsAdmin(u"users/u1/threads/t/video.mp4"_s, clip, u"video/mp4"_s, u"u1"_s)},
        {"served on the UI thread", onThisThread.baseUrl() + u"/video.mp4"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::RootView root(QSize(600, 800));
        auto* card = new VideoPreviewCard(c.url, false, videoMessage({c.url}), {}, &root);
        card->resize(card->sizeHint());
        root.show();
        ASSERT_TRUE(waitUntil([&] { return card->isInitialized() || card->hasFailed(); }));
        EXPECT_FALSE(card->hasFailed());
        ASSERT_TRUE(waitUntil([&] { return !card->controller()->frame().isNull(); }));
        EXPECT_GT(card->controller()->frame().pixelColor(card->controller()->frame().rect().center()).red(), 200);  // the red clip
    }
}

TEST_F(Video, WhatCannotBePlayedFailsItsInitialisation) {
    const struct {
        QString source;
        const char* code;
    } cases[] = {
        {clips().broken, plugins::video_player::kInitFailed},
        {clips().dir.filePath(u"missing.mp4"_s), plugins::video_player::kInitFailed},
        {u"ftp://example.com/clip.mp4"_s, "invalid-argument"},
        {QString(), "invalid-argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        VideoController controller(c.source);
        try {
            vornix_test::run(controller.initialize());
            ADD_FAILURE() << "initialised";
        } catch (const engine::PlatformException& e) {
            EXPECT_EQ(e.code, QString::fromLatin1(c.code));
        }
        EXPECT_FALSE(controller.isInitialized());
    }
}

TEST_F(Video, ScenesPlayOneAfterAnotherAfterTheFirstTapAndStopAtTheLast) {
    testsupport::RootView root(QSize(400, 800));  // a card narrower than the clip
    QStringList told;
    auto* card = new VideoPreviewCard(clips().scenes.at(0), false, videoMessage(clips().scenes),
                                      [&](const QString& url) { told << url; }, &root);
    card->resize(card->sizeHint());
    root.show();
    EXPECT_EQ(card->pillTexts(), (QStringList{u"Scene 1"_s, u"Scene 2"_s, u"Scene 3"_s}));
    EXPECT_EQ(card->activeIndex(), 0);
    EXPECT_EQ(card->activeUrl(), clips().scenes.at(0));
    ASSERT_TRUE(waitUntil([&] { return card->isInitialized(); }));
    EXPECT_GT(card->sizeHint().height(), 28 + 8);  // pills, then the clip at its own shape

    // The first clip waits for a tap, showing its first frame, fitted to the card.
    ASSERT_TRUE(waitUntil([&] { return !card->controller()->frame().isNull(); }));
    EXPECT_LE(card->controller()->frame().width(), qCeil(card->width() * card->devicePixelRatioF()));
    EXPECT_TRUE(staysFalse([&] { return card->controller()->isPlaying() || !told.isEmpty(); }, 300))
        << "the first clip played without a tap";
    EXPECT_FALSE(card->controller()->isPlaying());
    EXPECT_EQ(card->controller()->position(), 0);
    EXPECT_TRUE(told.isEmpty());

    QTest::mouseClick(card->findChild<QWidget*>(u"video"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return card->activeIndex() == 2 && card->isInitialized(); }));
    EXPECT_EQ(told, (QStringList{clips().scenes.at(1), clips().scenes.at(2)}));
    QSignalSpy lastEnd(card->controller(), &VideoController::completed);
    ASSERT_TRUE(waitUntil([&] { return lastEnd.count() == 1; }));
    EXPECT_TRUE(staysFalse([&] { return card->activeIndex() != 2 || card->controller()->isPlaying(); }, 200))
        << "the last scene did not stop";
    EXPECT_EQ(card->activeIndex(), 2);  // the last scene stops
    EXPECT_FALSE(card->controller()->isPlaying());

    // A pill of the clip shown changes nothing; another pill switches and plays.
    const VideoController* current = card->controller();
    card->switchTo(2);
    EXPECT_EQ(card->controller(), current);
    card->switchTo(7);
    EXPECT_EQ(card->controller(), current);
    card->switchTo(0);
    EXPECT_EQ(card->activeUrl(), clips().scenes.at(0));
    EXPECT_EQ(told.last(), clips().scenes.at(0));
}

TEST_F(VideoFromStorage, TheBubbleKeepsItsCardAcrossRebuildsAndSwitchesOnceWhenTheMergeIsDone) {
    testsupport::RootView root(QSize(1000, 800));
    ChatBubble::Input in;
    in.isVideo = true;
    in.mediaUrl = stored.at(0);
    in.message = videoMessage(stored);
    in.message.isMerging = true;
    in.text = in.message.text.value_or(QString());
    auto* bubble = new ChatBubble(in, &root);
    bubble->resize(900, 600);
    root.show();
    VideoPreviewCard* card = bubble->videoCard();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->pillTexts(),
              (QStringList{u"Merging in background..."_s, u"Scene 1"_s, u"Scene 2"_s, u"Scene 3"_s}));
    ASSERT_TRUE(waitUntil([&] { return card->isInitialized(); }));
    EXPECT_EQ(card->activeUrl(), stored.at(0));
    const VideoController* first = card->controller();

    // A like rebuilds the bubble: the same card, the same clip.
    in.message.likedBy = QStringList{u"u1"_s};
    bubble->setInput(in);
    EXPECT_EQ(bubble->videoCard(), card);
    EXPECT_EQ(card->controller(), first);

    // The store's record now has the merged video: the full video plays, and it is said once.
    in.message.isMerging = false;
    in.message.hasMergedVideo = true;
    in.message.mergedVideoUrl = stored.at(2);
    bubble->setInput(in);
    EXPECT_EQ(bubble->videoCard(), card);
    EXPECT_EQ(card->activeIndex(), -1);
    EXPECT_EQ(card->activeUrl(), stored.at(2));
    EXPECT_EQ(card->pillTexts(), (QStringList{u"🎬 Full Video"_s, u"Scene 1"_s, u"Scene 2"_s, u"Scene 3"_s}));
    QWidget* toast = ToastService::currentToast();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->accessibleName(), u"Video is ready"_s);
    ASSERT_TRUE(waitUntil([&] { return card->isInitialized() && card->controller()->isPlaying(); }));
    // The merged video is the blue clip, played from our server.
    ASSERT_TRUE(waitUntil([&] { return !card->controller()->frame().isNull(); }));
    EXPECT_GT(card->controller()->frame().pixelColor(card->controller()->frame().rect().center()).blue(), 200);
    const VideoController* merged = card->controller();
    in.message.likedBy = QStringList{};
    bubble->setInput(in);
    EXPECT_EQ(card->controller(), merged);
    EXPECT_EQ(ToastService::currentToast(), toast);  // no second toast

    // Another message in the same bubble gets a card of its own.
    in.message.id = u"v2"_s;
    bubble->setInput(in);
    EXPECT_NE(bubble->videoCard(), nullptr);
    EXPECT_EQ(bubble->videoCard()->activeIndex(), -1);
}

TEST_F(Video, ThePillRowScrollsSidewaysAndStaysWhereItWasAcrossALike) {
    testsupport::RootView root(QSize(300, 800));  // a card too narrow for its pills
    Chat m = videoMessage(clips().scenes);
    m.isMerging = true;
    auto* card = new VideoPreviewCard(clips().scenes.at(0), false, m, {}, &root);
    card->resize(card->sizeHint());
    root.show();
    auto* row = card->findChild<kit::BouncingRow*>(u"pills"_s);
    ASSERT_TRUE(row);
    ASSERT_GT(row->maxOffset(), 0);
    QWheelEvent notch(QPointF(10, 10), row->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(row, &notch);
    EXPECT_DOUBLE_EQ(row->offset(), 60);

    // A like is a new record with the same pills: the row is not rebuilt and keeps its place.
    const QWidget* pills = row->content();
    m.likedBy = QStringList{u"u1"_s};
    card->setMessage(m, false);
    EXPECT_EQ(card->findChild<kit::BouncingRow*>(u"pills"_s), row);
    EXPECT_EQ(row->content(), pills);
    EXPECT_DOUBLE_EQ(row->offset(), 60);

    // The merge is done: new pills, from the start.
    m.isMerging = false;
    m.hasMergedVideo = true;
    m.mergedVideoUrl = clips().scenes.at(2);
    card->setMessage(m, false);
    EXPECT_EQ(card->pillTexts().first(), u"🎬 Full Video"_s);
    EXPECT_DOUBLE_EQ(row->offset(), 0);
}

TEST_F(Video, APillChangesItsLookOverTwoHundredMilliseconds) {
    kit::ScopedManualClock clock;  // before the card: its animations run on it
    testsupport::RootView root(QSize(1000, 800));
    auto* card = new VideoPreviewCard(clips().scenes.at(0), false, videoMessage(clips().scenes), {}, &root);
    card->resize(card->sizeHint());
    root.show();
    QAbstractButton* first = nullptr;
    QAbstractButton* second = nullptr;
    for (auto* pill : card->findChild<kit::BouncingRow*>(u"pills"_s)->content()->findChildren<QAbstractButton*>()) {
        if (pill->text() == u"Scene 1"_s) first = pill;
        if (pill->text() == u"Scene 2"_s) second = pill;
    }
    ASSERT_TRUE(first && second);
    // The fill's red: 0x32 selected (blue), 0xF3 not (light grey).
    auto red = [](QAbstractButton* pill) { return pill->grab().toImage().pixelColor(8, pill->height() / 2).red(); };
    EXPECT_EQ(red(first), 0x32);
    EXPECT_EQ(red(second), 0xF3);
    card->switchTo(1);
    clock.advance(100);
    EXPECT_GT(red(second), 0x32 + 20);  // half way both ways
    EXPECT_LT(red(second), 0xF3 - 20);
    EXPECT_GT(red(first), 0x32 + 20);
    EXPECT_LT(red(first), 0xF3 - 20);
    clock.advance(100 + kit::Animation::kFrameMs);
    EXPECT_EQ(red(second), 0x32);
    EXPECT_EQ(red(first), 0xF3);
}

TEST_F(Video, ThePlayerLoopsAndShowsTheFailureOfABrokenFile) {
    testsupport::RootView root(QSize(1000, 800));
    auto* player = new VornVideoPlayer(clips().scenes.at(0), &root);
    player->resize(640, 400);
    auto* broken = new VornVideoPlayer(clips().broken, &root);
    broken->resize(320, 200);
    root.show();
    ASSERT_TRUE(waitUntil([&] { return player->isInitialized() && broken->hasFailed(); }));
    EXPECT_FALSE(broken->isInitialized());

    // The card of a clip that cannot be played says so instead of spinning.
    auto* card = new VideoPreviewCard(clips().broken, false, videoMessage({clips().broken}), {}, &root);
    card->show();
    ASSERT_TRUE(waitUntil([&] { return card->hasFailed(); }));
    EXPECT_FALSE(card->isInitialized());
    ASSERT_TRUE(waitUntil([&] { return player->controller()->isPlaying() && player->controller()->position() > 0; }));
    EXPECT_TRUE(player->timeText().endsWith(u" / 00:00"_s)) << player->timeText().toStdString();

    // A tap pauses (the round mark shows), another plays on.
    QTest::mouseClick(player, Qt::LeftButton, {}, QPoint(320, 100));
    EXPECT_FALSE(player->controller()->isPlaying());
    QTest::mouseClick(player, Qt::LeftButton, {}, QPoint(320, 100));
    EXPECT_TRUE(player->controller()->isPlaying());
    // The mute button switches the volume between 0 and 1.
    auto* volume = player->controls()->findChild<QAbstractButton*>(u"volume"_s);
    ASSERT_TRUE(volume);
    volume->click();
    EXPECT_EQ(player->controller()->volume(), 0.0);
    volume->click();
    EXPECT_EQ(player->controller()->volume(), 1.0);
}

TEST_F(Video, CachedPlaybackFallsBackToTheAddressWhenTheCacheFails) {
    testsupport::RootView root(QSize(1000, 800));
    root.show();
    const QString url = u"http://127.0.0.1:9/clip.mp4"_s;  // nothing listens there
    bool done = false;
    std::exception_ptr error;
    auto task = vornix_test::detail::capture(playCachedVideo(&root, url), &error, &done);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    VornVideoPlayer* player = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (player = root.findChild<VornVideoPlayer*>()) != nullptr; }));
    EXPECT_EQ(player->controller()->source(), url);
    // The ring goes (deleted later, so give the event loop its turn).
    EXPECT_TRUE(waitUntil([&] { return root.findChild<QWidget*>(u"video_caching"_s) == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return player->hasFailed(); }));
}

// A run killed while it played a clip from an address leaves its private copy behind: the next start
// removes the clip folders of this user's ended runs, and nothing else.
class VideoLeftovers : public vornix_test::PluginFixture {};

TEST_F(VideoLeftovers, TheNextStartRemovesTheClipsOfKilledRuns) {
    QTemporaryDir temp, elsewhere;
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const auto folder = [&](const QString& name) {
        const QString path = temp.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        QFile clip(path + u"/clip-abc123"_s);
        EXPECT_TRUE(clip.open(QIODevice::WriteOnly));
        clip.write("the frames of a private clip");
        return path;
    };
    const QString killed = folder(u"vornix-video-%1-Ab12Cd"_s.arg(ended));
    const QString running = folder(u"vornix-video-%1-Ef34Gh"_s.arg(::getppid()));  // a live process
    const QString own = folder(u"vornix-video-%1-Ij56Kl"_s.arg(QCoreApplication::applicationPid()));
    const QString notOurs = folder(u"notes-%1-Mn78Op"_s.arg(ended));
    QFile precious(elsewhere.filePath(u"keep.txt"_s));
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.write("keep");
    precious.close();
    const QString link = temp.filePath(u"vornix-video-%1-Qr90St"_s.arg(ended));
    ASSERT_TRUE(QFile::link(elsewhere.path(), link));

    const QByteArray keep = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    plugins::video_player::VideoPlayerPlugin::registerWithRegistrar(
        registrar(QString::fromLatin1(plugins::video_player::kRegistrarName)));
    if (keep.isNull()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", keep);

    EXPECT_FALSE(QFileInfo::exists(killed)) << "the killed run's clips are still there";
    for (const QString& kept : {running, own, notOurs}) EXPECT_TRUE(QFileInfo::exists(kept + u"/clip-abc123"_s)) << kept.toStdString();
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath(u"keep.txt"_s))) << "removed through a link";
}

TEST(VideoTime, MinutesAndSecondsAndHoursFromAnHourUp) {
    const struct {
        qint64 ms;
        const char* shown;
    } cases[] = {
        {0, "00:00"}, {999, "00:00"}, {75'000, "01:15"}, {3'599'000, "59:59"}, {3'725'000, "1:02:05"}, {-5, "00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(videoTime(c.ms), QString::fromLatin1(c.shown)) << c.ms;
}

}  // namespace
