// Draws the stock pictures that a regenerated picture or video answer shows (our own drawings, 800
// pixels wide): a portrait of a queen, a savanna at sunset, a painting in a gallery, market
// colours, and the still of a video answer's banner. Usage: make_stock_media <output folder>
// (see make_stock_media.sh).
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <functional>

namespace {

// Every stock picture is 800 by 533 pixels, about 3:2; main allocates each image at this size and
// the drawing functions treat these as the canvas bounds.
constexpr int kW = 800, kH = 533;

// Fills the whole canvas with a vertical gradient whose middle colour sits at 0.55 of the height,
// about row 293 of 533.
void sky(QPainter& p, QColor top, QColor middle, QColor bottom) {
    QLinearGradient g(0, 0, 0, kH);
    g.setColorAt(0, top);
    g.setColorAt(0.55, middle);
    g.setColorAt(1, bottom);
    p.fillRect(QRect(0, 0, kW, kH), g);
}

// Draws a row of diamonds 40 pixels wide, each spanning y to y + h with its side points at
// mid-height; 800 / 40 gives 20 diamonds, so each of the five colours appears four times.
void wovenBand(QPainter& p, double y, double h) {
    const QColor colours[] = {QColor(0xE0, 0x8E, 0x1B), QColor(0x1E, 0x6B, 0x52), QColor(0xB0, 0x2E, 0x26),
                              QColor(0xF2, 0xD1, 0x6B), QColor(0x1B, 0x1F, 0x4B)};
    const double step = 40;
    for (int i = 0; i * step < kW; ++i) {
        p.setBrush(colours[i % 5]);
        QPainterPath d;
        d.moveTo(i * step, y + h / 2);
        d.lineTo(i * step + step / 2, y);
        d.lineTo(i * step + step, y + h / 2);
        d.lineTo(i * step + step / 2, y + h);
        d.closeSubpath();
        p.drawPath(d);
    }
}

// Layers are painted back to front, so later shapes cover earlier ones: the shoulders, starting at
// y 380, hide the bottom of the neck (320 to 390), and the head wrap covers the top of the face.
void queen(QPainter& p) {
    sky(p, QColor(0x2B, 0x12, 0x3F), QColor(0x7A, 0x2E, 0x5C), QColor(0xE8, 0x9F, 0x4A));
    QRadialGradient halo(QPointF(400, 220), 260);
    halo.setColorAt(0, QColor(255, 214, 130, 200));
    halo.setColorAt(1, QColor(255, 214, 130, 0));
    p.setBrush(halo);
    p.drawEllipse(QPointF(400, 220), 260, 260);
    const QColor skin(0x5A, 0x34, 0x22);
    p.setBrush(skin);
    p.drawEllipse(QPointF(400, 250), 72, 92);          // face
    p.drawRect(QRectF(370, 320, 60, 70));               // neck
    QPainterPath shoulders;
    shoulders.moveTo(220, kH);
    shoulders.cubicTo(240, 400, 320, 380, 400, 380);
    shoulders.cubicTo(480, 380, 560, 400, 580, kH);
    shoulders.closeSubpath();
    p.setBrush(QColor(0x1E, 0x6B, 0x52));
    p.drawPath(shoulders);
    p.setBrush(QColor(0xE0, 0x8E, 0x1B));
    QPainterPath wrap;                                  // head wrap
    wrap.moveTo(322, 220);
    wrap.cubicTo(300, 90, 500, 60, 478, 220);
    wrap.cubicTo(450, 170, 350, 170, 322, 220);
    p.drawPath(wrap);
    p.setBrush(QColor(0xF2, 0xD1, 0x6B));
    // The bead height is 392 - 3·|3 - i|: the middle bead (i = 3) sits at 392 and the end beads (i
    // = 0 and 6) at 383, so the string dips in the middle across x 340 to 460.
    for (int i = 0; i < 7; ++i) p.drawEllipse(QPointF(340 + i * 20, 392 + std::abs(3 - i) * -3), 8, 8);  // necklace
    wovenBand(p, 480, 30);
}

// The sun is drawn before the hills so they hide its lower part; its bottom edge at y 370 lies
// below the hill line of roughly 330 to 360.
void savanna(QPainter& p) {
    sky(p, QColor(0x1B, 0x1F, 0x4B), QColor(0xC2, 0x4E, 0x2A), QColor(0xF4, 0xA2, 0x3C));
    p.setBrush(QColor(0xFF, 0xD8, 0x7A));
    p.drawEllipse(QPointF(520, 300), 70, 70);
    p.setBrush(QColor(0x5C, 0x2A, 0x1A));
    QPainterPath hills;
    hills.moveTo(0, 360);
    hills.cubicTo(200, 300, 330, 390, 520, 340);
    hills.cubicTo(640, 310, 720, 350, kW, 330);
    hills.lineTo(kW, kH);
    hills.lineTo(0, kH);
    p.drawPath(hills);
    p.setBrush(QColor(0x2A, 0x14, 0x0E));
    p.drawRect(QRectF(186, 250, 10, 110));             // acacia
    p.drawEllipse(QRectF(110, 220, 170, 46));
    wovenBand(p, 500, 24);
}

// The frame is an outer rectangle with the canvas drawn over it, inset 20 pixels on each side (220
// = 200 + 20, 360 = 400 - 40), leaving a 20-pixel border.
void painting(QPainter& p) {
    p.fillRect(QRect(0, 0, kW, kH), QColor(0xEF, 0xE6, 0xD8));
    p.fillRect(QRect(0, 420, kW, kH - 420), QColor(0x8A, 0x5A, 0x3B));
    p.setBrush(QColor(0x3D, 0x2B, 0x1F));
    p.drawRect(QRectF(200, 70, 400, 300));             // frame
    p.setBrush(QColor(0x1F, 0x3B, 0x57));
    p.drawRect(QRectF(220, 90, 360, 260));
    p.setBrush(QColor(0xC9, 0x8B, 0x3A));
    QPainterPath land;
    land.moveTo(220, 270);
    land.quadTo(320, 220, 400, 260);
    land.quadTo(480, 300, 580, 250);
    land.lineTo(580, 350);
    land.lineTo(220, 350);
    p.drawPath(land);
    p.setBrush(QColor(0xF2, 0xD1, 0x6B));
    p.drawEllipse(QPointF(500, 150), 30, 30);
    p.setBrush(QColor(0x2A, 0x14, 0x0E));
    p.drawRect(QRectF(380, 300, 40, 8));               // bench
    p.drawRect(QRectF(150, 330, 22, 100));             // a visitor
    p.drawEllipse(QPointF(161, 315), 16, 16);
}

// Five awnings 160 pixels wide cover the 800-pixel width exactly.
void market(QPainter& p) {
    p.fillRect(QRect(0, 0, kW, kH), QColor(0xF6, 0xE7, 0xB0));
    const QColor cloth[] = {QColor(0xB0, 0x2E, 0x26), QColor(0x1E, 0x6B, 0x52), QColor(0xE0, 0x8E, 0x1B),
                            QColor(0x1B, 0x1F, 0x4B), QColor(0x7A, 0x2E, 0x5C)};
    for (int i = 0; i < 5; ++i) {                      // awnings
        p.setBrush(cloth[i]);
        QPainterPath a;
        a.moveTo(i * 160, 60);
        a.lineTo(i * 160 + 160, 60);
        a.lineTo(i * 160 + 150, 150);
        a.quadTo(i * 160 + 80, 175, i * 160 + 10, 150);
        a.closeSubpath();
        p.drawPath(a);
    }
    for (int row = 0; row < 3; ++row)                  // baskets of fruit
        for (int i = 0; i < 8; ++i) {
            p.setBrush(QColor(0x8A, 0x5A, 0x3B));
            // Baskets sit on a 98-pixel pitch; the last one starts at 20 + 7·98 = 706 and ends at
            // 786, inside the 800-pixel width.
            const QRectF basket(20 + i * 98, 260 + row * 90, 80, 50);
            p.drawEllipse(basket);
            // Offsetting the colour index by the row shifts the fruit colours one step per row, so
            // no two rows repeat the same sequence.
            p.setBrush(cloth[(i + row) % 5].lighter(130));
            for (int k = 0; k < 3; ++k) p.drawEllipse(QPointF(basket.left() + 22 + k * 18, basket.top() + 8), 12, 12);
        }
}

void cinema(QPainter& p) {
    p.fillRect(QRect(0, 0, kW, kH), QColor(0x10, 0x10, 0x18));
    // The gradient fills a rectangle covering the whole canvas; past radius 500 it is fully
    // transparent, so only the top centre brightens.
    QRadialGradient light(QPointF(400, 40), 500);
    light.setColorAt(0, QColor(255, 230, 170, 120));
    light.setColorAt(1, QColor(255, 230, 170, 0));
    p.setBrush(light);
    p.drawRect(QRect(0, 0, kW, kH));
    p.setBrush(QColor(0x7A, 0x12, 0x20));
    p.drawRect(QRectF(0, 0, 90, kH));                  // curtains
    p.drawRect(QRectF(kW - 90, 0, 90, kH));
    p.setBrush(QColor(0xC2, 0x4E, 0x2A));
    p.drawRect(QRectF(140, 60, 520, 290));             // the screen with a dancer's shape
    p.setBrush(QColor(0x2A, 0x14, 0x0E));
    p.drawEllipse(QPointF(400, 140), 24, 24);
    QPainterPath body;
    body.moveTo(400, 165);
    body.lineTo(450, 230);
    body.lineTo(420, 240);
    body.lineTo(440, 330);
    body.lineTo(360, 330);
    body.lineTo(380, 240);
    body.lineTo(340, 200);
    body.closeSubpath();
    p.drawPath(body);
    for (int i = 0; i < 9; ++i) p.drawEllipse(QPointF(130 + i * 68, 470), 28, 34);  // audience
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // Exit code 2 means the output folder argument is missing; any arguments after it are ignored.
    if (argc < 2) return 2;
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const std::pair<const char*, std::function<void(QPainter&)>> pictures[] = {
        {"queen-portrait", queen}, {"savanna-sunset", savanna}, {"gallery-painting", painting},
        {"market-colours", market}, {"cinema-still", cinema}};
    for (const auto& [name, draw] : pictures) {
        QImage image(kW, kH, QImage::Format_RGB32);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The pen is cleared once per image, so every shape the drawing functions draw is filled
        // without an outline.
        p.setPen(Qt::NoPen);
        draw(p);
        // The painter is ended before saving so the image is no longer being painted on when
        // written out.
        p.end();
        // Each picture is written as <name>.jpg at quality 80; the first failed save stops the run
        // with exit code 1, leaving later pictures unwritten.
        if (!image.save(out.filePath(QString::fromLatin1(name) + QStringLiteral(".jpg")), "JPG", 80)) return 1;
    }
    return 0;
}
