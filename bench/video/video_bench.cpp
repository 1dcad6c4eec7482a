// The UI-thread work of one 640×360 video frame: the host turns the decoder's YUV frame into a
// picture, it crosses as an event map, the App copies it out and paints it as the surface does.
#include "plugins/video_player/client/video_player_client.h"
#include "plugins/video_player/host/video_player_plugin.h"

#include <QApplication>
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

void BM_FrameToSurface(benchmark::State& state) {
    const QSize size(640, 360);
    const QVideoFrame frame = yuvFrame(size);
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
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
    }
}
BENCHMARK(BM_FrameToSurface)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
