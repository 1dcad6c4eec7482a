// The UI-thread work of one 640×360 video frame: the host turns the decoder's YUV frame into a
// picture, it crosses as an event map, the App copies it out and paints it as the surface does.
#include "plugins/video_player/client/video_player_client.h"
#include "plugins/video_player/host/video_player_plugin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

QVideoFrame yuvFrame(QSize size) {
    QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_YUV420P));
    frame.map(QVideoFrame::WriteOnly);
    for (int plane = 0; plane < frame.planeCount(); ++plane) {
        uchar* bits = frame.bits(plane);
        const int bytes = frame.mappedBytes(plane);
        for (int i = 0; i < bytes; ++i) bits[i] = uchar((i * 7 + plane * 31) & 0xFF);
    }
    frame.unmap();
    return frame;
}

// A frame converts once (Qt keeps its picture), so every round takes a new one, as the decoder gives;
// only the work after the frame arrives is timed. The first conversion sets up Qt's converter and is
// left out.
void BM_FrameToSurface(benchmark::State& state) {
    const QSize size(640, 360);
    benchmark::DoNotOptimize(plugins::video_player::framePicture(yuvFrame(size), size).constBits());
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const QVideoFrame frame = yuvFrame(size);
        QElapsedTimer timer;
        timer.start();
        const QImage picture = plugins::video_player::framePicture(frame, size);
        const QVariantMap event{{u"event"_s, u"frame"_s},
                                {u"width"_s, picture.width()},
                                {u"height"_s, picture.height()},
                                {u"bytesPerLine"_s, picture.bytesPerLine()},
                                {u"pixels"_s, QByteArray(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes())}};
        const QImage shown = plugins::video_player::VideoController::pictureOf(event);
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(QPoint(0, 0), size), shown);
        p.end();
        benchmark::DoNotOptimize(canvas.constBits());
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_FrameToSurface)->UseManualTime()->Unit(benchmark::kMillisecond);

// The parts: the host's conversion alone, and the App's copy and paint alone.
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

void BM_AppCopyAndPaint(benchmark::State& state) {
    const QSize size(640, 360);
    const QImage picture = plugins::video_player::framePicture(yuvFrame(size), size);
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    const QVariantMap event{{u"event"_s, u"frame"_s},
                            {u"width"_s, picture.width()},
                            {u"height"_s, picture.height()},
                            {u"bytesPerLine"_s, picture.bytesPerLine()},
                            {u"pixels"_s, QByteArray(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes())}};
    for (auto _ : state) {
        const QImage shown = plugins::video_player::VideoController::pictureOf(event);
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(QPoint(0, 0), size), shown);
        p.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_AppCopyAndPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
