// The work of one 640×360 video frame on its way to the screen: the host turns the decoder's YUV frame
// into a picture, hands it to the App over the engine, and the App paints it as the surface does.
// Everything here runs on the one UI thread, so its time is UI time.
#include "engine/abi_messenger.h"
#include "engine/engine.h"
#include "engine/event_channel.h"
#include "engine/plugin_registry.h"
#include "engine/texture_registry.h"
#include "plugins/video_player/client/video_player_client.h"
#include "plugins/video_player/host/video_player_plugin.h"
#include "plugins/video_player/protocol.h"

#include <QApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <benchmark/benchmark.h>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

double threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

double processCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

QVideoFrame yuvFrame(QSize size, int seed = 0) {
    QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_YUV420P));
    frame.map(QVideoFrame::WriteOnly);
    for (int plane = 0; plane < frame.planeCount(); ++plane) {
        uchar* bits = frame.bits(plane);
        const int bytes = frame.mappedBytes(plane);
        for (int i = 0; i < bytes; ++i) bits[i] = uchar((i * 7 + plane * 31 + seed) & 0xFF);
    }
    frame.unmap();
    return frame;
}

void paintAsTheSurface(QImage& canvas, const QImage& frame) {
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint(0, 0), canvas.size()), frame);
}

// Sleeps in the event loop between events (a timed processEvents would spin and count as UI time).
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    QTimer tick;
    tick.start(50);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The engine with the App's messenger and the host's registry, as the program sets them up.
struct Boundary {
    engine::Engine engine;
    engine::AbiMessenger app{engine.api()};
    engine::BasicPluginRegistry registry{engine.messenger(), nullptr};
    Boundary() { engine::setAppMessenger(&app); }
    ~Boundary() { engine::setAppMessenger(nullptr); }
};

// One frame from the decoder to the App's paint, over the real engine and channels: the host puts the
// picture into a texture and says so on an events channel, the App leases it and paints it. Wall and
// CPU time of the whole way (all of it on the UI thread).
void BM_FrameThroughTheEngine(benchmark::State& state) {
    const QSize size(640, 360);
    Boundary boundary;
    const QString channel = u"bench/video/events"_s;
    engine::EventSink sink;
    engine::EventChannel::StreamHandler handler;
    handler.onListen = [&](const QVariant&, const engine::EventSink& s) -> std::optional<engine::StreamError> {
        sink = s;
        return std::nullopt;
    };
    engine::EventChannel(boundary.engine.messenger(), channel).setStreamHandler(std::move(handler));
    engine::TextureRegistry& textures = *boundary.engine.textures();
    const qint64 texture = textures.registerTexture();
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    QImage held;  // the App keeps the picture it shows until the next one, as the controller does
    int received = 0;
    engine::EventSubscription subscription =
        engine::EventChannel(&boundary.app, channel).listen({}, [&](const QVariant& e) {
            held = plugins::video_player::VideoController::pictureOf(e.toMap());
            paintAsTheSurface(canvas, held);
            ++received;
        });
    if (!spinUntil([&] { return sink.isActive(); })) return state.SkipWithError("no listener");
    benchmark::DoNotOptimize(plugins::video_player::framePicture(yuvFrame(size), size).constBits());

    double cpu = 0;
    int seed = 0;
    for (auto _ : state) {
        const QVideoFrame frame = yuvFrame(size, ++seed);  // a frame converts once: a new one each round
        const int before = received;
        QElapsedTimer timer;
        timer.start();
        const double cpu0 = threadCpuNs();
        plugins::video_player::sendFrame(sink, textures, texture, frame, size);
        while (received == before) QCoreApplication::processEvents();
        cpu += threadCpuNs() - cpu0;
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["ui_cpu_ms"] = benchmark::Counter(cpu / 1e6 / double(state.iterations()));
}
BENCHMARK(BM_FrameThroughTheEngine)->UseManualTime()->Unit(benchmark::kMillisecond);

// The parts: the host's conversion alone.
void BM_HostPicture(benchmark::State& state) {
    const QSize size(640, 360);
    for (auto _ : state) {
        const QVideoFrame frame = yuvFrame(size);
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(plugins::video_player::framePicture(frame, size).constBits());
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_HostPicture)->UseManualTime()->Unit(benchmark::kMillisecond);

// A real 640×360 clip (ffmpeg, 25 frames a second) played by the real bridge into the App's
// controller, each frame painted as the surface does. Per frame shown: the UI thread's CPU time
// (everything the UI thread did during playback, Qt Multimedia's share included) and the whole
// process's CPU time (the decoder's threads too).
void BM_PlaybackPerFrame(benchmark::State& state) {
    QTemporaryDir dir;
    const QString clip = dir.filePath(u"clip.mp4"_s);
    const int rc = QProcess::execute(u"ffmpeg"_s, {u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                                   u"testsrc2=size=640x360:rate=25:duration=4"_s, u"-c:v"_s, u"libx264"_s,
                                                   u"-pix_fmt"_s, u"yuv420p"_s, clip});
    if (rc != 0) return state.SkipWithError("ffmpeg could not make the clip");
    Boundary boundary;
    plugins::video_player::VideoPlayerPlugin::registerWithRegistrar(
        boundary.registry.registrarForPlugin(QString::fromLatin1(plugins::video_player::kRegistrarName)));
    QImage canvas(QSize(640, 360), QImage::Format_ARGB32_Premultiplied);
    double uiCpu = 0, allCpu = 0;
    qint64 frames = 0;
    for (auto _ : state) {
        plugins::video_player::VideoController controller(clip);
        bool ready = false;
        auto init = [&]() -> QCoro::Task<> {
            co_await controller.initialize();
            ready = true;
        };
        auto task = init();
        if (!spinUntil([&] { return ready; })) return state.SkipWithError("the clip did not load");
        controller.setFrameSize(QSize(640, 360));
        qint64 shown = 0;
        QObject::connect(&controller, &plugins::video_player::VideoController::frameChanged, &controller, [&] {
            paintAsTheSurface(canvas, controller.frame());
            ++shown;
        });
        bool ended = false;
        QObject::connect(&controller, &plugins::video_player::VideoController::completed, &controller, [&] { ended = true; });
        const double ui0 = threadCpuNs(), all0 = processCpuNs();
        controller.play();
        if (!spinUntil([&] { return ended; }, 30000)) return state.SkipWithError("the clip did not end");
        uiCpu += threadCpuNs() - ui0;
        allCpu += processCpuNs() - all0;
        frames += shown;
    }
    if (frames == 0) return state.SkipWithError("no frame shown");
    state.counters["frames"] = benchmark::Counter(double(frames));
    state.counters["ui_cpu_ms_per_frame"] = benchmark::Counter(uiCpu / 1e6 / double(frames));
    state.counters["process_cpu_ms_per_frame"] = benchmark::Counter(allCpu / 1e6 / double(frames));
}
BENCHMARK(BM_PlaybackPerFrame)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
