// Draws the pictures the offline responder answers picture and video requests with: a sunset over
// savannah hills with a woven band (our own drawing), and the frames of a short clip that ffmpeg
// turns into an MP4. Usage: make_offline_media <output folder> (see make_offline_media.sh).
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace {

void drawScene(QPainter& p, const QSize& size, double t) {
    const double w = size.width(), h = size.height();
    // Sky: deep indigo to amber, the sun sinking with t.
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0.0, QColor(0x1B, 0x1F, 0x4B));
    sky.setColorAt(0.45, QColor(0xC2, 0x4E, 0x2A));
    sky.setColorAt(0.7, QColor(0xF4, 0xA2, 0x3C));
    p.fillRect(QRectF(0, 0, w, h), sky);
    const QPointF sun(w * 0.62, h * (0.46 + 0.08 * t));
    QRadialGradient glow(sun, h * 0.35);
    glow.setColorAt(0, QColor(255, 226, 150, 230));
    glow.setColorAt(0.25, QColor(255, 190, 90, 120));
    glow.setColorAt(1, QColor(255, 160, 60, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(sun, h * 0.35, h * 0.35);
    p.setBrush(QColor(0xFF, 0xE3, 0x9A));
    p.drawEllipse(sun, h * 0.09, h * 0.09);
    // Hills in three layers.
    const QColor hills[] = {QColor(0x7A, 0x2E, 0x1F), QColor(0x4E, 0x1E, 0x18), QColor(0x2A, 0x12, 0x10)};
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath path(QPointF(0, h));
        const double base = h * (0.62 + 0.08 * layer);
        for (int x = 0; x <= 64; ++x) {
            const double fx = x / 64.0;
            path.lineTo(fx * w, base - h * 0.05 * std::sin(fx * 6.3 + layer * 1.7 + t * 0.6) -
                                    h * 0.03 * std::sin(fx * 13.0 + layer));
        }
        path.lineTo(w, h);
        path.closeSubpath();
        p.setBrush(hills[layer]);
        p.drawPath(path);
    }
    // An acacia on the middle hill.
    p.setBrush(QColor(0x18, 0x0B, 0x0A));
    const QPointF root(w * 0.24, h * 0.74);
    p.drawRect(QRectF(root.x() - w * 0.004, root.y() - h * 0.16, w * 0.008, h * 0.16));
    p.drawEllipse(QPointF(root.x(), root.y() - h * 0.18), w * 0.09, h * 0.035);
    // A woven band along the bottom: alternating blocks and zigzags in gold, green, red and black.
    const double bandTop = h * 0.9, bandH = h * 0.1, block = bandH;
    const QColor band[] = {QColor(0xE8, 0xB9, 0x22), QColor(0x1E, 0x7B, 0x3A), QColor(0xB3, 0x1B, 0x1B), QColor(0x14, 0x10, 0x0E)};
    for (int i = 0; i * block < w + block; ++i) {
        const double x = i * block - std::fmod(t * block * 2, block);
        p.setBrush(band[i % 4]);
        p.drawRect(QRectF(x, bandTop, block, bandH));
        p.setBrush(band[(i + 2) % 4]);
        QPainterPath zig;
        zig.moveTo(x, bandTop + bandH * 0.5);
        zig.lineTo(x + block * 0.5, bandTop + bandH * 0.2);
        zig.lineTo(x + block, bandTop + bandH * 0.5);
        zig.lineTo(x + block * 0.5, bandTop + bandH * 0.8);
        zig.closeSubpath();
        p.drawPath(zig);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out + QStringLiteral("/frames"));
    {
        QImage picture(800, 800, QImage::Format_RGB32);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        drawScene(p, picture.size(), 0.0);
        p.end();
        if (!picture.save(out + QStringLiteral("/offline_picture.png"))) return 1;
    }
    const int frames = 72;  // 3 s at 24 frames a second
    for (int i = 0; i < frames; ++i) {
        QImage frame(640, 360, QImage::Format_RGB32);
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        drawScene(p, frame.size(), double(i) / frames);
        p.end();
        if (!frame.save(out + QStringLiteral("/frames/%1.png").arg(i, 3, 10, QLatin1Char('0')))) return 1;
    }
    return 0;
}
