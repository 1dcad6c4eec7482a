// Offscreen pictures of the video card (merging, merged, updated) and the player dialog (playing,
// paused, failed) in both looks, for looking at (run by hand):   video_shots <folder>
#include "components/chat/video_preview_card.h"
#include "components/chat/vorn_video_player.h"
#include "engine/abi_messenger.h"
#include "engine/engine.h"
#include "engine/plugin_registry.h"
#include "kit/widgets/bouncing_row.h"
#include "plugins/video_player/host/video_player_plugin.h"
#include "plugins/video_player/protocol.h"
#include "tests/app/core/app_test_support.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {

// Spins a nested event loop for ms milliseconds, so timers, animations and asynchronous player
// work advance before the next grab. The caller is blocked meanwhile.
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Renders an ffmpeg lavfi source into an H.264 file. For example, source "testsrc" with seconds
// "3" gives the input "testsrc=size=640x360:rate=25:duration=3". The exit code is ignored, so the
// path is returned even if nothing was written.
QString clip(const QTemporaryDir& dir, const QString& name, const QString& source, const QString& seconds) {
    const QString path = dir.filePath(name);
    QProcess::execute(u"ffmpeg"_s, {u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                    source + u"=size=640x360:rate=25:duration="_s + seconds, u"-c:v"_s, u"libx264"_s,
                                    u"-pix_fmt"_s, u"yuv420p"_s, path});
    return path;
}

// Each block owns its own RootView, destroyed at the closing brace, so a card or dialog from one
// picture never shows in the next.
void shots(const QString& out, const QStringList& scenes, const QString& broken, bool dark, int width) {
    const QString look = dark ? u"dark"_s : u"light"_s;
    Chat m;
    m.id = u"v"_s;
    m.videoScenes = scenes;
    m.isMerging = true;
    m.videoOutcome = u"update_video"_s;
    {
        testsupport::RootView root(QSize(width, 700), dark);
        auto* column = new QVBoxLayout(&root);
        auto* card = new VideoPreviewCard(scenes.first(), dark, m, {}, &root);
        column->addWidget(card, 0, Qt::AlignLeft | Qt::AlignTop);
        root.show();
        // Five seconds lets the card load its first scene before the merging picture is taken.
        settle(5000);
        // arg(out, look) fills %1 and %2, then arg(width) fills %3. For example, dark at 600 gives
        // <out>/video_card_merging_dark_600.png.
        root.grab().save(u"%1/video_card_merging_%2_%3.png"_s.arg(out, look).arg(width));
        // The pill row turned past its end: the pull that springs back once the wheel rests.
        if (auto* row = card->findChild<kit::BouncingRow*>(u"pills"_s); row && row->maxOffset() > 0) {
            // Twelve downward notches of 120 each are sent synchronously. At widths where the
            // pills fit, maxOffset is 0 and neither pills picture is written.
            for (int i = 0; i < 12; ++i) {
                QWheelEvent notch(QPointF(10, 10), row->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(row, &notch);
            }
            // Grabbed at once to catch the overscroll. The grab 800 ms later shows where the row
            // came to rest.
            root.grab().save(u"%1/video_card_pills_pulled_%2_%3.png"_s.arg(out, look).arg(width));
            settle(800);
            root.grab().save(u"%1/video_card_pills_end_%2_%3.png"_s.arg(out, look).arg(width));
        }
        // The same card gets a copy of the message with the merge finished and the last scene as
        // the merged video, showing the update in place.
        Chat merged = m;
        merged.isMerging = false;
        merged.hasMergedVideo = true;
        merged.mergedVideoUrl = scenes.last();
        card->setMessage(merged, dark);
        settle(3000);
        root.grab().save(u"%1/video_card_merged_%2_%3.png"_s.arg(out, look).arg(width));
    }
    {
        testsupport::RootView root(QSize(width, 700), dark);
        root.show();
        showVideoPlayer(&root, scenes.first());
        settle(4000);
        root.grab().save(u"%1/video_player_playing_%2_%3.png"_s.arg(out, look).arg(width));
        // A click inside the player is expected to pause it. If no player is found, the paused
        // picture is still saved.
        if (auto* player = root.findChild<VornVideoPlayer*>()) QTest::mouseClick(player, Qt::LeftButton, {}, QPoint(60, 60));
        settle(400);
        root.grab().save(u"%1/video_player_paused_%2_%3.png"_s.arg(out, look).arg(width));
    }
    {
        testsupport::RootView root(QSize(width, 700), dark);
        root.show();
        showVideoPlayer(&root, broken);
        settle(900);
        root.grab().save(u"%1/video_player_failed_%2_%3.png"_s.arg(out, look).arg(width));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, since the platform is chosen at construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"/tmp/video_shots"_s;
    QDir().mkpath(out);
    testsupport::loadResources();
    engine::Engine engine;
    engine::AbiMessenger messenger(engine.api());
    // Cleared again before main returns, ahead of the messenger's destruction.
    engine::setAppMessenger(&messenger);
    engine::BasicPluginRegistry registry(engine.messenger(), nullptr);
    plugins::video_player::VideoPlayerPlugin::registerWithRegistrar(
        registry.registrarForPlugin(QString::fromLatin1(plugins::video_player::kRegistrarName)));
    QTemporaryDir dir;
    const QStringList scenes{clip(dir, u"s1.mp4"_s, u"testsrc"_s, u"3"_s), clip(dir, u"s2.mp4"_s, u"testsrc2"_s, u"3"_s),
                             clip(dir, u"s3.mp4"_s, u"smptebars"_s, u"3"_s)};
    const QString broken = dir.filePath(u"broken.mp4"_s);
    QFile f(broken);
    // A file of plain text, so the player fails to initialize.
    if (f.open(QIODevice::WriteOnly)) f.write("not a video");
    f.close();
    // Four passes, light and dark, each at 1280 and 600 wide.
    for (bool dark : {false, true})
        for (int width : {1280, 600}) shots(out, scenes, broken, dark, width);
    engine::setAppMessenger(nullptr);
    return 0;
}
